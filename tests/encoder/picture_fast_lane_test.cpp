// SPDX-License-Identifier: MIT
// The picture's fast lanes against the plain rules they stand for: PaintRows
// against FillRect of the background and of every run of dark modules, on random
// bitmaps, symbols and layouts (positions at the ends of the 32-bit range too), and
// the tiled quarter turns against the pixel mapping of each turn, at every depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "PaintRows.h"
#include "QRCode.h"
#include "SampleData.h"

using namespace tessmaru;
using sample::Rng;

namespace {

constexpr std::uint32_t seed = 0x9A1E7ED5;

TBitmap randomBitmap(Rng& rng, TPixelFormat format, std::int32_t w, std::int32_t h)
{
    TBitmap b(w, h, format);
    const int bits = b.BitsPerPixel();
    const std::uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) b.SetRawPixel(x, y, static_cast<std::uint32_t>(rng.engine()) & mask);
    return b;
}

// The painters' sums of positions: 32-bit, wrapping.
std::int32_t add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// What PaintRows stands for, in canvas calls.
void paintByRects(TBitmap& b, const TRect* back, TColor backColor, const TModuleLayout& m, TColor symbolColor)
{
    TCanvas& canvas = b.Canvas();
    if (back) {
        canvas.Brush = {backColor, bsSolid};
        canvas.FillRect(*back);
    }
    canvas.Brush = {symbolColor, bsSolid};
    const TModuleMatrix& x = m.matrix;
    for (std::int32_t r = 0; r < x.height; ++r) {
        const std::uint8_t* line = x.modules + r * x.stride;
        const std::int32_t top = add(m.y0, r * m.scale);
        for (std::int32_t c = 0; c < x.width;) {
            if (!(line[c] & TQREncoder::flagDark)) {
                ++c;
                continue;
            }
            const std::int32_t s = c;
            while (c < x.width && (line[c] & TQREncoder::flagDark)) ++c;
            canvas.FillRect({add(m.x0, s * m.scale), top, add(m.x0, c * m.scale), add(top, m.scale)});
        }
    }
}

// A coordinate near the picture, or now and then at an end of the 32-bit range.
std::int32_t place(Rng& rng, std::int32_t extent)
{
    switch (rng.below(8)) {
    case 0: return INT32_MAX - static_cast<std::int32_t>(rng.below(2000));
    case 1: return INT32_MIN + static_cast<std::int32_t>(rng.below(2000));
    default: return static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(2 * extent + 200))) - extent - 100;
    }
}

TEST(PictureFastLane, PaintRowsWritesWhatTheRectanglesWould)
{
    Rng rng = sample::announcedRng(seed);
    constexpr std::int32_t stride = maxMatrixWidth;
    std::vector<std::uint8_t> symbol(stride * TQREncoder::MatrixSide);
    for (int i = 0; i < 400; ++i) {
        const std::int32_t w = 1 + static_cast<std::int32_t>(rng.below(260)),
                           h = 1 + static_cast<std::int32_t>(rng.below(260));
        // Square symbols and rectangles up to the widest row the painters take.
        const std::int32_t n = 21 + 4 * static_cast<std::int32_t>(rng.below(40));
        const std::int32_t rows = rng.below(4) == 0 ? 1 + static_cast<std::int32_t>(rng.below(TQREncoder::MatrixSide)) : n;
        const std::int32_t columns = rng.below(4) == 0 ? 1 + static_cast<std::int32_t>(rng.below(maxMatrixWidth)) : n;
        // Most scales of the component, and now and then one beyond them.
        const std::int32_t scale = rng.below(8) == 0 ? 11 + static_cast<std::int32_t>(rng.below(maxModuleScale - 10))
                                                     : 1 + static_cast<std::int32_t>(rng.below(10));
        // Long runs, short runs and single modules, as real symbols have them.
        const std::uint32_t darkness = 1 + rng.below(7);
        for (auto& m : symbol) m = rng.below(8) < darkness ? TQREncoder::flagDark : 0;
        const TModuleLayout layout{{symbol.data(), stride, columns, rows}, scale, place(rng, w), place(rng, h)};
        const TRect back{place(rng, w), place(rng, h), place(rng, w), place(rng, h)};
        const bool withBack = rng.below(4) != 0;
        const TColor backColor = static_cast<TColor>(rng.engine() & 0xFFFFFF),
                     ink = static_cast<TColor>(rng.engine() & 0xFFFFFF);
        SCOPED_TRACE("case " + std::to_string(i) + ": " + std::to_string(w) + " x " + std::to_string(h) + ", N " +
                     std::to_string(columns) + " x " + std::to_string(rows) + ", P " + std::to_string(layout.scale) +
                     ", origin " + std::to_string(layout.x0) + ", " + std::to_string(layout.y0) +
                     (withBack ? ", background" : ""));

        for (const TPixelFormat format : {pf32bit, pf1bit}) {
            SCOPED_TRACE(format == pf1bit ? "one bit a pixel" : "32 bits a pixel");
            TBitmap fast = randomBitmap(rng, format, w, h);
            TBitmap plain = fast;
            ASSERT_TRUE(RowsPaintable(fast));
            PaintRows(fast, withBack ? &back : nullptr, backColor, layout, ink);
            paintByRects(plain, withBack ? &back : nullptr, backColor, layout, ink);
            ASSERT_TRUE(fast == plain);
        }
    }
}

// A symbol whose columns lie whole inside the background is written module by
// module; the background's rows may still end inside a module row.
TEST(PictureFastLane, ASymbolInsideItsBackgroundAtEveryScale)
{
    constexpr std::uint32_t insideSeed = 0x0C7A11ED;
    std::cout << "seed " << insideSeed << "\n";
    std::mt19937 rng(insideSeed);
    // The background against the symbol's box: margins left, top, right, bottom
    // (negative: that much of the symbol outside it).
    struct Frame {
        const char* name;
        std::int32_t left, top, right, bottom;
    };
    const Frame frames[] = {
        {"around", 5, 3, 7, 2}, {"flush", 0, 0, 0, 0}, {"rows cut below", 0, 0, 0, -3}, {"rows cut above", 2, -5, 1, 0}};
    std::vector<std::uint8_t> symbol(TQREncoder::MatrixSide * TQREncoder::MatrixSide);
    for (const std::int32_t p : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16})
        for (const Frame& f : frames) {
            const auto n = static_cast<std::int32_t>(21 + 4 * (rng() % 10));
            for (auto& m : symbol) m = rng() % 2 ? TQREncoder::flagDark : 0;
            const TModuleLayout layout{{symbol.data(), TQREncoder::MatrixSide, n, n},
                                       p,
                                       static_cast<std::int32_t>(8 + rng() % 9),
                                       static_cast<std::int32_t>(8 + rng() % 9)};
            const std::int32_t side = n * p;
            const TRect back{layout.x0 - f.left, layout.y0 - f.top, layout.x0 + side + f.right, layout.y0 + side + f.bottom};
            SCOPED_TRACE(std::string(f.name) + ", P " + std::to_string(p) + ", N " + std::to_string(n));
            for (const TPixelFormat format : {pf32bit, pf1bit}) {
                TBitmap fast(layout.x0 + side + 12, layout.y0 + side + 12, format);
                const std::uint32_t mask = format == pf1bit ? 1 : 0xFFFFFF;
                for (std::int32_t y = 0; y < fast.Height(); ++y)
                    for (std::int32_t x = 0; x < fast.Width(); ++x)
                        fast.SetRawPixel(x, y, static_cast<std::uint32_t>(rng()) & mask);
                TBitmap plain = fast;
                PaintRows(fast, &back, RGB(255, 0, 0), layout, RGB(0, 0, 255));
                paintByRects(plain, &back, RGB(255, 0, 0), layout, RGB(0, 0, 255));
                ASSERT_TRUE(fast == plain) << "format " << int{format};
            }
        }
}

TEST(PictureFastLane, OnlyThirtyTwoAndOneBitRowsTakeIt)
{
    for (const TPixelFormat f : {pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pfCustom})
        EXPECT_FALSE(RowsPaintable(TBitmap(4, 4, f))) << "format " << f;
    for (const TPixelFormat f : {pf32bit, pfDevice, pf1bit}) EXPECT_TRUE(RowsPaintable(TBitmap(4, 4, f))) << "format " << f;
}

struct Probe : TQRCode {
    using TQRCode::RotatePicture;
};

// Source pixel (x, y) of destination pixel for each turn, Ws x Hs the source.
struct Turn {
    std::int32_t angle;
    std::int32_t (*sx)(std::int32_t x, std::int32_t y, std::int32_t ws, std::int32_t hs);
    std::int32_t (*sy)(std::int32_t x, std::int32_t y, std::int32_t ws, std::int32_t hs);
};
const Turn turns[] = {
    {90, [](std::int32_t, std::int32_t y, std::int32_t, std::int32_t) { return y; },
     [](std::int32_t x, std::int32_t, std::int32_t, std::int32_t hs) { return hs - 1 - x; }},
    {180, [](std::int32_t x, std::int32_t, std::int32_t ws, std::int32_t) { return ws - 1 - x; },
     [](std::int32_t, std::int32_t y, std::int32_t, std::int32_t hs) { return hs - 1 - y; }},
    {270, [](std::int32_t, std::int32_t y, std::int32_t ws, std::int32_t) { return ws - 1 - y; },
     [](std::int32_t x, std::int32_t, std::int32_t, std::int32_t) { return x; }},
};

TEST(PictureFastLane, TurnsMoveEveryPixelWhereTheMappingSays)
{
    Rng rng(seed + 1);
    std::cout << "seed " << seed + 1 << "\n";
    Probe q;
    q.SetSymbolEnabled(false);
    // Sizes below, at and across the 4 x 4 blocks and the tiles of the quarter turns,
    // and squares with sides of 8s, which 32-bit pictures turn where they lie.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1},     {4, 4},     {5, 3},   {8, 8},     {67, 64},  {64, 67},
                                                           {301, 129}, {260, 257}, {64, 64}, {232, 232}, {260, 260}};
    for (const TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit})
        for (const auto& [ws, hs] : sizes)
            for (const Turn& t : turns) {
                SCOPED_TRACE("format " + std::to_string(f) + ", " + std::to_string(ws) + " x " + std::to_string(hs) +
                             ", angle " + std::to_string(t.angle));
                const TBitmap source = randomBitmap(rng, f, ws, hs);
                q.Picture.Assign(&source);
                q.RotatePicture(t.angle);
                const TBitmap& d = *q.Picture.AsBitmap();
                const bool quarter = t.angle != 180;
                ASSERT_EQ(d.Width(), quarter ? hs : ws);
                ASSERT_EQ(d.Height(), quarter ? ws : hs);
                int wrong = 0;
                for (std::int32_t y = 0; y < d.Height(); ++y)
                    for (std::int32_t x = 0; x < d.Width(); ++x)
                        wrong += d.RawPixel(x, y) != source.RawPixel(t.sx(x, y, ws, hs), t.sy(x, y, ws, hs));
                EXPECT_EQ(wrong, 0);
            }
}

TEST(PictureFastLane, ASquareTurnedWhereItLiesEndsLikeANewBitmap)
{
    Rng rng(seed + 2);
    std::cout << "seed " << seed + 2 << "\n";
    for (const std::int32_t angle : {90, 270}) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        Probe q;
        q.SetSymbolEnabled(false);
        q.SetWidth(300);
        q.SetHeight(120);
        const TBitmap source = randomBitmap(rng, pf32bit, 64, 64);
        q.Picture.Assign(&source);
        TCanvas& canvas = q.Picture.AsBitmap()->Canvas();
        canvas.Brush = {RGB(1, 2, 3), bsClear};
        canvas.Font.Name = "Serif";
        q.RotatePicture(angle);
        // The control's sides change places; the canvas is as a new bitmap's.
        EXPECT_EQ(q.Width(), 120);
        EXPECT_EQ(q.Height(), 300);
        const TBitmap& d = *q.Picture.AsBitmap();
        EXPECT_EQ(d.PixelFormat(), pf32bit);
        TBitmap fresh(1, 1, pf32bit);
        TCanvas& turned = q.Picture.AsBitmap()->Canvas();
        EXPECT_EQ(turned.Brush.Color, fresh.Canvas().Brush.Color);
        EXPECT_EQ(turned.Brush.Style, fresh.Canvas().Brush.Style);
        EXPECT_TRUE(turned.Font == fresh.Canvas().Font);
        // And the turn back gives the picture it started from.
        q.RotatePicture(360 - angle);
        EXPECT_TRUE(*q.Picture.AsBitmap() == source);
    }
}

} // namespace
