// SPDX-License-Identifier: MIT
#include "BitmapImage.h"

#include <cstring>

#include "Bitmap.h"

namespace tessmaru {
namespace {

// Format_RGB32 keeps a pixel as the 32-bit value 0xffRRGGBB, which lies in memory
// (little-endian) as B, G, R, 0xff: our 32-bit rows, with the unused byte set.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit rows are copied as they lie in memory");

void copyRows32(const TBitmap& bitmap, QImage& image)
{
    const auto rowBytes = static_cast<std::size_t>(bitmap.Width()) * 4;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::memcpy(row, bitmap.ScanLine(y), rowBytes);
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) row[x] |= 0xff000000u;
    }
}

// Indexed and 15/16/24-bit rows, through the colour of each pixel.
void copyPixels(const TBitmap& bitmap, QImage& image)
{
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.Pixel(x, y);
            row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
}

} // namespace

QImage ImageFromBitmap(const TBitmap& bitmap)
{
    if (bitmap.Empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (bitmap.BitsPerPixel() == 32) copyRows32(bitmap, image);
    else copyPixels(bitmap, image);
    return image;
}

TBitmap BitmapFromImage(const QImage& image)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf32bit);
    if (image.isNull()) return bitmap;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    bitmap.SetSize(rgb.width(), rgb.height());
    const auto rowBytes = static_cast<std::size_t>(rgb.width()) * 4;
    for (int y = 0; y < rgb.height(); ++y) std::memcpy(bitmap.ScanLine(y), rgb.constScanLine(y), rowBytes);
    return bitmap;
}

} // namespace tessmaru
