// SPDX-License-Identifier: MIT
// The component at work: painting and turning a version-40 symbol against zint's
// raster output, the main window's keystroke, and two series.
#include <benchmark/benchmark.h>

#include <string>

#include "Benchmarks.h"
#include "Bitmap.h"
#include "CodePage.h"
#include "QRCode.h"
#include "ReadBack.h"
#include "SideBySide.h"
#include "SymbolReaders.h"

namespace tessmaru::bench {
namespace {

constexpr int pixelsPerModule = 8;

oracle::GrayImage grayOf(TBitmap& b) { return oracle::GrayFromBgra(b.ScanLine(0), b.Width(), b.Height(), b.RowBytes()); }

// The component as the main window sets it up (Match, 8 pixels a module, black on
// white), with its properties written while painting is off.
std::unique_ptr<TQRCode> windowComponent()
{
    auto qr = std::make_unique<TQRCode>();
    qr->SetSymbolEnabled(false);
    qr->SetMode(qrSingle);
    qr->SetMatch(true);
    qr->SetClearOption(true);
    qr->SetVersion(1);
    qr->SetPxmag(pixelsPerModule);
    qr->SetSymbolPicture(picBMP);
    qr->SetTransparent(false);
    qr->SetSymbolColor(clBlack);
    qr->SetBackColor(clWhite);
    return qr;
}

std::string textOf(const Payload& p) { return std::string(p.bytes.begin(), p.bytes.end()); }

// The payload's text, repeated to n bytes.
std::string repeated(const Payload& p, std::size_t n)
{
    std::string s;
    while (s.size() < n) s += textOf(p);
    s.resize(n);
    return s;
}

// ---- painting and turning

// The component painting the payload's symbol turned by angle, read back once;
// nullptr, with the problem, when the picture does not read.
std::unique_ptr<TQRCode> ourPainter(const Payload& p, int angle, std::string& problem)
{
    auto qr = windowComponent();
    qr->SetEmode(-1);
    qr->SetEclevel(p.level);
    qr->SetVersion(p.version);
    qr->SetAngle(angle);
    qr->SetCode(textOf(p));
    qr->SetSymbolEnabled(true); // paints
    problem = ReadBackProblem(TurnedBack(grayOf(qr->Picture.Bitmap()), angle), p);
    return problem.empty() ? std::move(qr) : nullptr;
}

std::int64_t pictureBytes(TQRCode& qr)
{
    TBitmap& picture = qr.Picture.Bitmap();
    return std::int64_t{picture.Width()} * picture.Height() * 4;
}

// zint's raster of the same symbol, read back once with a quiet zone of 4 modules
// around it; false, with the problem, when it does not read.
bool zintPainter(ZintRaster& zint, const Payload& p, int angle, std::string& problem)
{
    // zint's scale 1 is 2 pixels a module.
    if (!zint.Prepare(p, pixelsPerModule / 2.0f, problem) || !zint.Paint(angle)) {
        if (problem.empty()) problem = "ZBarcode_Buffer fails";
        return false;
    }
    const int quiet = 4 * pixelsPerModule;
    oracle::GrayImage gray(zint.Width() + 2 * quiet, zint.Height() + 2 * quiet);
    for (int y = 0; y < zint.Height(); ++y)
        for (int x = 0; x < zint.Width(); ++x) gray.at(x + quiet, y + quiet) = zint.Dark(x, y) ? 0 : 255;
    problem = ReadBackProblem(TurnedBack(gray, angle), p);
    return problem.empty();
}

void ourPicture(benchmark::State& state, const Payload& p, int angle)
{
    std::string problem;
    const auto qr = ourPainter(p, angle, problem);
    if (!qr) return state.SkipWithError(problem.c_str());
    for (auto _ : state) qr->PaintSymbolCode();
    state.SetBytesProcessed(state.iterations() * pictureBytes(*qr));
}

void zintPicture(benchmark::State& state, const Payload& p, int angle)
{
    ZintRaster zint;
    std::string problem;
    if (!zintPainter(zint, p, angle, problem)) return state.SkipWithError(problem.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(zint.Paint(angle));
    state.SetBytesProcessed(state.iterations() * zint.Bytes());
}

// Both painters side by side: the counter is the ratio of the bytes of picture
// each makes in a second, ours / zint's. Blocks of 20 ms: each painter's picture
// fills much of the cache, and a block must be long enough that the first paint
// after the other's, which finds the cache cold, weighs little.
void picturesSideBySide(benchmark::State& state, const Payload& p, int angle)
{
    std::string problem;
    const auto qr = ourPainter(p, angle, problem);
    if (!qr) return state.SkipWithError(problem.c_str());
    ZintRaster zint;
    if (!zintPainter(zint, p, angle, problem)) return state.SkipWithError(problem.c_str());
    RoundTimes times;
    for (auto _ : state)
        times =
            SideBySide({[&] { qr->PaintSymbolCode(); }, [&] { benchmark::DoNotOptimize(zint.Paint(angle)); }}, 15, 20000);
    state.counters["tessmaru"] =
        MedianRatio(times, 1, 0) * static_cast<double>(pictureBytes(*qr)) / static_cast<double>(zint.Bytes());
}

// ---- the main window's keystroke: UpdateSymbol

void updateSymbol(TQRCode& qr, const std::string& ansi, std::int32_t emode, std::int32_t level)
{
    qr.SetSymbolEnabled(true);
    qr.SetEmode(emode);
    qr.SetEclevel(level);
    qr.SetCode(ansi);
    qr.SetSymbolDebug(true);
    std::int32_t v = 1;
    for (; v <= 40; ++v) {
        qr.SetVersion(v);
        if (qr.SymbolDisped()) break;
    }
    qr.SetSymbolDebug(false);
    qr.SetVersion(v);
}

void keystroke(benchmark::State& state, const std::string& ansi, std::int32_t version)
{
    const auto qr = windowComponent();
    updateSymbol(*qr, ansi, modeByte, 0);
    if (!qr->SymbolDisped() || qr->Version() != version)
        return state.SkipWithError(("the search ends at version " + std::to_string(qr->Version())).c_str());
    const Payload expected{"", Kind::text, Bytes(ansi.begin(), ansi.end()), "", version, 0};
    if (const std::string problem = ReadBackProblem(grayOf(qr->Picture.Bitmap()), expected); !problem.empty())
        return state.SkipWithError(problem.c_str());
    for (auto _ : state) updateSymbol(*qr, ansi, modeByte, 0);
}

// ---- series

// 1024 symbols of 12 bytes each at version 1-L, as PBM text.
void plusSeriesPbm(benchmark::State& state, const Payload& text)
{
    const auto qr = windowComponent();
    qr->SetPxmag(1);
    qr->SetMatch(false); // the series is only written out, never looked at
    const std::string data = repeated(text, 1024 * 12);
    qr->SetCode(data);
    qr->SetMode(qrPlus);
    qr->SetCount(1024);
    qr->SetSymbolDebug(true); // the split for GetPBM, without painting 1024 cells
    qr->SetSymbolEnabled(true);
    const auto& lines = qr->GetPBM();
    const std::size_t side = 29;
    if (qr->Count() != 1024 || lines.size() != 3 + 1024 * (2 + side)) return state.SkipWithError("no 1024-symbol series");
    // The first block read back.
    oracle::GrayImage block(side, side);
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) block.at(int(x), int(y)) = lines[5 + y][2 * x + 1] == '1' ? 0 : 255;
    const Payload first{"", Kind::text, Bytes(data.begin(), data.begin() + 12), "", 1, 0};
    if (const std::string problem = ReadBackProblem(oracle::GrayImage(block), first); !problem.empty())
        return state.SkipWithError(problem.c_str());
    std::size_t chars = 0;
    for (const std::string& l : lines) chars += l.size();
    for (auto _ : state) benchmark::DoNotOptimize(qr->GetPBM().size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chars));
    state.counters["symbols"] = 1024;
}

// 16 symbols of 100 bytes each in byte mode at version 7-M under the structured
// append header, in a 4 x 4 grid on one bitmap.
void connectSeriesBitmap(benchmark::State& state, const Payload& text)
{
    const auto qr = windowComponent();
    qr->SetEmode(modeByte);
    qr->SetPxmag(4);
    qr->SetColumn(4);
    qr->SetEclevel(1);
    qr->SetVersion(7);
    qr->SetSymbolSpaceRight(40); // room between the cells, for the readers
    qr->SetSymbolSpaceDown(40);
    const std::string data = repeated(text, 1600);
    qr->SetCode(data);
    qr->SetMode(qrConnect);
    qr->SetCount(16);
    qr->SetSymbolEnabled(true);
    TBitmap& picture = qr->Picture.Bitmap();
    const auto joined = oracle::ReadWithZBar(grayOf(picture));
    if (!qr->SymbolDisped() || joined.size() != 1 || joined[0] != Bytes(data.begin(), data.end()))
        return state.SkipWithError("zbar does not join the 16 symbols into the data");
    const std::int64_t bytes = std::int64_t{picture.Width()} * picture.Height() * 4;
    for (auto _ : state) qr->PaintSymbolCode();
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["symbols"] = 16;
}

} // namespace

void RegisterPictureBenchmarks(const std::vector<Payload>& payloads)
{
    const Payload* v40 = nullptr;
    for (const Payload& p : payloads)
        if (p.kind == Kind::text && p.version == 40) v40 = &p;
    for (const int angle : {0, 90}) {
        const std::string stem = "paint/v40x8/angle" + std::to_string(angle) + "/";
        benchmark::RegisterBenchmark((stem + "tessmaru").c_str(), ourPicture, std::cref(*v40), angle)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((stem + "zint").c_str(), zintPicture, std::cref(*v40), angle)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("sidebyside/v40x8/angle" + std::to_string(angle) + "/zint").c_str(),
                                     picturesSideBySide, std::cref(*v40), angle)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    // The main window's first text in the ANSI code page (932 unless set), and a
    // page of text.
    const std::string first = ToAnsi("ここにQRコードにしたい文字列を入れます");
    benchmark::RegisterBenchmark("keystroke/short/tessmaru", keystroke, first, 3)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("keystroke/v40/tessmaru", keystroke, std::string(v40->bytes.begin(), v40->bytes.end()), 40)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("series/plus1024-pbm/tessmaru", plusSeriesPbm, std::cref(*v40))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("series/connect16-bitmap/tessmaru", connectSeriesBitmap, std::cref(*v40))
        ->Unit(benchmark::kMicrosecond);
}

} // namespace tessmaru::bench
