// SPDX-License-Identifier: MIT
// The benchmark groups; each registers its benchmarks with Google Benchmark.
//
// Names are "group/case/variant/encoder" or "group/case/encoder", which
// bench/report.py reads:
//   encode/<payload>/<auto|forced>/<encoder>    one symbol, mask automatic or fixed
//   paint/v40x8/<angle0|angle90>/<painter>      picture of one version-40 symbol
//   newversion/<v3|v40>/tessmaru                 a symbol of another version than the last
//   keystroke/<short|v40>/tessmaru              the main window's UpdateSymbol
//   series/<plus1024-pbm|connect16-bitmap>/tessmaru
//   split/mixed<bytes>_40L/<makesymbol|cut>-<classic|minimal>/tessmaru   automatic mode's splits
//   family/<microM4L-...|rmqrR17x139M-...>/<encoder>   the largest Micro QR and rMQR symbols
//   familysidebyside/<case>/zint                 the same, ours and zint side by side
#pragma once

#include <memory>
#include <vector>

#include "Payloads.h"
#include "Peers.h"

namespace tessmaru::bench {

void RegisterEncodeBenchmarks(const std::vector<Payload>& payloads, std::vector<std::unique_ptr<Peer>>& peers);
void RegisterPictureBenchmarks(const std::vector<Payload>& payloads);
void RegisterSplitBenchmarks();
void RegisterFamilyBenchmarks();

} // namespace tessmaru::bench
