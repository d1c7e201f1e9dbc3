// SPDX-License-Identifier: MIT
// tessmaru_bench: every payload through this project and its peers, then the
// pictures. Run it through `make bench`, which also prints the ratios.
#include <benchmark/benchmark.h>

#include "Benchmarks.h"

int main(int argc, char** argv)
{
    using namespace tessmaru::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::vector<Payload> payloads = MakePayloads();
    std::vector<std::unique_ptr<Peer>> peers = MakePeers();
    RegisterEncodeBenchmarks(payloads, peers);
    RegisterPictureBenchmarks(payloads);
    RegisterSplitBenchmarks();
    RegisterFamilyBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
