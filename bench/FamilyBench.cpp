// SPDX-License-Identifier: MIT
// The largest Micro QR (M4-L) and the largest rMQR (R17x139-M) symbols, full of
// digits and of bytes: this project's typed entry against zint with the same
// version and level, each timed alone and both side by side. Before any timing our
// symbol must be zint's, module for module (the tests read both kinds back).
#include <benchmark/benchmark.h>
#include <zint.h>

#include <memory>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Encoder.h"
#include "SideBySide.h"

namespace tessmaru::bench {
namespace {

// Builds four fixed inputs, two for each symbology, and registers four benchmarks for each: our
// wide form alone, our portable form alone, zint alone, and all three together. Two small wrappers
// give both encoders the same shape, Encode to make the symbol and Dark to read one module, so
// that Problem can compare them. Every benchmark function makes fresh wrappers, runs Problem and
// skips itself on a non-empty answer, and only then enters its timed loop.
struct FamilyCase {
    std::string name;
    TQRSymbology kind;
    int version, level;
    std::vector<std::uint8_t> bytes;
};

std::vector<FamilyCase> FamilyCases()
{
    // Steps through the set by 7, which shares no factor with 10 or 26, so each run of s.size()
    // characters uses every one once; the added i / s.size() shifts the next run by one. With the
    // ten digits, i = 0, 1, 2 give 0, 7, 4, and i = 10 gives (70 + 1) % 10 = 1.
    auto cycle = [](const char* set, std::size_t n) {
        std::vector<std::uint8_t> out;
        const std::string s = set;
        for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(s[(7 * i + i / s.size()) % s.size()]));
        return out;
    };
    return {
        {"microM4L-digits35", TQRSymbology::micro, 4, 0, cycle("0123456789", 35)},
        {"microM4L-bytes15", TQRSymbology::micro, 4, 0, cycle("abcdefghijklmnopqrstuvwxyz", 15)},
        {"rmqrR17x139M-digits361", TQRSymbology::rmqr, 32, 1, cycle("0123456789", 361)},
        {"rmqrR17x139M-bytes150", TQRSymbology::rmqr, 32, 1, cycle("abcdefghijklmnopqrstuvwxyz", 150)},
    };
}

class Ours {
public:
    Ours(const FamilyCase& c, TQRForm form) : e_(std::make_unique<TQREncoder>(form))
    {
        q_.symbology = c.kind;
        q_.version = c.version;
        q_.level = c.level;
        // Only the pointer is stored, so the case must outlive this object.
        q_.data = c.bytes.data();
        q_.size = static_cast<std::int32_t>(c.bytes.size());
    }
    // Keeps the whole result, so Last() gives the size or the reason of the latest call.
    bool Encode() { return (last_ = e_->Encode(q_)).ok; }
    bool Dark(int row, int column) const { return e_->IsDark(row, column); }
    const TQRResult& Last() const { return last_; }

private:
    std::unique_ptr<TQREncoder> e_;
    TQRRequest q_;
    TQRResult last_;
};

class Zint {
public:
    explicit Zint(const FamilyCase& c) : s_(ZBarcode_Create(), ZBarcode_Delete), c_(c) {}
    bool Encode()
    {
        // Drops the previous call's output, since the same zint_symbol serves every iteration; the
        // settings below are written again each time, so no call relies on what the last one left
        // in them.
        ZBarcode_Clear(s_.get());
        s_->symbology = c_.kind == TQRSymbology::micro ? BARCODE_MICROQR : BARCODE_RMQR;
        // Our levels count from 0 and zint's from 1: L is 0 here and 1 there, M is 1 and 2.
        s_->option_1 = c_.level + 1;
        s_->option_2 = c_.version;
        s_->input_mode = DATA_MODE;
        // Codes below ZINT_ERROR are warnings, and zint still makes the symbol with them.
        return ZBarcode_Encode(s_.get(), c_.bytes.data(), static_cast<int>(c_.bytes.size())) < ZINT_ERROR;
    }
    // zint packs eight modules to a byte, lowest bit first: column 10 is bit 2 of byte 1.
    bool Dark(int row, int column) const { return (s_->encoded_data[row][column >> 3] >> (column & 7)) & 1; }

private:
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s_;
    const FamilyCase& c_;
};

// Empty when both make the symbol and it is the same.
std::string Problem(Ours& ours, Zint& zint)
{
    if (!ours.Encode()) return std::string("tessmaru refuses: ") + ours.Last().reason;
    if (!zint.Encode()) return "zint refuses";
    for (int i = 0; i < ours.Last().height; ++i)
        for (int j = 0; j < ours.Last().width; ++j)
            if (ours.Dark(i, j) != zint.Dark(i, j)) return "the symbols differ from zint's";
    return "";
}

void OursAlone(benchmark::State& state, const FamilyCase& c, TQRForm form)
{
    Ours ours(c, form);
    Zint zint(c);
    if (const std::string p = Problem(ours, zint); !p.empty()) return state.SkipWithError(p.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(ours.Encode());
}

void ZintAlone(benchmark::State& state, const FamilyCase& c)
{
    // Serves only the comparison in Problem; its form has no part in the time measured.
    Ours ours(c, TQRForm::portable);
    Zint zint(c);
    if (const std::string p = Problem(ours, zint); !p.empty()) return state.SkipWithError(p.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(zint.Encode());
}

// Both forms of ours and zint in alternating rounds: zint / ours as counters named
// after our forms.
void FamilySideBySide(benchmark::State& state, const FamilyCase& c)
{
    Ours wide(c, TQRForm::wide), portable(c, TQRForm::portable);
    Zint zint(c);
    if (const std::string p = Problem(wide, zint); !p.empty()) return state.SkipWithError(p.c_str());
    RoundTimes times;
    for (auto _ : state)
        times = SideBySide({[&] { benchmark::DoNotOptimize(wide.Encode()); },
                            [&] { benchmark::DoNotOptimize(portable.Encode()); },
                            [&] { benchmark::DoNotOptimize(zint.Encode()); }});
    // The indexes follow the order of the lambdas above: 2 is zint, 0 the wide form, 1 the
    // portable one. A ratio above 1 means zint took longer.
    state.counters["tessmaru"] = MedianRatio(times, 2, 0);
    state.counters["tessmaru-portable"] = MedianRatio(times, 2, 1);
}

} // namespace

void RegisterFamilyBenchmarks()
{
    // Static because the benchmarks run after this function has returned and hold references to
    // these cases.
    static const std::vector<FamilyCase> cases = FamilyCases();
    for (const FamilyCase& c : cases) {
        const std::string stem = "family/" + c.name + "/";
        benchmark::RegisterBenchmark((stem + "tessmaru").c_str(), OursAlone, std::cref(c), TQRForm::wide)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((stem + "tessmaru-portable").c_str(), OursAlone, std::cref(c), TQRForm::portable)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((stem + "zint").c_str(), ZintAlone, std::cref(c))->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("familysidebyside/" + c.name + "/zint").c_str(), FamilySideBySide, std::cref(c))
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

} // namespace tessmaru::bench
