// SPDX-License-Identifier: MIT
// The tool's pictures in gray for the reader: bitmaps of every pixel format, and
// metafiles drawn at their own scale.
#include <cstring>

#include "Bitmap.h"
#include "Metafile.h"
#include "SymbolReader.h"

namespace tessmaru {
namespace {

// Turns bitmaps and metafiles into 8-bit gray pictures, one byte a pixel in rows without padding.
// One-bit bitmaps with two palette colours take a fast way through a table, and other bitmaps are
// converted to 32 bits and read pixel by pixel. A metafile is first painted on a white bitmap,
// which then goes through the bitmap overload.
std::uint8_t luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // The weights add up to 1000 and 500 rounds to nearest, so white stays 255 and pure green
    // gives 150.
    return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// A picture of width x height pixels, to be filled.
TGrayPicture sized(std::int32_t width, std::int32_t height)
{
    TGrayPicture g;
    g.Width = width;
    g.Height = height;
    // Widened before multiplying, so that the product does not overflow 32 bits.
    g.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return g;
}

} // namespace

TGrayPicture GrayPictureOf(const TBitmap& bitmap, std::optional<std::uint32_t> background)
{
    if (bitmap.PixelFormat() == pf1bit && bitmap.Palette().size() >= 2) {
        // A symbol's own picture: the two colours straight from the packed rows.
        auto shade = [&](TColor c) {
            return background && c == *background ? std::uint8_t{255} : luminance(GetRValue(c), GetGValue(c), GetBValue(c));
        };
        const std::uint8_t shades[2] = {shade(bitmap.Palette()[0]), shade(bitmap.Palette()[1])};
        std::uint8_t eights[256][8];
        // The highest bit is the leftmost pixel: 0x80 gives shades[1] once, then shades[0] seven
        // times.
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) eights[b][i] = shades[b >> (7 - i) & 1];
        TGrayPicture g = sized(bitmap.Width(), bitmap.Height());
        for (std::int32_t y = 0; y < g.Height; ++y) {
            const std::uint8_t* row = bitmap.ScanLine(y);
            std::uint8_t* out = g.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.Width);
            std::int32_t x = 0;
            // Eight pixels a byte of the row, through the table of the 256 bytes.
            for (; x + 8 <= g.Width; x += 8) std::memcpy(out + x, eights[row[x >> 3]], 8);
            // The rest of a width that is no multiple of 8: of 21 pixels, 16 come from the table
            // and 5 from the third byte.
            for (; x < g.Width; ++x) out[x] = shades[row[x >> 3] >> (7 - (x & 7)) & 1];
        }
        return g;
    }
    // The conversion works on a copy, leaving the caller's bitmap in its own format.
    TBitmap copy = bitmap;
    if (copy.PixelFormat() != pf32bit) copy.SetPixelFormat(pf32bit);
    TGrayPicture g = sized(copy.Width(), copy.Height());
    for (std::int32_t y = 0; y < g.Height; ++y) {
        const std::uint8_t* row = copy.ScanLine(y);
        std::uint8_t* out = g.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.Width);
        for (std::int32_t x = 0; x < g.Width; ++x) {
            // Bytes lie blue, green, red; the fourth is ignored.
            const std::uint8_t b = row[4 * x], gr = row[4 * x + 1], r = row[4 * x + 2];
            out[x] = background && RGB(r, gr, b) == *background ? 255 : luminance(r, gr, b);
        }
    }
    return g;
}

TGrayPicture GrayPictureOf(const TMetafile& metafile)
{
    TBitmap bitmap(metafile.Width(), metafile.Height(), pf32bit);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush = {clWhite, bsSolid};
    canvas.FillRect({0, 0, bitmap.Width(), bitmap.Height()});
    // Painted in record order, so that later records cover earlier ones.
    for (const TMetafileRecord& record : metafile.Records()) {
        if (const auto* fill = std::get_if<TFillRecord>(&record)) {
            canvas.Brush = {fill->Color, bsSolid};
            canvas.FillRect(fill->Rect);
        } else if (const auto* text = std::get_if<TTextRecord>(&record)) {
            canvas.Font = text->Font;
            // A text without a box gets a clear brush and leaves the fills under it visible.
            canvas.Brush = {text->Box.value_or(clWhite), text->Box ? bsSolid : bsClear};
            canvas.TextOut(text->X, text->Y, text->Text);
        }
    }
    return GrayPictureOf(bitmap);
}

} // namespace tessmaru
