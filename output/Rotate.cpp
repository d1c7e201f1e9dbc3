// Turning the finished bitmap picture by quarter turns, and mirroring it.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Bitmap.h"
#include "QRCode.h"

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

#if defined(__SSE2__)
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
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[static_cast<std::size_t>(m.sy(x + k, 0))] + 4 * column));
            const __m128i a = _mm_unpacklo_epi32(r[0], r[1]), b = _mm_unpackhi_epi32(r[0], r[1]);
            const __m128i c = _mm_unpacklo_epi32(r[2], r[3]), d = _mm_unpackhi_epi32(r[2], r[3]);
            const __m128i t[4] = {_mm_unpacklo_epi64(a, c), _mm_unpackhi_epi64(a, c), _mm_unpacklo_epi64(b, d),
                                  _mm_unpackhi_epi64(b, d)};
            for (std::int32_t j = 0; j < 4; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to[static_cast<std::size_t>(y + j)] + 4 * x), t[m.cx > 0 ? j : 3 - j]);
        }
        copyTileScalar<4>(from, to, xs, x1, y, y + 4, m);
    }
    copyTileScalar<4>(from, to, x0, x1, ys, y1, m);
}
#endif

#if defined(__SSE2__)
// A square of 32-bit pixels turned a quarter where it lies, side a multiple of 8.
// The square's 4 x 4 blocks go round in fours: for a quarter turn clockwise, the
// block at (y, x) takes the block at (N - 4 - x, y) with its rows reversed and
// transposed, that one the block at (N - 4 - y, N - 4 - x), and so on round;
// counter-clockwise the other way round, transposed and then reversed.
class SquareTurn {
public:
    SquareTurn(const TargetRows& rows, std::int32_t n) : rows_(rows), n_(n) {}

    void turn(bool clockwise) const
    {
        const std::int32_t n = n_, h = n / 2;
        for (std::int32_t y = 0; y < h; y += 4)
            for (std::int32_t x = 0; x < h; x += 4) {
                const std::int32_t r[4] = {y, n - 4 - x, n - 4 - y, x}, c[4] = {x, y, n - 4 - x, n - 4 - y};
                __m128i b[4][4];
                for (std::int32_t i = 0; i < 4; ++i) load(r[i], c[i], b[i]);
                for (std::int32_t i = 0; i < 4; ++i) {
                    // Clockwise place i takes place i + 1's block, counter-clockwise
                    // place i - 1's.
                    __m128i (&t)[4] = b[clockwise ? (i + 1) % 4 : (i + 3) % 4];
                    if (clockwise) {
                        std::swap(t[0], t[3]);
                        std::swap(t[1], t[2]);
                        transpose(t);
                        store(r[i], c[i], t);
                    } else {
                        transpose(t);
                        const __m128i u[4] = {t[3], t[2], t[1], t[0]};
                        store(r[i], c[i], u);
                    }
                }
            }
    }

private:
    void load(std::int32_t r, std::int32_t c, __m128i (&t)[4]) const
    {
        for (std::int32_t k = 0; k < 4; ++k)
            t[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows_[static_cast<std::size_t>(r + k)] + 4 * c));
    }
    void store(std::int32_t r, std::int32_t c, const __m128i (&t)[4]) const
    {
        for (std::int32_t k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(rows_[static_cast<std::size_t>(r + k)] + 4 * c), t[k]);
    }
    static void transpose(__m128i (&t)[4])
    {
        const __m128i a = _mm_unpacklo_epi32(t[0], t[1]), b = _mm_unpackhi_epi32(t[0], t[1]);
        const __m128i c = _mm_unpacklo_epi32(t[2], t[3]), d = _mm_unpackhi_epi32(t[2], t[3]);
        t[0] = _mm_unpacklo_epi64(a, c);
        t[1] = _mm_unpackhi_epi64(a, c);
        t[2] = _mm_unpacklo_epi64(b, d);
        t[3] = _mm_unpackhi_epi64(b, d);
    }

    const TargetRows& rows_;
    std::int32_t n_;
};
#endif

// A square 32-bit picture turns a quarter where it lies: no second picture of its
// size to make and fill, and half the memory traffic. The bitmap ends as the new
// one of the other way would: the same pixels, format and palette, and a canvas in
// its first state. False, and nothing done, for other pictures and turns.
bool turnedInPlace(TBitmap& s, std::int32_t angle)
{
#if defined(__SSE2__)
    if (angle == 180 || s.Width() != s.Height() || s.Width() % 8 != 0 || s.BitsPerPixel() != 32) return false;
    SquareTurn(rowsOf(s), s.Width()).turn(angle == 90);
    TCanvas& canvas = s.Canvas();
    canvas.Brush = TBrush{};
    canvas.Font = TFont{};
    return true;
#else
    static_cast<void>(s);
    static_cast<void>(angle);
    return false;
#endif
}

template <std::size_t Bytes>
void copyQuarter(const SourceRows& from, const TargetRows& to, std::int32_t w, std::int32_t h, const SourceMap& m)
{
    for (std::int32_t y0 = 0; y0 < h; y0 += tileRows)
        for (std::int32_t x0 = 0; x0 < w; x0 += tileColumns) {
            const std::int32_t y1 = std::min(h, y0 + tileRows), x1 = std::min(w, x0 + tileColumns);
#if defined(__SSE2__)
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
