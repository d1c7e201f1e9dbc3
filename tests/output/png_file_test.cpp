// SPDX-License-Identifier: MIT
// PNG files of painted symbols, whichever compression wrote them (the structure or
// zlib): decoded by libpng and their IDAT inflated by zlib, the pixels equal to the
// picture's, and the symbols read back by zxing-cpp and zbar; a table of versions,
// scales, turns and colours, a transparent background among them.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageFile.h"
#include "QRCode.h"
#include "SymbolReaders.h"

using namespace tessmaru;
using namespace tessmaru::oracle;

namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG stores its integers with the high byte first. Each shifted byte is widened to 32 unsigned
// bits beforehand, so a first byte of 0x80 or more does not run into the sign of an int. The
// caller sees to it that four bytes are there.
std::uint32_t be32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Every chunk's CRC checked; the IDAT data joined.
Bytes idatOf(const Bytes& png)
{
    Bytes data;
    // The walk starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, n
    // data bytes and a 4-byte CRC, so fewer than 12 bytes left cannot hold another one.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t n = be32(png, at);
        // The CRC covers type and data but not the length. For the header chunk at 8 with n = 13
        // it runs over bytes 12 to 28 and is stored at 29; the next chunk starts at 33.
        EXPECT_EQ(crc32(0, png.data() + at + 4, n + 4), be32(png, at + 8 + n)) << "chunk at " << at;
        // A zlib stream may be split over several IDAT chunks, and only their data joined in file
        // order can be inflated.
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                        png.begin() + static_cast<std::ptrdiff_t>(at) + 8) == "IDAT")
            data.insert(data.end(), png.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
        at += 12 + n;
    }
    return data;
}

// The pixels are four bytes each with no padding between rows. A failed read at the start leaves
// both sizes 0, which the test's size checks then catch.
struct Decoded {
    int width = 0, height = 0;
    Bytes bgra;
};

Decoded decode(const Bytes& png)
{
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Decoded d;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        ADD_FAILURE() << "libpng: " << image.message;
        return d;
    }
    // The format is chosen after the header is read and before the buffer is sized, because
    // PNG_IMAGE_SIZE depends on it. BGRA also keeps the alpha channel, which the transparent cases
    // look at.
    image.format = PNG_FORMAT_BGRA;
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    d.bgra.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which is how the test indexes bgra.
    if (!png_image_finish_read(&image, nullptr, d.bgra.data(), 0, nullptr)) ADD_FAILURE() << "libpng: " << image.message;
    png_image_free(&image);
    return d;
}

std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

} // namespace

TEST(PngFile, EveryScaleTurnAndColourDecodesToThePicture)
{
    std::string lower;
    // 2953 bytes is the most a version 40 symbol holds in byte mode, at the lowest error
    // correction level; lower-case letters need byte mode.
    for (int i = 0; i < 2953; ++i) lower += static_cast<char>('a' + i % 26);
    struct Symbol {
        int version, level;
        std::string data;
    };
    const Symbol symbols[] = {{40, 0, lower}, {2, 1, "https://example.com/qr/42x"}, {10, 3, std::string(100, 'a')}};
    struct Colours {
        TColor fg, bg;
        bool transparent;
    };
    // The third entry differs from the first only in the transparent flag, so the background's
    // alpha is the one thing that should change.
    const Colours colours[] = {{clBlack, clWhite, false},
                               {RGB(0x1F, 0x3A, 0x93), RGB(0xF5, 0xE6, 0xC8), false},
                               {clBlack, clWhite, true}};
    // Version 40 runs at four scales and the others at six, so the table makes 48 + 72 + 72 = 192
    // pictures.
    for (const Symbol& s : symbols)
        for (int scale : {1, 2, 3, 5, 8, 10})
            for (int angle : {0, 90, 180, 270})
                for (const Colours& c : colours) {
                    // Version 40, the largest pictures, at the scales either
                    // compression takes.
                    if (s.version == 40 && (scale == 2 || scale == 5)) continue;
                    SCOPED_TRACE("version " + std::to_string(s.version) + " scale " + std::to_string(scale) + " angle " +
                                 std::to_string(angle) +
                                 (c.transparent     ? " transparent"
                                  : c.fg == clBlack ? ""
                                                    : " colours"));
                    // A new component for each entry keeps settings from one case out of the next.
                    TQRCode q;
                    q.SetSymbolEnabled(false);
                    q.SetMatch(true);
                    q.SetVersion(s.version);
                    q.SetEclevel(s.level);
                    q.SetPxmag(scale);
                    q.SetAngle(angle);
                    q.SetSymbolColor(c.fg);
                    q.SetBackColor(c.bg);
                    q.SetCode(s.data);
                    q.SetSymbolEnabled(true);
                    ASSERT_TRUE(q.SymbolDisped());
                    const TBitmap& b = q.Picture.Bitmap();
                    const Bytes png = PngBytes(b, c.transparent ? std::optional<TColor>(c.bg) : std::nullopt);

                    // zlib's inflate checks the stream and its Adler-32 on its own.
                    const Bytes idat = idatOf(png);
                    // Byte 24 is the bit depth in the header chunk: 8 of signature, 8 of length
                    // and type, 8 of width and height come before it. The formula counts one
                    // sample per pixel. Version 2 at scale 1 is 33 pixels wide, so at depth 1 a
                    // row takes (33 + 7) / 8 = 5 bytes.
                    const std::size_t rowBytes = (static_cast<std::size_t>(b.Width()) * png[24] + 7) / 8;
                    // Every row has a filter byte in front. The one byte to spare at the end lets
                    // a stream that is too long by a byte show up in rawSize; a longer one makes
                    // uncompress fail.
                    Bytes raw((rowBytes + 1) * static_cast<std::size_t>(b.Height()) + 1);
                    // uncompress reads the capacity from rawSize and writes the inflated length
                    // back to it.
                    uLongf rawSize = static_cast<uLongf>(raw.size());
                    ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
                    EXPECT_EQ(rawSize, raw.size() - 1);

                    const Decoded d = decode(png);
                    // The sizes must agree before the loop, or b.Pixel could be asked for a pixel
                    // outside the picture.
                    ASSERT_EQ(d.width, b.Width());
                    ASSERT_EQ(d.height, b.Height());
                    for (int y = 0; y < d.height; ++y)
                        for (int x = 0; x < d.width; ++x) {
                            const std::uint8_t* p = d.bgra.data() + (static_cast<std::size_t>(y) * d.width + x) * 4;
                            const TColor want = b.Pixel(x, y);
                            const bool clear = c.transparent && want == c.bg;
                            ASSERT_EQ(p[3], clear ? 0 : 255) << x << "," << y;
                            // The colour stored behind a fully transparent pixel is left open;
                            // only its alpha is checked.
                            if (!clear) {
                                ASSERT_EQ(RGB(p[2], p[1], p[0]), want) << x << "," << y;
                            }
                        }

                    // The readers at the scales they read (zbar none at 1, zxing-cpp no
                    // version 40 below 3); the largest pictures at one turn.
                    if (scale == 1 || (s.version == 40 && (scale < 3 || (scale > 5 && angle != 0)))) continue;
                    Bytes opaque = d.bgra;
                    // The gray image has no alpha, so clear pixels are made white first; otherwise
                    // the colour hidden behind them would decide what the readers see as
                    // background.
                    for (std::size_t i = 0; i < opaque.size(); i += 4)
                        if (opaque[i + 3] == 0) opaque[i] = opaque[i + 1] = opaque[i + 2] = 255;
                    const GrayImage gray = GrayFromBgra(opaque.data(), d.width, d.height);
                    const auto z = ReadWithZXing(gray);
                    // Exactly one symbol must be found before its bytes are compared with the
                    // whole text.
                    ASSERT_EQ(z.size(), 1u);
                    EXPECT_EQ(text(z[0].bytes), s.data);
                    const auto zb = ReadWithZBar(gray);
                    ASSERT_EQ(zb.size(), 1u);
                    EXPECT_EQ(text(zb[0]), s.data);
                }
}
