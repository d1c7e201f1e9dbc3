// Turning the finished bitmap picture by quarter turns, and mirroring it.
#include <cstring>
#include <vector>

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

// Copies every pixel of dst from src at source(x, y), in one pass, the depth chosen
// once for the whole copy.
template <class Source>
void copyPixels(const TBitmap& src, TBitmap& dst, Source source)
{
    const auto from = rowsOf(src);
    const auto to = rowsOf(dst);
    const std::int32_t w = dst.Width(), h = dst.Height();
    auto each = [&](auto copy) {
        for (std::int32_t y = 0; y < h; ++y) {
            std::uint8_t* row = to[static_cast<std::size_t>(y)];
            for (std::int32_t x = 0; x < w; ++x) {
                const auto [sx, sy] = source(x, y);
                copy(row, x, from[static_cast<std::size_t>(sy)], sx);
            }
        }
    };
    switch (src.BitsPerPixel()) {
    case 1:
        each([](std::uint8_t* d, std::int32_t x, const std::uint8_t* s, std::int32_t sx) {
            const int bit = (s[sx >> 3] >> (7 - (sx & 7))) & 1;
            const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
            d[x >> 3] = static_cast<std::uint8_t>(bit ? d[x >> 3] | mask : d[x >> 3] & ~mask);
        });
        break;
    case 4:
        each([](std::uint8_t* d, std::int32_t x, const std::uint8_t* s, std::int32_t sx) {
            const int v = sx & 1 ? s[sx >> 1] & 0x0F : s[sx >> 1] >> 4;
            d[x >> 1] = static_cast<std::uint8_t>(x & 1 ? (d[x >> 1] & 0xF0) | v : (d[x >> 1] & 0x0F) | (v << 4));
        });
        break;
    case 8: each([](std::uint8_t* d, std::int32_t x, const std::uint8_t* s, std::int32_t sx) { d[x] = s[sx]; }); break;
    case 16:
        each([](std::uint8_t* d, std::int32_t x, const std::uint8_t* s, std::int32_t sx) { std::memcpy(d + 2 * x, s + 2 * sx, 2); });
        break;
    case 24:
        each([](std::uint8_t* d, std::int32_t x, const std::uint8_t* s, std::int32_t sx) { std::memcpy(d + 3 * x, s + 3 * sx, 3); });
        break;
    default:
        each([](std::uint8_t* d, std::int32_t x, const std::uint8_t* s, std::int32_t sx) { std::memcpy(d + 4 * x, s + 4 * sx, 4); });
        break;
    }
}

struct Point {
    std::int32_t x, y;
};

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
        auto d = std::make_unique<TBitmap>();
        d->SetPixelFormat(s->PixelFormat());
        if (angle == 180) d->SetSize(ws, hs);
        else d->SetSize(hs, ws);
        d->SetPalette(s->Palette());
        switch (angle) {
        case 90: copyPixels(*s, *d, [hs](std::int32_t x, std::int32_t y) { return Point{y, hs - 1 - x}; }); break;
        case 180: copyPixels(*s, *d, [ws, hs](std::int32_t x, std::int32_t y) { return Point{ws - 1 - x, hs - 1 - y}; }); break;
        default: copyPixels(*s, *d, [ws](std::int32_t x, std::int32_t y) { return Point{ws - 1 - y, x}; }); break;
        }
        if (angle != 180) {
            SetWidth(hc);
            SetHeight(wc);
        }
        Picture.SetGraphic(std::move(d));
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
    copyPixels(*s, *d, [ws](std::int32_t x, std::int32_t y) { return Point{ws - 1 - x, y}; });
    Picture.SetGraphic(std::move(d));
}

} // namespace tessmaru
