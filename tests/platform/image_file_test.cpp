// SPDX-License-Identifier: MIT
// PNG and BMP files of bitmaps, read back by gdk-pixbuf (an independent
// decoder), their headers read byte by byte, and the failures of writing.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Errors.h"
#include "FileIO.h"
#include "ImageFile.h"

namespace tessmaru {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory of its own, so it can compare the whole folder content with an
// exact list, which also exposes a leftover temporary file, and names such as symbol.png can recur
// between tests.
class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "tessmaru-raster-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer; dir_
        // is set once the directory exists.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir_ = t;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    // The directory iterator's order is unspecified, so callers compare the result with empty or
    // one-entry lists; a longer list would need sorting first.
    std::vector<std::string> folderContent() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
};

// The picture as gdk-pixbuf decodes the file: one colour a pixel.
struct Decoded {
    std::int32_t width = 0, height = 0;
    std::vector<TColor> pixels;
    // Rows lie one after another: with width 37, pixel (1, 2) is index 75. Nothing checks the
    // range, so expectDecodedAs compares the sizes before it calls this.
    TColor at(std::int32_t x, std::int32_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Decoded decodeWithPixbuf(const std::string& path)
{
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!pixbuf) {
        // The message is copied before g_error_free releases the text it points to.
        const std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("gdk-pixbuf cannot read " + path + ": " + message);
    }
    Decoded d{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // Rows start stride bytes apart, which can be more than width * channels because of
            // padding. Stepping by channels skips an alpha byte where there is one, so alpha is
            // ignored here.
            const guchar* p = data + y * stride + x * channels;
            d.pixels.push_back(RGB(p[0], p[1], p[2]));
        }
    g_object_unref(pixbuf);
    return d;
}

void expectDecodedAs(const Decoded& d, const TBitmap& b)
{
    // The sizes must agree before the loop runs, or at() could read past the decoded pixels. An
    // ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_EQ(d.width, b.Width());
    ASSERT_EQ(d.height, b.Height());
    for (std::int32_t y = 0; y < b.Height(); ++y)
        for (std::int32_t x = 0; x < b.Width(); ++x) ASSERT_EQ(d.at(x, y), b.Pixel(x, y)) << "pixel " << x << "," << y;
}

const char* nameOf(TPixelFormat f)
{
    constexpr const char* names[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                                     "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
    // The enumerator's value is the index, so the names must stand in the order of TPixelFormat's
    // values.
    return names[f];
}

constexpr std::uint32_t seed = 20261221;

// Random stored values over the whole bitmap (fixed seed): every palette index,
// every 15/16-bit value, colours far beyond 256.
TBitmap noise(TPixelFormat format, std::int32_t w, std::int32_t h, std::uint32_t s = seed)
{
    // The standard fixes the sequence of mt19937, so one seed gives the same picture on every
    // platform.
    std::mt19937 random(s);
    TBitmap b(w, h, format);
    const std::size_t entries = b.Palette().size();
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const auto r = static_cast<std::uint32_t>(random());
            // The remainder keeps an index inside the palette: with 16 entries, 35 becomes 3.
            // Other formats get a colour that may be rounded when stored, so the tests compare
            // with what Pixel returns afterwards, not with r.
            if (IsIndexed(format)) b.SetRawPixel(x, y, r % static_cast<std::uint32_t>(entries));
            else b.SetPixel(x, y, r & 0xFFFFFF);
        }
    return b;
}

// A two-colour picture like a symbol: random modules of 3 x 3 pixels.
TBitmap modules(TColor dark, TColor light)
{
    std::mt19937 random(seed);
    TBitmap b(33, 27, pf32bit);
    TCanvas& canvas = b.Canvas();
    canvas.Brush.Color = light;
    // The right and bottom edges are exclusive, so this covers all 33 x 27 pixels, and the modules
    // at x = 30 and y = 24 end exactly at the border.
    canvas.FillRect({0, 0, 33, 27});
    canvas.Brush.Color = dark;
    for (std::int32_t y = 0; y < 27; y += 3)
        for (std::int32_t x = 0; x < 33; x += 3)
            if (random() & 1) canvas.FillRect({x, y, x + 3, y + 3});
    return b;
}

std::uint32_t le32(const std::vector<std::uint8_t>& v, std::size_t at)
{
    // The top byte is widened before its shift, because a byte of 128 or more moved up by 24 bits
    // does not fit a signed int. Bytes 36 00 00 00 (hex) give 54. The caller must know that four
    // bytes are there.
    return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (std::uint32_t{v[at + 3]} << 24);
}
std::uint32_t le16(const std::vector<std::uint8_t>& v, std::size_t at) { return v[at] | (v[at + 1] << 8u); }
std::uint32_t be32(const std::vector<std::uint8_t>& v, std::size_t at)
{
    // PNG stores its numbers with the high byte first: 00 00 00 28 (hex) is 40.
    return (std::uint32_t{v[at]} << 24) | (v[at + 1] << 16) | (v[at + 2] << 8) | v[at + 3];
}

// ---- PNG

TEST_F(ImageFileTest, PngHoldsTheColoursOfEveryFormat)
{
    std::printf("seed %u\n", seed);
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice, pfCustom}) {
        SCOPED_TRACE(nameOf(f));
        // A width of 37 leaves a part-filled byte at the end of packed rows: at 1 bit a pixel,
        // four full bytes and 5 bits of a fifth.
        const TBitmap b = noise(f, 37, 23);
        const std::string path = file(std::string(nameOf(f)) + ".png");
        SavePng(b, path);
        expectDecodedAs(decodeWithPixbuf(path), b);

        // ReadPng returns pf32bit whatever format was saved, so the original is converted before
        // whole bitmaps are compared. The gdk-pixbuf check above is still needed: an error that
        // writer and reader share would cancel out here.
        TBitmap expected = b;
        expected.SetPixelFormat(pf32bit);
        const TBitmap read = ReadPng(path);
        EXPECT_EQ(read.PixelFormat(), pf32bit);
        EXPECT_EQ(read, expected);
    }
}

struct DepthCase {
    std::size_t colours;
    int bitDepth;
    int colourType; // 3 palette, 2 RGB
};

TEST_F(ImageFileTest, PngTakesThePaletteDepthItsColoursNeed)
{
    // The cases lie on the limits and just past them: 4 colours fit 2 bits and 5 need 4, while 256
    // still fit a palette and 257 fall back to RGB with 8 bits a channel.
    const DepthCase cases[] = {{2, 1, 3}, {3, 2, 3}, {4, 2, 3}, {5, 4, 3}, {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}};
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.colours) + " colours");
        TBitmap b(40, 10, pf24bit);
        // 400 pixels are enough for each of up to 257 colours to occur. Red holds the low byte of
        // the colour's number and blue the high one, so number 256 (red 0, blue 1) stays distinct
        // from number 0.
        for (std::int32_t i = 0; i < 400; ++i)
            b.SetPixel(i % 40, i / 40, RGB(static_cast<std::uint8_t>(i % c.colours), 0x40, static_cast<std::uint8_t>((i % c.colours) >> 8)));
        const std::vector<std::uint8_t> png = PngBytes(b);
        // The signature takes 8 bytes, then IHDR has length, type, 13 data bytes and checksum: 33
        // in all. Width is therefore at 16, height at 20, bit depth at 24 and colour type at 25.
        ASSERT_GT(png.size(), 33u);
        ASSERT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        EXPECT_EQ(be32(png, 16), 40u);
        EXPECT_EQ(be32(png, 20), 10u);
        EXPECT_EQ(png[24], c.bitDepth);
        EXPECT_EQ(png[25], c.colourType);
        EXPECT_EQ(DecodePng(png.data(), png.size()), [&] {
            TBitmap e = b;
            e.SetPixelFormat(pf32bit);
            return e;
        }());
    }
}

TEST_F(ImageFileTest, ASymbolInAnyTwoColoursIsAOneBitPng)
{
    // The second pair is neither black nor white, so a one-bit greyscale file could not hold it;
    // the colours have to come from a palette.
    for (auto [dark, light] : {std::pair{clBlack, clWhite}, std::pair{RGB(0, 0, 128), RGB(255, 255, 0)}}) {
        const TBitmap b = modules(dark, light);
        const std::string path = file("symbol.png");
        SavePng(b, path);
        const std::vector<std::uint8_t> png = ReadWholeFile(path);
        EXPECT_EQ(png[24], 1);
        EXPECT_EQ(png[25], 3);
        expectDecodedAs(decodeWithPixbuf(path), b);
    }
}

TEST_F(ImageFileTest, ReadPngComposesTransparencyOntoWhite)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 1);
    guchar* p = gdk_pixbuf_get_pixels(pixbuf);
    const guchar pixels[12] = {255, 0, 0, 255, /**/ 0, 0, 255, 0, /**/ 0, 0, 0, 128};
    // One copy is enough because the picture has a single row, so no row padding comes between its
    // 3 pixels of 4 bytes.
    std::memcpy(p, pixels, sizeof pixels);
    const std::string path = file("alpha.png");
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);

    const TBitmap b = ReadPng(path);
    ASSERT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(0, 0), RGB(255, 0, 0));
    // With alpha 0 the stored blue must leave no trace.
    EXPECT_EQ(b.Pixel(1, 0), clWhite);
    // Alpha 128 of 255 lets 127/255 of white's light past the black, about 0.498. Encoded as sRGB
    // that is about 0.734, or 187 of 255; the tolerance of 2 leaves room for rounding.
    const TColor half = b.Pixel(2, 0);
    // Composed in linear light: half of white's light is 187 in sRGB, not 128.
    EXPECT_NEAR(GetRValue(half), 187, 2);
    EXPECT_EQ(GetRValue(half), GetGValue(half));
    // The fourth byte of the first pixel is 0 although its alpha in the file was 255: alpha is not
    // carried into the bitmap.
    EXPECT_EQ(b.ScanLine(0)[3], 0);
}

// ---- BMP

struct BmpCase {
    TPixelFormat format;
    // extraHeader counts the bytes of the three 4-byte colour masks, present when compression is
    // 3; they stand between the 40-byte info header and the rows.
    std::uint32_t bitCount, compression, paletteEntries, extraHeader;
};

TEST_F(ImageFileTest, BmpHeadersDescribeTheRowsAsStored)
{
    // A 16-bit BMP without masks is read as 5-5-5, so pf15bit needs none, while pf16bit has to
    // state its 5-6-5 layout.
    const BmpCase cases[] = {
        {pf1bit, 1, 0, 2, 0},    {pf4bit, 4, 0, 16, 0},   {pf8bit, 8, 0, 256, 0},  {pf15bit, 16, 0, 0, 0},
        {pf16bit, 16, 3, 0, 12}, {pf24bit, 24, 0, 0, 0},  {pf32bit, 32, 0, 0, 0},  {pfDevice, 32, 0, 0, 0},
        {pfCustom, 24, 0, 0, 0},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(nameOf(c.format));
        // BMP rows are padded to a multiple of 4 bytes, and 13 pixels make that visible: at 24
        // bits they take 39 bytes, stored as 40.
        const TBitmap b = noise(c.format, 13, 5);
        const std::string path = file(std::string(nameOf(c.format)) + ".bmp");
        SaveBmp(b, path);
        const std::vector<std::uint8_t> bmp = ReadWholeFile(path);
        TBitmap stored = b;
        // pfCustom is written as 24-bit rows, so the expected bytes come from a converted copy.
        if (c.format == pfCustom) stored.SetPixelFormat(pf24bit);
        const auto rowBytes = static_cast<std::uint32_t>(stored.RowBytes());
        // The file header of 14 bytes and the info header of 40 make 54. With 256 palette entries
        // of 4 bytes the rows start at 1078, with the masks at 66.
        const std::uint32_t offset = 54 + 4 * c.paletteEntries + c.extraHeader;

        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(le32(bmp, 2), bmp.size());
        EXPECT_EQ(le32(bmp, 10), offset);
        EXPECT_EQ(le32(bmp, 14), 40u);
        EXPECT_EQ(le32(bmp, 18), 13u);
        EXPECT_EQ(le32(bmp, 22), 5u); // positive: bottom-up
        EXPECT_EQ(le16(bmp, 26), 1u);
        EXPECT_EQ(le16(bmp, 28), c.bitCount);
        EXPECT_EQ(le32(bmp, 30), c.compression);
        EXPECT_EQ(le32(bmp, 34), rowBytes * 5);
        EXPECT_EQ(le32(bmp, 38), 3780u);
        EXPECT_EQ(le32(bmp, 46), c.paletteEntries);
        ASSERT_EQ(bmp.size(), offset + rowBytes * 5);
        for (std::uint32_t i = 0; i < c.paletteEntries; ++i) {
            const TColor e = b.Palette()[i];
            // An entry is stored as blue, green, red and a zero byte. RGB(1, 2, 3) is thus the
            // bytes 3 2 1 0, read as 0x010203.
            ASSERT_EQ(le32(bmp, 54 + 4 * i), (GetRValue(e) << 16u) | (GetGValue(e) << 8u) | GetBValue(e)) << "entry " << i;
        }
        if (c.compression == 3) {
            EXPECT_EQ(le32(bmp, 54), 0xF800u);
            EXPECT_EQ(le32(bmp, 58), 0x07E0u);
            EXPECT_EQ(le32(bmp, 62), 0x001Fu);
        }
        for (std::int32_t y = 0; y < 5; ++y) {
            const std::uint8_t* row = stored.ScanLine(4 - y);
            EXPECT_TRUE(std::equal(row, row + rowBytes, bmp.begin() + offset + y * rowBytes)) << "file row " << y;
        }
        expectDecodedAs(decodeWithPixbuf(path), b);
    }
}

// ---- failures

TEST_F(ImageFileTest, WritingIntoAMissingFolderRaisesAFileErrorAndLeavesNothing)
{
    const TBitmap b = modules(clBlack, clWhite);
    const std::string path = file("missing/symbol");
    for (auto save : {&SavePng, &SaveBmp}) {
        try {
            save(b, path);
            // Without this a save that raised nothing would pass unnoticed, since the checks on
            // the message stand in the handler.
            ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
            EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(std::strerror(ENOENT)), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(folderContent().empty());
    }
}

TEST_F(ImageFileTest, AFailedRenameLeavesNoTemporaryFileAndTheTargetAsItWas)
{
    const std::string path = file("taken");
    // A file cannot be renamed over a directory, so a directory of that name makes both saves fail
    // at the target.
    fs::create_directory(path);
    const TBitmap b = modules(clBlack, clWhite);
    EXPECT_THROW(SavePng(b, path), EFileError);
    EXPECT_THROW(SaveBmp(b, path), EFileError);
    EXPECT_EQ(folderContent(), std::vector<std::string>{"taken"});
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(ImageFileTest, AnExistingFileIsReplacedWhole)
{
    const std::string path = file("symbol.png");
    // The first picture differs in size and colours, so a decode equal to the second proves that
    // the second save took its place.
    SavePng(noise(pf24bit, 64, 64), path);
    const TBitmap small = modules(clBlack, clWhite);
    SavePng(small, path);
    expectDecodedAs(decodeWithPixbuf(path), small);
    EXPECT_EQ(folderContent(), std::vector<std::string>{"symbol.png"});
}

TEST_F(ImageFileTest, EmptyBitmapsAreRefused)
{
    const TBitmap empty;
    EXPECT_THROW(PngBytes(empty), Exception);
    EXPECT_THROW(SaveBmp(empty, file("empty.bmp")), Exception);
    // The refusal has to come before a file is created, or an empty one would be left here.
    EXPECT_TRUE(folderContent().empty());
}

TEST_F(ImageFileTest, UnreadablePngFilesRaiseFileErrorsNamingThem)
{
    // One path cannot be opened and the other opens but holds no PNG; both must end in the same
    // error type with the path in its message.
    const std::string missing = file("none.png"), garbage = file("garbage.png");
    const std::string text = "not a picture";
    WriteWholeFile(garbage, text.data(), text.size());
    for (const std::string& path : {missing, garbage}) {
        try {
            ReadPng(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const EFileError& e) {
            EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
        }
    }
    // DecodePng gets bytes and no path, so the general Exception is all that is asked of it.
    EXPECT_THROW(DecodePng(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), Exception);
}

} // namespace
} // namespace tessmaru
