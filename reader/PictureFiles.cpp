// SPDX-License-Identifier: MIT
// Picture files in gray for the reader: PNG through the platform's decoder, BMP and
// the Netpbm formats by hand (JPEG is JpegFile.cpp's).
#include <cstring>
#include <string>

#include "Bitmap.h"
#include "Errors.h"
#include "ImageFile.h"
#include "ReaderParts.h"
#include "SymbolReader.h"

namespace tessmaru {
namespace {

// Integer luma whose weights add up to 1000; the 500 rounds to nearest. White gives (255000 + 500)
// / 1000 = 255, pure red (76245 + 500) / 1000 = 76.
std::uint8_t gray(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// The decoders write into the white picture this returns, row after row without padding, so pixel
// (x, y) stands at y * width + x.
TGrayPicture blankPicture(std::uint64_t width, std::uint64_t height, const char* kind)
{
    if (width == 0 || height == 0 || width * height > mostPixels)
        throw Exception(std::string("a ") + kind + " of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is empty or too large to read");
    TGrayPicture p;
    p.Width = static_cast<std::int32_t>(width);
    p.Height = static_cast<std::int32_t>(height);
    p.Pixels.assign(width * height, 255);
    return p;
}

// Little-endian value of the given number of bytes, built from the last byte down: 36 00 00 00
// gives 0x36 = 54. It checks no bounds, so the caller must know that the bytes exist.
std::uint32_t little(const TBytes& f, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f[at + static_cast<std::size_t>(i)];
    return v;
}

TGrayPicture decodeBmp(const TBytes& f)
{
    // The 14 byte file header and a 40 byte information header; every field read below lies within
    // them.
    if (f.size() < 54) damaged("BMP");
    const std::uint32_t offset = little(f, 10, 4), header = little(f, 14, 4);
    const auto width = static_cast<std::int32_t>(little(f, 18, 4));
    const auto rawHeight = static_cast<std::int32_t>(little(f, 22, 4));
    const std::uint32_t bits = little(f, 28, 2), compression = little(f, 30, 4);
    // INT32_MIN is refused because its negation below would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || (compression != 0 && compression != 3)) damaged("BMP");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) damaged("BMP");
    // A negative height marks rows stored from the top down; otherwise the bottom row comes first.
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    TGrayPicture p = blankPicture(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), "BMP");
    // Rows are padded to whole groups of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 groups, 16 bytes.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    // The offset is tested first, since f.size() - offset would wrap around for an offset past the
    // end. The pixel loops rely on this test and check nothing themselves.
    if (offset > f.size() || rowBytes * static_cast<std::uint64_t>(height) > f.size() - offset) damaged("BMP");
    std::uint8_t palette[256];
    const std::size_t paletteAt = 14 + header;
    for (std::uint32_t i = 0; i < 256 && bits <= 8; ++i) {
        const std::size_t at = paletteAt + 4 * i;
        // Entries are 4 bytes apart, in the order blue, green, red. One that would run into the
        // pixel data counts as black, so any index a pixel holds finds a value.
        palette[i] = at + 3 <= offset ? gray(f[at + 2], f[at + 1], f[at]) : 0;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = f.data() + offset + rowBytes * static_cast<std::uint64_t>(topDown ? y : height - 1 - y);
        std::uint8_t* out = p.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            switch (bits) {
            // The leftmost pixel sits in the highest bit, and for 4 bits a pixel in the upper half
            // of the byte.
            case 1: out[x] = palette[row[x / 8] >> (7 - x % 8) & 1]; break;
            case 4: out[x] = palette[row[x / 2] >> (x % 2 ? 0 : 4) & 15]; break;
            case 8: out[x] = palette[row[x]]; break;
            default: {
                // 3 or 4 bytes a pixel, blue first; a fourth byte is passed over.
                const std::uint8_t* px = row + static_cast<std::size_t>(x) * (bits / 8);
                out[x] = gray(px[2], px[1], px[0]);
            }
            }
        }
    }
    return p;
}

// The Netpbm formats: P1 and P4 (bitmaps), P2 and P5 (gray), P3 and P6 (colour).
class Netpbm {
public:
    // Keeps a reference only, so the bytes must outlive the object. decode() expects them to start
    // with P and a digit from 1 to 6, which DecodeRasterFile has tested.
    explicit Netpbm(const TBytes& f) : f_(f) {}

    TGrayPicture decode()
    {
        const char kind = static_cast<char>(f_[1]);
        at_ = 2;
        const std::uint64_t width = number(), height = number();
        const bool bitmap = kind == '1' || kind == '4';
        // Bitmaps have no largest value in their header; asking for one would eat the first
        // pixels.
        const std::uint64_t most = bitmap ? 1 : number();
        if (most == 0 || most > 65535) damaged("Netpbm");
        TGrayPicture p = blankPicture(width, height, "Netpbm picture");
        const bool plain = kind <= '3';
        // Exactly one byte is passed and not skip() called: a first sample of 32 or 35 would be
        // taken for a space or a comment.
        if (!plain) ++at_; // the one white space after the header
        const int channels = kind == '3' || kind == '6' ? 3 : 1;
        for (std::uint64_t y = 0; y < height; ++y) {
            std::uint8_t* out = p.Pixels.data() + y * width;
            if (kind == '4') {
                // Each packed row starts on a new byte: 10 pixels take (10 + 7) / 8 = 2 bytes.
                const std::uint64_t rowBytes = (width + 7) / 8;
                if (at_ + rowBytes > f_.size()) damaged("PBM");
                // In a bitmap 1 is black, the reverse of the gray formats, hence 0 for a set bit.
                for (std::uint64_t x = 0; x < width; ++x) out[x] = f_[at_ + x / 8] >> (7 - x % 8) & 1 ? 0 : 255;
                at_ += rowBytes;
                continue;
            }
            for (std::uint64_t x = 0; x < width; ++x) {
                std::uint64_t v[3] = {0, 0, 0};
                // Samples are then scaled from 0..most to 0..255: 7 of 15 becomes 7 * 255 / 15 =
                // 119.
                for (int c = 0; c < channels; ++c) v[c] = plain ? (kind == '1' ? bit() : number()) : sample(most);
                if (bitmap) out[x] = v[0] ? 0 : 255;
                else if (channels == 1) out[x] = static_cast<std::uint8_t>(v[0] * 255 / most);
                else
                    out[x] = gray(static_cast<std::uint8_t>(v[0] * 255 / most), static_cast<std::uint8_t>(v[1] * 255 / most),
                                  static_cast<std::uint8_t>(v[2] * 255 / most));
            }
        }
        return p;
    }

private:
    // Passes white space and comments from # to the end of the line. strchr also matches the
    // closing zero of its list, so a zero byte has to be excluded by hand.
    void skip()
    {
        while (at_ < f_.size()) {
            if (f_[at_] == '#') {
                while (at_ < f_.size() && f_[at_] != '\n') ++at_;
            } else if (std::strchr(" \t\r\n", f_[at_]) && f_[at_] != 0) {
                ++at_;
            } else {
                return;
            }
        }
    }
    std::uint64_t number()
    {
        skip();
        std::uint64_t v = 0;
        const std::size_t start = at_;
        // No more digits are taken once v reaches 2^40, which keeps v within 64 bits.
        while (at_ < f_.size() && f_[at_] >= '0' && f_[at_] <= '9' && v < (std::uint64_t{1} << 40))
            v = v * 10 + (f_[at_++] - '0');
        if (at_ == start) damaged("Netpbm");
        return v;
    }
    // Takes a single digit, because plain bitmaps may write pixels without spaces: 101 is three
    // pixels here, but one value to number().
    std::uint64_t bit()
    {
        skip();
        if (at_ >= f_.size() || (f_[at_] != '0' && f_[at_] != '1')) damaged("PBM");
        return f_[at_++] - '0';
    }
    std::uint64_t sample(std::uint64_t most)
    {
        const std::size_t size = most > 255 ? 2 : 1;
        if (at_ + size > f_.size()) damaged("Netpbm");
        std::uint64_t v = f_[at_];
        // Two byte samples have the high byte first: 01 02 is 258.
        if (size == 2) v = v << 8 | f_[at_ + 1];
        at_ += size;
        return v;
    }

    const TBytes& f_;
    // The next byte to read. It may stand past the end, so each reading step compares it with the
    // size first.
    std::size_t at_ = 0;
};

} // namespace

// The format is told by the first bytes, never by a file name, and each length is tested before
// the bytes are looked at.
TGrayPicture DecodeRasterFile(const TBytes& f)
{
    if (f.size() >= 8 && std::memcmp(f.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return GrayPictureOf(DecodePng(f.data(), f.size()));
    if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M') return decodeBmp(f);
    if (f.size() >= 2 && f[0] == 'P' && f[1] >= '1' && f[1] <= '6') return Netpbm(f).decode();
    throw Exception("not a picture this reader knows (PNG, BMP, PBM, PGM, PPM or JPEG)");
}

bool IsJpegFile(const TBytes& f) { return f.size() >= 3 && f[0] == 0xFF && f[1] == 0xD8 && f[2] == 0xFF; }

} // namespace tessmaru
