// SPDX-License-Identifier: MIT
// Turning the finished bitmap picture by quarter turns, and mirroring it.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "ProcessorFeatures.h"
#include "QRCode.h"

#ifdef TESSMARU_X86_64
#include <emmintrin.h>
#endif

namespace tessmaru {
namespace {

bool supportedDepth(std::int32_t bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// The picture's bitmap in device-independent form at a depth the copy handles; null
// when the picture is no bitmap or its depth is none of those.
TBitmap* preparedBitmap(TPicture& picture)
{
    TBitmap* bitmap = picture.AsBitmap();
    if (bitmap == nullptr) return nullptr;
    if (bitmap->PixelFormat() == pfDevice || bitmap->PixelFormat() == pfCustom) bitmap->SetPixelFormat(pf24bit);
    return supportedDepth(bitmap->BitsPerPixel()) ? bitmap : nullptr;
}

// Row address tables, fetched once per call.
std::vector<std::uint8_t*> rowsOf(TBitmap& b)
{
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(b.Height()));
    for (std::int32_t y = 0; y < b.Height(); ++y) rows[static_cast<std::size_t>(y)] = b.ScanLine(y);
    return rows;
}
std::vector<const std::uint8_t*> rowsOf(const TBitmap& b)
{
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(b.Height()));
    for (std::int32_t y = 0; y < b.Height(); ++y) rows[static_cast<std::size_t>(y)] = b.ScanLine(y);
    return rows;
}

// Where each pixel comes from: destination pixel (x, y) takes source pixel
// (ax + bx x + cx y, ay + by x + cy y). Every turn and the mirror is such a map
// with coefficients 0, 1 and -1.
struct SourceMap {
    std::int32_t ax, bx, cx, ay, by, cy;
    std::int32_t sx(std::int32_t x, std::int32_t y) const { return ax + bx * x + cx * y; }
    std::int32_t sy(std::int32_t x, std::int32_t y) const { return ay + by * x + cy * y; }
};

using SourceRows = std::vector<const std::uint8_t*>;
using TargetRows = std::vector<std::uint8_t*>;

// 1 and 4 bits: pixel by pixel, clearing the pixel's bits and setting the source
// value into them.
void copyPacked(const SourceRows& from, const TargetRows& to, std::int32_t w, std::int32_t h, std::int32_t bits,
                const SourceMap& m)
{
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* d = to[static_cast<std::size_t>(y)];
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* s = from[static_cast<std::size_t>(m.sy(x, y))];
            const std::int32_t sx = m.sx(x, y);
            if (bits == 1) {
                const int bit = (s[sx >> 3] >> (7 - (sx & 7))) & 1;
                const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
                d[x >> 3] = static_cast<std::uint8_t>(bit ? d[x >> 3] | mask : d[x >> 3] & ~mask);
            } else {
                const int v = sx & 1 ? s[sx >> 1] & 0x0F : s[sx >> 1] >> 4;
                d[x >> 1] = static_cast<std::uint8_t>(x & 1 ? (d[x >> 1] & 0xF0) | v : (d[x >> 1] & 0x0F) | (v << 4));
            }
        }
    }
}

// Whole-byte pixels of a map that keeps rows (the half turn, the mirror): each
// row from one source row, read backwards.
template <std::size_t Bytes>
void copyRows(const SourceRows& from, const TargetRows& to, std::int32_t w, std::int32_t h, const SourceMap& m)
{
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* d = to[static_cast<std::size_t>(y)];
        const std::uint8_t* s = from[static_cast<std::size_t>(m.sy(0, y))];
        for (std::int32_t x = 0; x < w; ++x) std::memcpy(d + Bytes * x, s + Bytes * m.sx(x, y), Bytes);
    }
}

// A quarter turn reads the source down its columns. Tiles of the destination keep
// the source rows they need in the cache while their rows are written across.
constexpr std::int32_t tileRows = 8, tileColumns = 256;

template <std::size_t Bytes>
void copyTileScalar(const SourceRows& from, const TargetRows& to, std::int32_t x0, std::int32_t x1, std::int32_t y0,
                    std::int32_t y1, const SourceMap& m)
{
    for (std::int32_t y = y0; y < y1; ++y) {
        std::uint8_t* d = to[static_cast<std::size_t>(y)];
        const std::int32_t sx = m.sx(0, y);
        for (std::int32_t x = x0; x < x1; ++x)
            std::memcpy(d + Bytes * x, from[static_cast<std::size_t>(m.sy(x, 0))] + Bytes * sx, Bytes);
    }
}

#ifdef TESSMARU_X86_64
// 32-bit pixels 4 x 4 at a time: four source rows in, transposed, four
// destination rows out. Columns of the source that run backwards (cx = -1) come
// out in reverse order.
void copyTile32(const SourceRows& from, const TargetRows& to, std::int32_t x0, std::int32_t x1, std::int32_t y0,
                std::int32_t y1, const SourceMap& m)
{
    const std::int32_t xs = x0 + (x1 - x0) / 4 * 4, ys = y0 + (y1 - y0) / 4 * 4;
    for (std::int32_t y = y0; y < ys; y += 4) {
        const std::int32_t column = m.cx > 0 ? m.sx(0, y) : m.sx(0, y + 3); // leftmost source column
        for (std::int32_t x = x0; x < xs; x += 4) {
            __m128i r[4];
            for (std::int32_t k = 0; k < 4; ++k)
                r[k] = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(from[static_cast<std::size_t>(m.sy(x + k, 0))] + 4 * column));
            const __m128i a = _mm_unpacklo_epi32(r[0], r[1]), b = _mm_unpackhi_epi32(r[0], r[1]);
            const __m128i c = _mm_unpacklo_epi32(r[2], r[3]), d = _mm_unpackhi_epi32(r[2], r[3]);
            const __m128i t[4] = {_mm_unpacklo_epi64(a, c), _mm_unpackhi_epi64(a, c), _mm_unpacklo_epi64(b, d),
                                  _mm_unpackhi_epi64(b, d)};
            for (std::int32_t j = 0; j < 4; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to[static_cast<std::size_t>(y + j)] + 4 * x),
                                 t[m.cx > 0 ? j : 3 - j]);
        }
        copyTileScalar<4>(from, to, xs, x1, y, y + 4, m);
    }
    copyTileScalar<4>(from, to, x0, x1, ys, y1, m);
}
#endif

// ---- a square of 32-bit pixels turned a quarter where it lies

// The square, side a multiple of 4, as T x T tiles of 4 x 4 pixels. Tiles go round
// in fours: for a quarter turn clockwise, the tile at (i, j) takes the tile at
// (T - 1 - j, i) turned, that one the tile at (T - 1 - i, T - 1 - j), and so on
// round; counter-clockwise the other way round. The tiles of rows below T / 2 and
// columns below (T + 1) / 2 each start one round; an odd T leaves the centre tile,
// which turns on its own. Tiles of 4 x 4 in 128-bit registers measured as fast as
// tiles of 8 x 8 in 256-bit ones, or faster, and need no processor check.
constexpr std::int32_t tileSide = 4;

struct TileGrid {
    std::uint8_t* base;
    std::size_t stride;
    std::int32_t tiles; // T

    // The first pixel of tile (i, j).
    std::uint8_t* tile(std::int32_t i, std::int32_t j) const
    {
        return base + std::size_t(i) * tileSide * stride + std::size_t(j) * tileSide * 4;
    }
};

#ifdef TESSMARU_X86_64
// A tile row in a 128-bit register.
struct Tiles {
    using Tile = __m128i[tileSide];

    static void load(const std::uint8_t* p, std::size_t stride, Tile& t)
    {
        for (std::int32_t k = 0; k < tileSide; ++k) t[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * stride));
    }
    static void store(std::uint8_t* p, std::size_t stride, const Tile& t)
    {
        for (std::int32_t k = 0; k < tileSide; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k * stride), t[k]);
    }
    // Clockwise: the rows in reverse order, transposed; counter-clockwise:
    // transposed, then the rows in reverse order.
    template <bool Clockwise>
    static void turn(const Tile& t, Tile& u)
    {
        const __m128i a = _mm_unpacklo_epi32(t[Clockwise ? 3 : 0], t[Clockwise ? 2 : 1]);
        const __m128i b = _mm_unpackhi_epi32(t[Clockwise ? 3 : 0], t[Clockwise ? 2 : 1]);
        const __m128i c = _mm_unpacklo_epi32(t[Clockwise ? 1 : 2], t[Clockwise ? 0 : 3]);
        const __m128i d = _mm_unpackhi_epi32(t[Clockwise ? 1 : 2], t[Clockwise ? 0 : 3]);
        u[Clockwise ? 0 : 3] = _mm_unpacklo_epi64(a, c);
        u[Clockwise ? 1 : 2] = _mm_unpackhi_epi64(a, c);
        u[Clockwise ? 2 : 1] = _mm_unpacklo_epi64(b, d);
        u[Clockwise ? 3 : 0] = _mm_unpackhi_epi64(b, d);
    }
};
#else
// Clockwise the turned tile's pixel (a, b) is the tile's (3 - b, a);
// counter-clockwise its (b, 3 - a).
struct Tiles {
    using Tile = std::uint32_t[tileSide][tileSide];

    static void load(const std::uint8_t* p, std::size_t stride, Tile& t)
    {
        for (std::int32_t k = 0; k < tileSide; ++k) std::memcpy(t[k], p + k * stride, sizeof t[k]);
    }
    static void store(std::uint8_t* p, std::size_t stride, const Tile& t)
    {
        for (std::int32_t k = 0; k < tileSide; ++k) std::memcpy(p + k * stride, t[k], sizeof t[k]);
    }
    template <bool Clockwise>
    static void turn(const Tile& t, Tile& u)
    {
        for (std::int32_t a = 0; a < tileSide; ++a)
            for (std::int32_t b = 0; b < tileSide; ++b)
                u[a][b] = Clockwise ? t[tileSide - 1 - b][a] : t[b][tileSide - 1 - a];
    }
};
#endif

// One round: its four tiles read first, so that the processor waits for all their
// rows at once, then each place written with the turned tile of the next place
// (clockwise) or of the previous one. The direction is known to the compiler, so
// that the tiles stay in registers.
template <bool Clockwise>
void turnRound(const TileGrid& g, std::int32_t i, std::int32_t j)
{
    const std::int32_t t = g.tiles;
    std::uint8_t* const at[4] = {g.tile(i, j), g.tile(t - 1 - j, i), g.tile(t - 1 - i, t - 1 - j), g.tile(j, t - 1 - i)};
    Tiles::Tile tile[4];
    for (std::int32_t k = 0; k < 4; ++k) Tiles::load(at[k], g.stride, tile[k]);
    for (std::int32_t k = 0; k < 4; ++k) {
        Tiles::Tile turned;
        Tiles::turn<Clockwise>(tile[Clockwise ? (k + 1) % 4 : (k + 3) % 4], turned);
        Tiles::store(at[k], g.stride, turned);
    }
}

// Rounds along a tile row walk two of their places down tile columns, four new
// rows a round, which the processor does not foresee: asked for this many rounds
// ahead, and for writing, since every line read is written back.
constexpr std::int32_t roundsAhead = 8;

void prefetchColumns(const TileGrid& g, std::int32_t i, std::int32_t j)
{
#if defined(__GNUC__) || defined(__clang__)
    const std::int32_t t = g.tiles;
    if (j >= (t + 1) / 2) return;
    const std::uint8_t* const down[2] = {g.tile(t - 1 - j, i), g.tile(j, t - 1 - i)};
    for (const std::uint8_t* p : down)
        for (std::int32_t k = 0; k < tileSide; ++k) __builtin_prefetch(p + k * g.stride, 1, 3);
#else
    static_cast<void>(g);
    static_cast<void>(i);
    static_cast<void>(j);
#endif
}

// Every round of the grid, then the centre tile of an odd T.
template <bool Clockwise>
void turnTiles(const TileGrid& g)
{
    const std::int32_t t = g.tiles;
    for (std::int32_t i = 0; i < t / 2; ++i)
        for (std::int32_t j = 0; j < (t + 1) / 2; ++j) {
            prefetchColumns(g, i, j + roundsAhead);
            turnRound<Clockwise>(g, i, j);
        }
    if (t % 2 == 1) {
        Tiles::Tile centre, turned;
        std::uint8_t* const at = g.tile(t / 2, t / 2);
        Tiles::load(at, g.stride, centre);
        Tiles::turn<Clockwise>(centre, turned);
        Tiles::store(at, g.stride, turned);
    }
}

// A square 32-bit picture turns a quarter where it lies: no second picture of its
// size to make and fill, and half the memory traffic. The bitmap ends as the new
// one of the other way would: the same pixels, format and palette, and a canvas in
// its first state. False, and nothing done, for other pictures and turns.
bool turnedInPlace(TBitmap& s, std::int32_t angle)
{
    if (angle == 180 || s.Width() != s.Height() || s.Width() % tileSide != 0 || s.BitsPerPixel() != 32) return false;
    if (s.Width() > 0) {
        const TileGrid grid{s.ScanLine(0), static_cast<std::size_t>(s.RowBytes()), s.Width() / tileSide};
        if (angle == 90) turnTiles<true>(grid);
        else turnTiles<false>(grid);
    }
    TCanvas& canvas = s.Canvas();
    canvas.Brush = TBrush{};
    canvas.Font = TFont{};
    return true;
}

template <std::size_t Bytes>
void copyQuarter(const SourceRows& from, const TargetRows& to, std::int32_t w, std::int32_t h, const SourceMap& m)
{
    for (std::int32_t y0 = 0; y0 < h; y0 += tileRows)
        for (std::int32_t x0 = 0; x0 < w; x0 += tileColumns) {
            const std::int32_t y1 = std::min(h, y0 + tileRows), x1 = std::min(w, x0 + tileColumns);
#ifdef TESSMARU_X86_64
            if constexpr (Bytes == 4) {
                copyTile32(from, to, x0, x1, y0, y1, m);
                continue;
            }
#endif
            copyTileScalar<Bytes>(from, to, x0, x1, y0, y1, m);
        }
}

template <std::size_t Bytes>
void copyWhole(const SourceRows& from, const TargetRows& to, std::int32_t w, std::int32_t h, const SourceMap& m)
{
    if (m.by == 0) copyRows<Bytes>(from, to, w, h, m);
    else copyQuarter<Bytes>(from, to, w, h, m);
}

// Copies every pixel of dst from src under the map, in one pass, the depth chosen
// once for the whole copy.
void copyPixels(const TBitmap& src, TBitmap& dst, const SourceMap& m)
{
    // A picture without pixels may still be 0 x 2^28: no row tables for it.
    if (dst.Empty()) return;
    const SourceRows from = rowsOf(src);
    const TargetRows to = rowsOf(dst);
    const std::int32_t w = dst.Width(), h = dst.Height();
    switch (src.BitsPerPixel()) {
    case 1:
    case 4: copyPacked(from, to, w, h, src.BitsPerPixel(), m); break;
    case 8: copyWhole<1>(from, to, w, h, m); break;
    case 16: copyWhole<2>(from, to, w, h, m); break;
    case 24: copyWhole<3>(from, to, w, h, m); break;
    default: copyWhole<4>(from, to, w, h, m); break;
    }
}

} // namespace

void TQRCode::RotatePicture(std::int32_t angle)
{
    if (Picture.Graphic() == nullptr || FSymbolPicture != picBMP) return;
    if (angle != 90 && angle != 180 && angle != 270) {
        ReversePicture();
        return;
    }
    const bool autoSize = AutoSize, stretch = Stretch;
    AutoSize = Stretch = false;
    const std::int32_t wc = Width(), hc = Height();
    if (TBitmap* s = preparedBitmap(Picture)) {
        const std::int32_t ws = s->Width(), hs = s->Height();
        if (!turnedInPlace(*s, angle)) {
            // A bitmap of the turned size in S's format with S's palette. Where that
            // is S's own size, a copy of S is one the turn then overwrites, and
            // cheaper to make than a new one filled white.
            std::unique_ptr<TBitmap> d;
            if (angle == 180 || ws == hs) {
                d = std::make_unique<TBitmap>(*s);
            } else {
                d = std::make_unique<TBitmap>();
                d->SetPixelFormat(s->PixelFormat());
                d->SetSize(hs, ws);
                d->SetPalette(s->Palette());
            }
            switch (angle) {
            case 90: copyPixels(*s, *d, {0, 0, 1, hs - 1, -1, 0}); break;        // S(y, Hs - 1 - x)
            case 180: copyPixels(*s, *d, {ws - 1, -1, 0, hs - 1, 0, -1}); break; // S(Ws - 1 - x, Hs - 1 - y)
            default: copyPixels(*s, *d, {ws - 1, 0, -1, 0, 1, 0}); break;        // S(Ws - 1 - y, x)
            }
            Picture.SetGraphic(std::move(d));
        }
        if (angle != 180) {
            SetWidth(hc);
            SetHeight(wc);
        }
    }
    Stretch = stretch;
    AutoSize = autoSize;
    Repaint();
    ReversePicture();
}

void TQRCode::ReversePicture()
{
    if (Picture.Graphic() == nullptr || FSymbolPicture != picBMP || !FReverse) return;
    TBitmap* s = preparedBitmap(Picture);
    if (s == nullptr) return;
    const std::int32_t ws = s->Width();
    auto d = std::make_unique<TBitmap>();
    d->SetPixelFormat(s->PixelFormat());
    d->SetSize(ws, s->Height());
    d->SetPalette(s->Palette());
    copyPixels(*s, *d, {ws - 1, -1, 0, 0, 0, 1}); // S(Ws - 1 - x, y)
    Picture.SetGraphic(std::move(d));
}

} // namespace tessmaru
