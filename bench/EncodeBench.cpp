// SPDX-License-Identifier: MIT
// One symbol from the bytes: this project's chain against every peer, on every
// payload, with the mask automatic and, where the peer can, fixed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>

#include "Benchmarks.h"
#include "Encoder.h"
#include "ReadBack.h"
#include "SideBySide.h"

namespace tessmaru::bench {
namespace {

// Our chain in the form the machine gives it (the wide one where it can), and in
// the portable form, asked for explicitly.
constexpr const char* ours = "tessmaru";
constexpr const char* oursPortable = "tessmaru-portable";

// The encoder set for the payload; mask -1 automatic. With the mask fixed the mode
// is fixed too, to the payload's own, as the peers that take a fixed mask are given
// one segment of that mode; with the mask automatic the mode is automatic.
void settle(TQREncoder& e, const Payload& p, int mask)
{
    e.FVersion = p.version;
    e.FEclevel = p.level;
    e.FEmode = e.FEmodeR = mask < 0                 ? -1
                           : p.kind == Kind::text   ? modeByte
                           : p.kind == Kind::digits ? modeNumeric
                                                    : modeKanji;
    e.FMasktype = e.FMasktypeR = mask;
    std::memcpy(e.source, p.bytes.data(), p.bytes.size());
    e.srclen = static_cast<std::int32_t>(p.bytes.size());
}

// The read-back of each (payload, variant, encoder) once, however often Google
// Benchmark runs the function.
class ReadBackOnce {
public:
    template <class Make>
    const std::string& problem(const std::string& key, Make make)
    {
        auto found = checked_.find(key);
        if (found == checked_.end()) found = checked_.emplace(key, make()).first;
        return found->second;
    }

private:
    std::map<std::string, std::string> checked_;
};

ReadBackOnce& readBacks()
{
    static ReadBackOnce once;
    return once;
}

// What keeps a symbol from counting: empty when it was made and reads back.
std::string ourProblem(TQREncoder& e, const Payload& p)
{
    return e.MakeSymbol() == 0 ? ReadBackProblem(MatrixOf(e), p) : std::string("MakeSymbol refuses");
}

std::string peerProblem(Peer& peer, const Payload& p)
{
    return peer.Encode() ? ReadBackProblem(peer.Last(), p) : std::string("the encoder refuses");
}

void ourChain(benchmark::State& state, const Payload& p, int mask, TQRForm form, const std::string& key)
{
    const auto e = std::make_unique<TQREncoder>(form);
    settle(*e, p, mask);
    const std::string& problem = readBacks().problem(key, [&] { return ourProblem(*e, p); });
    if (!problem.empty()) return state.SkipWithError(problem.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(e->MakeSymbol());
}

void peerEncode(benchmark::State& state, Peer& peer, const Payload& p, int mask, const std::string& key)
{
    std::string reason;
    if (!peer.Prepare(p, mask, reason)) return state.SkipWithError(reason.c_str());
    const std::string& problem = readBacks().problem(key, [&] { return peerProblem(peer, p); });
    if (!problem.empty()) return state.SkipWithError(problem.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(peer.Encode());
}

// Our chain in both forms and the peer, timed side by side: the ratios peer / ours
// as counters named after our forms. stem is the encode benchmarks' name stem,
// whose read-backs these runs share.
void sideBySide(benchmark::State& state, Peer& peer, const Payload& p, int mask, const std::string& stem)
{
    const auto wide = std::make_unique<TQREncoder>(TQRForm::wide);
    const auto portable = std::make_unique<TQREncoder>(TQRForm::portable);
    settle(*wide, p, mask);
    settle(*portable, p, mask);
    std::string reason;
    if (!peer.Prepare(p, mask, reason)) return state.SkipWithError(reason.c_str());
    for (const std::string& problem : {readBacks().problem(stem + ours, [&] { return ourProblem(*wide, p); }),
                                       readBacks().problem(stem + oursPortable, [&] { return ourProblem(*portable, p); }),
                                       readBacks().problem(stem + peer.Name(), [&] { return peerProblem(peer, p); })})
        if (!problem.empty()) return state.SkipWithError(problem.c_str());
    RoundTimes times;
    for (auto _ : state)
        times = SideBySide({[&] { benchmark::DoNotOptimize(wide->MakeSymbol()); },
                            [&] { benchmark::DoNotOptimize(portable->MakeSymbol()); },
                            [&] { benchmark::DoNotOptimize(peer.Encode()); }});
    state.counters[ours] = MedianRatio(times, 2, 0);
    state.counters[oursPortable] = MedianRatio(times, 2, 1);
}

// A symbol of another version than the one before, as in a stream of texts of
// different lengths: each call alternates between versions v and v - 1 and so also
// makes the version's function planes and placement plan. 20 bytes, M, mask 0.
void newVersion(benchmark::State& state, const Payload& p, std::int32_t v)
{
    const auto e = std::make_unique<TQREncoder>();
    settle(*e, p, 0);
    for (const std::int32_t version : {v, v - 1}) {
        e->FVersion = version;
        if (e->MakeSymbol() != 0) return state.SkipWithError("MakeSymbol refuses");
        Payload made = p;
        made.version = version;
        if (const std::string problem = ReadBackProblem(MatrixOf(*e), made); !problem.empty())
            return state.SkipWithError(problem.c_str());
    }
    std::int32_t next = v;
    for (auto _ : state) {
        e->FVersion = next;
        benchmark::DoNotOptimize(e->MakeSymbol());
        next = next == v ? v - 1 : v;
    }
}

// The pattern this project chooses for the payload: the fixed-mask runs use it, so
// that every encoder makes the symbol of the automatic run's choice.
int chosenMask(const Payload& p)
{
    const auto e = std::make_unique<TQREncoder>();
    settle(*e, p, -1);
    return e->MakeSymbol() == 0 ? e->FMasktypeR : 0;
}

} // namespace

void RegisterEncodeBenchmarks(const std::vector<Payload>& payloads, std::vector<std::unique_ptr<Peer>>& peers)
{
    for (const std::int32_t v : {3, 40})
        benchmark::RegisterBenchmark(("newversion/v" + std::to_string(v) + "/tessmaru").c_str(), newVersion,
                                     std::cref(payloads.front()), v)
            ->Unit(benchmark::kMicrosecond);
    for (const Payload& p : payloads) {
        const int fixed = chosenMask(p);
        for (const bool forced : {false, true}) {
            const int mask = forced ? fixed : -1;
            const std::string stem = "encode/" + p.name + (forced ? "/forced/" : "/auto/");
            benchmark::RegisterBenchmark((stem + ours).c_str(), ourChain, std::cref(p), mask, TQRForm::wide, stem + ours)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((stem + oursPortable).c_str(), ourChain, std::cref(p), mask, TQRForm::portable,
                                         stem + oursPortable)
                ->Unit(benchmark::kMicrosecond);
            for (const auto& peer : peers) {
                if (forced && !peer->CanForceMask()) continue;
                const std::string name = stem + peer->Name();
                benchmark::RegisterBenchmark(name.c_str(), peerEncode, std::ref(*peer), std::cref(p), mask, name)
                    ->Unit(benchmark::kMicrosecond);
                const std::string pair = "sidebyside/" + p.name + (forced ? "/forced/" : "/auto/") + peer->Name();
                benchmark::RegisterBenchmark(pair.c_str(), sideBySide, std::ref(*peer), std::cref(p), mask, stem)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        }
    }
}

} // namespace tessmaru::bench
