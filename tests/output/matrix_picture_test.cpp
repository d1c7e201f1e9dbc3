// SPDX-License-Identifier: MIT
// Pictures of any module matrix (MatrixPicture.h): the component's own pictures
// made again from its matrix, rectangles at large scales and any margin, pixel for
// pixel, and symbols read back by both readers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Errors.h"
#include "ImageFile.h"
#include "MatrixPicture.h"
#include "QRCode.h"
#include "SymbolReaders.h"

using namespace tessmaru;

namespace {

// The component's symbol of text at pxmag, as its bitmap painter makes it.
void paintSymbol(TQRCode& q, const std::string& text, std::int32_t pxmag)
{
    // The setters run while the symbol is disabled and enabling it comes last, so SymbolDisped is
    // asked about a symbol made with the whole set of properties.
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetOneBitPicture(true);
    q.SetPxmag(pxmag);
    q.SetEclevel(1);
    q.SetVersion(3);
    q.SetCode(text);
    q.SetSymbolEnabled(true);
    // A failing ASSERT_TRUE returns from this helper alone, and the calling test goes on with
    // whatever q then holds.
    ASSERT_TRUE(q.SymbolDisped());
}

// Copies the modules row by row, one byte each, with the row length as stride. Only the dark flag
// is carried over, which is enough for a picture.
std::vector<std::uint8_t> flagsOf(const TQRCode& q)
{
    // A QR symbol of version v has 17 + 4v modules a side, so version 3 gives 29.
    const std::int32_t n = 17 + 4 * q.Version();
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(n * n));
    for (std::int32_t r = 0; r < n; ++r)
        for (std::int32_t c = 0; c < n; ++c) flags[r * n + c] = q.ModuleDark(r, c) ? TQREncoder::flagDark : 0;
    return flags;
}

// Rows are stepped by RowBytes, padding included, starting from the top row, and the pixels are
// taken as BGRA.
oracle::GrayImage grayOf(const std::vector<std::uint8_t>& png)
{
    const TBitmap b = DecodePng(png.data(), png.size());
    return oracle::GrayFromBgra(b.ScanLine(0), b.Width(), b.Height(), b.RowBytes());
}

TEST(MatrixPicture, TheComponentsPictureMadeAgainFromItsMatrix)
{
    for (const std::int32_t p : {1, 3, 8, 10}) {
        SCOPED_TRACE("pxmag " + std::to_string(p));
        TQRCode q;
        paintSymbol(q, "https://example.org/matrix", p);
        const std::vector<std::uint8_t> flags = flagsOf(q);
        const std::int32_t n = 17 + 4 * q.Version();
        const TModuleMatrix m{flags.data(), n, n, n};
        // The 4 is the margin in modules on each side. Version 3 thus spans 29 + 2 * 4 = 37
        // modules, 370 pixels at pxmag 10, and equal files need equal sizes as well as equal
        // pixels.
        EXPECT_EQ(PngBytes(MatrixBitmap(m, {p, 4, clBlack, clWhite})), PngBytes(q.Picture.Bitmap()));
        EXPECT_EQ(MatrixPictureBytes(m, {p, 4, clBlack, clWhite}, "PBM"), PbmBytes(q.Picture.Bitmap()));
    }
}

// A rectangle with every row and column different, at scales beyond the
// component's and margins from none up: each pixel is its module's.
TEST(MatrixPicture, RectanglesAtAnyScaleAndMargin)
{
    // The fixed seed gives the same rectangle on every run, so a failure can be repeated.
    std::mt19937 rng(0x5CA1E0);
    constexpr std::int32_t w = 43, h = 11;
    std::vector<std::uint8_t> flags(w * h);
    // Dark and light modules carry other flags too, so the picture has to depend on the dark bit
    // alone.
    for (auto& f : flags) f = rng() % 2 ? TQREncoder::flagDark | TQREncoder::flagReserved : TQREncoder::flagData;
    // The order is data, stride, width, height; here the rows follow each other without a gap.
    const TModuleMatrix m{flags.data(), w, w, h};
    struct Case {
        std::int32_t scale, margin;
    };
    for (const auto [scale, margin] :
         {Case{1, 0}, Case{1, 4}, Case{1, 13}, Case{11, 1}, Case{11, 13}, Case{37, 4}, Case{100, 0}, Case{100, 1}}) {
        SCOPED_TRACE("scale " + std::to_string(scale) + ", margin " + std::to_string(margin));
        const TColor dark = RGB(10, 20, 30), light = RGB(240, 230, 220);
        const TBitmap b = MatrixBitmap(m, {scale, margin, dark, light});
        ASSERT_EQ(b.Width(), (w + 2 * margin) * scale);
        ASSERT_EQ(b.Height(), (h + 2 * margin) * scale);
        // Mismatches are counted and checked once per case, as a bad painter could otherwise
        // report millions: scale 100 with margin 1 has 4500 x 1300 pixels.
        int wrong = 0;
        for (std::int32_t y = 0; y < b.Height(); ++y)
            for (std::int32_t x = 0; x < b.Width(); ++x) {
                // The margin comes off after the division. At scale 11 and margin 1, x = 10 gives
                // column -1, x = 11 column 0, x = 483 column 42, the last, and x = 484 column 43,
                // which is margin again.
                const std::int32_t r = y / scale - margin, c = x / scale - margin;
                const bool inside = r >= 0 && r < h && c >= 0 && c < w;
                // inside is tested first, so Dark is not asked about a module beyond the matrix.
                wrong += b.Pixel(x, y) != (inside && m.Dark(r, c) ? dark : light);
            }
        EXPECT_EQ(wrong, 0);
        const TMetafile mf = MatrixMetafile(m, {scale, margin, dark, light});
        EXPECT_EQ(mf.Width(), b.Width());
        EXPECT_EQ(mf.Height(), b.Height());
    }
}

TEST(MatrixPicture, LargeScalesReadBack)
{
    TQRCode q;
    // Only the matrix is taken from this symbol, so its own scale does not matter; the 40 is
    // applied by MatrixPictureBytes.
    paintSymbol(q, "READ ME AT SCALE 40", 1);
    const std::vector<std::uint8_t> flags = flagsOf(q);
    const std::int32_t n = 17 + 4 * q.Version();
    const TModuleMatrix m{flags.data(), n, n, n};
    for (const std::int32_t margin : {1, 4}) {
        // At version 3 the margins give pictures of 31 * 40 = 1240 and 37 * 40 = 1480 pixels a
        // side. The narrow one has less than the four quiet modules the QR standard asks for.
        const oracle::GrayImage image = grayOf(MatrixPictureBytes(m, {40, margin, clBlack, clWhite}, "png"));
        const auto zx = oracle::ReadWithZXing(image);
        ASSERT_EQ(zx.size(), 1u) << "margin " << margin;
        EXPECT_EQ(std::string(zx[0].bytes.begin(), zx[0].bytes.end()), "READ ME AT SCALE 40");
        const auto zb = oracle::ReadWithZBar(image);
        ASSERT_EQ(zb.size(), 1u) << "margin " << margin;
        EXPECT_EQ(std::string(zb[0].begin(), zb[0].end()), "READ ME AT SCALE 40");
    }
}

TEST(MatrixPicture, OutOfRangeIsRefused)
{
    // 400 bytes cover each accepted matrix below; the largest, 192 by 2, takes 384.
    std::vector<std::uint8_t> flags(200 * 2);
    const TMatrixStyle style;
    // 193 columns is one more than the 192 accepted at the end of this test.
    EXPECT_THROW(MatrixBitmap({flags.data(), 200, 193, 2}, style), Exception);
    EXPECT_THROW(MatrixBitmap({flags.data(), 10, 20, 2}, style), Exception); // stride shorter than a row
    EXPECT_THROW(MatrixBitmap({flags.data(), 21, 21, 0}, style), Exception);
    // Scales 101 and 0 lie just outside the range 1 to 100 that the rectangle test draws.
    EXPECT_THROW(MatrixBitmap({flags.data(), 21, 21, 2}, {101, 4}), Exception);
    EXPECT_THROW(MatrixBitmap({flags.data(), 21, 21, 2}, {0, 4}), Exception);
    EXPECT_THROW(MatrixBitmap({flags.data(), 21, 21, 2}, {8, -1}), Exception);
    EXPECT_THROW(MatrixBitmap({flags.data(), 21, 21, 2}, {8, 101}), Exception);
    EXPECT_THROW(MatrixPictureBytes({flags.data(), 21, 21, 2}, style, "gif"), Exception);
    for (const char* type : {"svg", "eps", "pdf"})
        EXPECT_FALSE(MatrixPictureBytes({flags.data(), 21, 21, 2}, style, type).empty());
    EXPECT_NO_THROW(MatrixBitmap({flags.data(), 192, 192, 2}, {1, 0}));
}

} // namespace
