// SPDX-License-Identifier: MIT
// Automatic mode's two splits on mixed text at 40-L: the whole symbol with each, and
// the split alone. The minimal split is held to at most twice the classic one's
// MakeSymbol.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "Benchmarks.h"
#include "Encoder.h"
#include "ReadBack.h"

namespace tessmaru::bench {
namespace {

// Runs of digits, capitals with the alphanumeric signs, lower-case words and kanji
// (Shift-JIS pairs), from a fixed seed: every split has cuts to weigh.
Bytes mixedRuns(std::size_t bytes)
{
    std::mt19937 rng(0x5B11);
    static const char capitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    static const char lower[] = "abcdefghijklmnopqrstuvwxyz,;!?";
    Bytes out;
    while (out.size() < bytes) {
        const auto kind = static_cast<unsigned>(rng() % 4), run = static_cast<unsigned>(2 + rng() % 14);
        for (unsigned i = 0; i < run; ++i) switch (kind) {
            case 0: out.push_back(static_cast<std::uint8_t>('0' + rng() % 10)); break;
            case 1: out.push_back(static_cast<std::uint8_t>(capitals[rng() % (sizeof capitals - 1)])); break;
            case 2: out.push_back(static_cast<std::uint8_t>(lower[rng() % (sizeof lower - 1)])); break;
            default:
                out.push_back(static_cast<std::uint8_t>(0x88 + rng() % 0x18));
                out.push_back(static_cast<std::uint8_t>(0x40 + rng() % 0x3F));
                break;
            }
    }
    out.resize(bytes);
    return out;
}

void load(TQREncoder& e, const Payload& p, TQRSplit split)
{
    e.FVersion = p.version;
    e.FEclevel = p.level;
    e.FEmode = e.FEmodeR = -1;
    e.FSplit = split;
    std::memcpy(e.source, p.bytes.data(), p.bytes.size());
    e.srclen = static_cast<std::int32_t>(p.bytes.size());
}

// The most mixed text that the classic split fits at 40-L, so that both splits
// make the same version.
Payload mixedPayload()
{
    const auto e = std::make_unique<TQREncoder>();
    Payload p{"mixed", Kind::text, {}, {}, 40, 0};
    for (std::size_t n = 3000;; n -= 20) {
        p.bytes = mixedRuns(n);
        load(*e, p, splitClassic);
        if (e->MakeSymbol() == 0) break;
    }
    p.name = "mixed" + std::to_string(p.bytes.size()) + "_40L";
    return p;
}

void makeSymbol(benchmark::State& state, const Payload& p, TQRSplit split)
{
    const auto e = std::make_unique<TQREncoder>();
    load(*e, p, split);
    const std::string problem = e->MakeSymbol() == 0 ? ReadBackProblem(MatrixOf(*e), p) : "MakeSymbol refuses";
    if (!problem.empty()) return state.SkipWithError(problem.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(e->MakeSymbol());
}

// The split alone: the bits of the stream it makes.
void cut(benchmark::State& state, const Payload& p, TQRSplit split)
{
    const auto e = std::make_unique<TQREncoder>();
    load(*e, p, split);
    for (auto _ : state) benchmark::DoNotOptimize(e->StreamBits());
    state.counters["bits"] = static_cast<double>(e->StreamBits());
}

} // namespace

void RegisterSplitBenchmarks()
{
    static const Payload mixed = mixedPayload();
    for (const TQRSplit split : {splitClassic, splitMinimal}) {
        const std::string name = split == splitClassic ? "classic" : "minimal";
        benchmark::RegisterBenchmark(("split/" + mixed.name + "/makesymbol-" + name + "/tessmaru").c_str(), makeSymbol,
                                     std::cref(mixed), split)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("split/" + mixed.name + "/cut-" + name + "/tessmaru").c_str(), cut, std::cref(mixed),
                                     split)
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace tessmaru::bench
