// SPDX-License-Identifier: MIT
// The raster bitmap: packing at every depth, row padding, resizing, format
// conversion, palettes, equality, filled rectangles, and the picture's bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Bitmap.h"
#include "Errors.h"
#include "Metafile.h"
#include "Picture.h"

namespace tessmaru {
namespace {

// The padding is part of the result, so a write that strays past the last pixel shows in a
// comparison.
std::vector<std::uint8_t> rowBytes(const TBitmap& b, std::int32_t y)
{
    return {b.ScanLine(y), b.ScanLine(y) + b.RowBytes()};
}

// A new bitmap is white, which would hide stray bits that are set; this clears pixels and padding
// alike so that only later writes are nonzero.
void zero(TBitmap& b)
{
    for (std::int32_t y = 0; y < b.Height(); ++y) std::memset(b.ScanLine(y), 0, static_cast<std::size_t>(b.RowBytes()));
}

const char* nameOf(TPixelFormat f)
{
    // The format's value is the index, so the names have to stay in the order of the enumeration.
    constexpr const char* names[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                                     "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
    return names[f];
}

constexpr TPixelFormat allFormats[] = {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom};

// ---- packing and padding

struct RawCase {
    // raw is the value as stored, before any palette or channel conversion, and x is the pixel of
    // row 0 that receives it.
    TPixelFormat format;
    std::int32_t width, x;
    std::uint32_t raw;
    std::vector<std::uint8_t> row; // the whole row 0, padding included
};

TEST(BitmapPacking, OneStoredValueLandsInItsBitsAndNowhereElse)
{
    // The leftmost pixel takes the highest bits of a byte: at 1 bit, x = 9 is the second bit of
    // byte 1, 0x40, and at 4 bits an even x takes the high half. Wider values are stored low byte
    // first, so 0x112233 at x = 1 of 24 bits fills bytes 3 to 5 with 33 22 11.
    const RawCase cases[] = {
        {pf1bit, 10, 0, 1, {0x80, 0, 0, 0}},
        {pf1bit, 10, 7, 1, {0x01, 0, 0, 0}},
        {pf1bit, 10, 9, 1, {0x00, 0x40, 0, 0}},
        {pf4bit, 3, 0, 0xA, {0xA0, 0, 0, 0}},
        {pf4bit, 3, 1, 0x5, {0x05, 0, 0, 0}},
        {pf4bit, 3, 2, 0xF, {0x00, 0xF0, 0, 0}},
        {pf8bit, 5, 4, 0x7E, {0, 0, 0, 0, 0x7E, 0, 0, 0}},
        {pf15bit, 3, 1, 0x7C00, {0, 0, 0x00, 0x7C, 0, 0, 0, 0}},
        {pf16bit, 1, 0, 0xF800, {0x00, 0xF8, 0, 0}},
        {pf24bit, 2, 1, 0x112233, {0, 0, 0, 0x33, 0x22, 0x11, 0, 0}},
        {pf32bit, 2, 1, 0x00112233, {0, 0, 0, 0, 0x33, 0x22, 0x11, 0}},
        {pfCustom, 1, 0, 0x00030201, {0x01, 0x02, 0x03, 0}},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.format)) + " x=" + std::to_string(c.x));
        TBitmap b(c.width, 2, c.format);
        zero(b);
        b.SetRawPixel(c.x, 0, c.raw);
        EXPECT_EQ(rowBytes(b, 0), c.row);
        EXPECT_EQ(b.RawPixel(c.x, 0), c.raw);
        // The row below must stay zero as well, which catches a write that runs over the end of
        // row 0.
        EXPECT_EQ(rowBytes(b, 1), std::vector<std::uint8_t>(c.row.size(), 0));
    }
}

struct ColorCase {
    TPixelFormat format;
    TColor color;
    std::vector<std::uint8_t> bytes; // of pixel 0
};

TEST(BitmapPacking, ColoursAreStoredInTheDibByteOrder)
{
    // 15 bits are split 5-5-5 and 16 bits 5-6-5 with red on top: full red is 31 << 10 = 0x7C00 or
    // 31 << 11 = 0xF800, low byte first in memory. pfCustom is as wide as pf32bit but stores red
    // first.
    const ColorCase cases[] = {
        {pf24bit, RGB(1, 2, 3), {3, 2, 1}},
        {pf32bit, RGB(1, 2, 3), {3, 2, 1, 0}},
        {pfDevice, RGB(1, 2, 3), {3, 2, 1, 0}},
        {pfCustom, RGB(1, 2, 3), {1, 2, 3, 0}},
        {pf15bit, RGB(255, 0, 0), {0x00, 0x7C}},
        {pf15bit, RGB(0, 255, 0), {0xE0, 0x03}},
        {pf15bit, RGB(0, 0, 255), {0x1F, 0x00}},
        {pf16bit, RGB(255, 0, 0), {0x00, 0xF8}},
        {pf16bit, RGB(0, 255, 0), {0xE0, 0x07}},
        {pf16bit, RGB(0, 0, 255), {0x1F, 0x00}},
        {pf1bit, clWhite, {0x80}},
        {pf1bit, clBlack, {0x00}},
        {pf4bit, RGB(255, 0, 0), {0x90}}, // index 9 of the standard colours
        {pf8bit, RGB(0, 0, 51), {1}},     // the cube's second entry
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.format)) + " colour " + std::to_string(c.color));
        TBitmap b(1, 1, c.format);
        zero(b);
        b.SetPixel(0, 0, c.color);
        EXPECT_EQ(std::vector<std::uint8_t>(b.ScanLine(0), b.ScanLine(0) + c.bytes.size()), c.bytes);
        // The colours in the table are ones their format holds exactly, so they must come back
        // unchanged.
        EXPECT_EQ(b.Pixel(0, 0), c.color);
    }
}

TEST(BitmapPacking, FifteenAndSixteenBitsWidenChannelsByRepeatingTheirTopBits)
{
    // Five bits of 0x34 are 6, which widens to 6 * 8 + (6 >> 2) = 49 = 0x31. Green has six bits at
    // 16 bits per pixel: 13 widens to 13 * 4 + (13 >> 4) = 52 = 0x34, hence the one channel where
    // the two results differ.
    TBitmap b15(1, 1, pf15bit), b16(1, 1, pf16bit);
    b15.SetPixel(0, 0, RGB(0x12, 0x34, 0x56));
    b16.SetPixel(0, 0, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(b15.Pixel(0, 0), RGB(0x10, 0x31, 0x52));
    EXPECT_EQ(b16.Pixel(0, 0), RGB(0x10, 0x34, 0x52));
}

struct PaddingCase {
    TPixelFormat format;
    std::int32_t width;
    std::int32_t rowBytes;
};

TEST(BitmapPacking, RowsArePaddedToFourBytes)
{
    // The bits of a row are rounded up to whole groups of 32. Five pixels of 24 bits are 15 bytes
    // and take 16; 33 pixels of 1 bit need a second group and take 8.
    const PaddingCase cases[] = {
        {pf1bit, 1, 4},   {pf1bit, 32, 4},  {pf1bit, 33, 8},   {pf4bit, 8, 4},    {pf4bit, 9, 8},
        {pf8bit, 4, 4},   {pf8bit, 5, 8},   {pf15bit, 2, 4},   {pf16bit, 3, 8},   {pf24bit, 1, 4},
        {pf24bit, 4, 12}, {pf24bit, 5, 16}, {pf32bit, 3, 12},  {pfDevice, 1, 4},  {pfCustom, 2, 8},
    };
    for (const PaddingCase& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.format)) + " width " + std::to_string(c.width));
        const TBitmap b(c.width, 3, c.format);
        EXPECT_EQ(b.RowBytes(), c.rowBytes);
        // The positive distance also fixes the order of rows in memory: the top row comes first,
        // so code may start at ScanLine(0) and step forward by RowBytes.
        EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), c.rowBytes);
        EXPECT_EQ(b.ScanLine(2) - b.ScanLine(1), c.rowBytes);
    }
}

TEST(BitmapPacking, BitsPerPixelAreThoseOfTheHeader)
{
    // Indexed by the format's value, like the names above. pf15bit has 16 here, since its pixels
    // occupy two whole bytes.
    const int expected[] = {32, 1, 4, 8, 16, 16, 24, 32, 32};
    for (TPixelFormat f : allFormats) EXPECT_EQ(TBitmap(1, 1, f).BitsPerPixel(), expected[f]) << nameOf(f);
}

TEST(BitmapPacking, AccessOutsideTheBitmapIsARangeError)
{
    TBitmap b(4, 3, pf24bit);
    // The const reference selects the const overload of ScanLine, so both overloads have their
    // range check tested.
    const TBitmap& cb = b;
    EXPECT_THROW(b.ScanLine(3), ERangeError);
    EXPECT_THROW(cb.ScanLine(-1), ERangeError);
    EXPECT_THROW(b.Pixel(4, 0), ERangeError);
    EXPECT_THROW(b.SetPixel(0, -1, clBlack), ERangeError);
    // An empty bitmap has no rows, so even row 0 is out of range.
    EXPECT_THROW(TBitmap().ScanLine(0), ERangeError);
}

// ---- size

// A pattern of stored values that differs from pixel to pixel (within the depth).
std::uint32_t patternAt(const TBitmap& b, std::int32_t x, std::int32_t y)
{
    // At 32 bits only the low 24 are used, leaving the fourth byte zero. The arithmetic is done in
    // 64 bits to keep the products from overflowing. At 4 bits the pixels (0,0), (1,0) and (0,1)
    // get 3, 2 and 12; at 1 bit the pattern is a chessboard, since both factors are odd.
    const std::uint64_t mask = b.BitsPerPixel() == 32 ? 0xFFFFFF : (std::uint64_t{1} << b.BitsPerPixel()) - 1;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * 7919 + static_cast<std::uint64_t>(y) * 104729 + 3) & mask);
}

TEST(BitmapSize, ResizingKeepsTheTopLeftAndWhitensWhatIsNew)
{
    for (TPixelFormat f : allFormats) {
        SCOPED_TRACE(nameOf(f));
        TBitmap b(11, 3, f);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 11; ++x) b.SetRawPixel(x, y, patternAt(b, x, y));
        // White is compared as a stored value, so the same check serves palette indexes and direct
        // colours.
        const std::uint32_t white = b.RawOf(clWhite);

        // Growing the width can change the row length, at 24 bits from 36 to 52 bytes, so old rows
        // have to be moved one by one and not copied as a block.
        b.SetSize(17, 5);
        ASSERT_EQ(b.Width(), 17);
        ASSERT_EQ(b.Height(), 5);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 17; ++x)
                ASSERT_EQ(b.RawPixel(x, y), x < 11 && y < 3 ? patternAt(b, x, y) : white) << x << "," << y;
        EXPECT_EQ(b.Pixel(16, 4), clWhite);

        // Both dimensions now shrink below the original 11 by 3, so every pixel left must still
        // hold its pattern value.
        b.SetWidth(5);
        b.SetHeight(2);
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 5; ++x) ASSERT_EQ(b.RawPixel(x, y), patternAt(b, x, y)) << x << "," << y;
    }
}

TEST(BitmapSize, NegativeSizesAreEmptyAndHugeOnesRefused)
{
    TBitmap b(3, 3, pf32bit);
    // The negative width becomes 0 while the height of 2 is kept, so a bitmap can be Empty with a
    // height other than 0.
    b.SetSize(-4, 2);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    // At 32 bits this would take 40 billion bytes. The size is checked again after the exception,
    // because a refused resize must not leave a half-changed bitmap.
    EXPECT_THROW(b.SetSize(100000, 100000), Exception);
    EXPECT_EQ(b.Height(), 2); // left as it was
}

// ---- formats and palettes

TEST(BitmapFormat, ConversionKeepsEveryColourTheNewFormatHolds)
{
    // These five are among the 16 standard colours, so even the conversion to 4 bits loses
    // nothing.
    const TColor colours[] = {clBlack, clWhite, RGB(0xFF, 0, 0), RGB(0, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0)};
    for (TPixelFormat from : {pfDevice, pfCustom, pf32bit, pf24bit, pf4bit, pf8bit})
        for (TPixelFormat to : {pf24bit, pf32bit, pfDevice, pfCustom, pf4bit}) {
            // The 8-bit palette lacks some of the colours; its nearest entries are
            // not all among the 16 of 4 bits.
            if (from == pf8bit && to == pf4bit) continue;
            SCOPED_TRACE(std::string(nameOf(from)) + " to " + nameOf(to));
            TBitmap b(5, 2, from);
            for (std::int32_t x = 0; x < 5; ++x) b.SetPixel(x, 1, colours[x]);
            // The reference copy is taken after the pixels are set, so the comparison is with the
            // colours the source format really stored, such as the nearest entries of an 8-bit
            // palette.
            const TBitmap before = b;
            b.SetPixelFormat(to);
            EXPECT_EQ(b.PixelFormat(), to);
            EXPECT_TRUE(SameColors(b, before));
        }
}

TEST(BitmapFormat, DeviceAndCustomBecomeTwentyFourBits)
{
    // Both formats have 32 bits but opposite channel orders. Ending in the same bytes 3, 2, 1
    // means the conversion goes by colour and does not just drop the fourth byte.
    for (TPixelFormat f : {pfDevice, pfCustom}) {
        TBitmap b(3, 2, f);
        b.SetPixel(0, 0, RGB(1, 2, 3));
        b.SetPixel(2, 1, RGB(200, 100, 50));
        b.SetPixelFormat(pf24bit);
        EXPECT_EQ(b.BitsPerPixel(), 24);
        EXPECT_EQ(std::vector<std::uint8_t>(b.ScanLine(0), b.ScanLine(0) + 3), (std::vector<std::uint8_t>{3, 2, 1}));
        EXPECT_EQ(b.Pixel(2, 1), RGB(200, 100, 50));
    }
}

TEST(BitmapFormat, ToOneBitEachColourTakesTheNearerOfBlackAndWhite)
{
    TBitmap b(10, 1, pf32bit);
    // Yellow is nearer to white, with one channel off by 255 against two for black; blue is nearer
    // to black for the same reason.
    const TColor row[10] = {clBlack, clWhite, RGB(200, 200, 200), RGB(50, 50, 50), clWhite,
                            clWhite, clBlack, clBlack, RGB(255, 255, 0), RGB(0, 0, 255)};
    for (std::int32_t x = 0; x < 10; ++x) b.SetPixel(x, 0, row[x]);
    b.SetPixelFormat(pf1bit);
    EXPECT_EQ(b.Palette(), (std::vector<TColor>{clBlack, clWhite}));
    // 0 1 1 0 1 1 0 0 | 1 0
    EXPECT_EQ(b.ScanLine(0)[0], 0b01101100);
    // Only the top two bits belong to pixels 8 and 9; the other six are padding and are masked
    // out.
    EXPECT_EQ(b.ScanLine(0)[1] & 0xC0, 0b10000000);
}

TEST(BitmapFormat, AnIndexedPaletteThatFitsIsKept)
{
    TBitmap b(3, 1, pf1bit);
    b.SetPalette({RGB(0, 0, 128), RGB(255, 255, 0)});
    b.SetRawPixel(0, 0, 1);
    b.SetRawPixel(1, 0, 0);
    b.SetRawPixel(2, 0, 1);
    // The two colours fit the larger depth, so the palette and the stored indexes are carried over
    // as they are, with no matching against the default 8-bit palette.
    b.SetPixelFormat(pf8bit);
    EXPECT_EQ(b.Palette(), (std::vector<TColor>{RGB(0, 0, 128), RGB(255, 255, 0)}));
    EXPECT_EQ(b.RawPixel(0, 0), 1u);
    EXPECT_EQ(b.RawPixel(1, 0), 0u);
    EXPECT_EQ(b.RawPixel(2, 0), 1u);

    b.SetPixelFormat(pf4bit); // the 2 entries fit 4 bits as well
    EXPECT_EQ(b.Palette().size(), 2u);
    // When the old palette is too large for the new depth, the default palette of that depth takes
    // its place.
    TBitmap full(1, 1, pf8bit); // 256 entries do not
    full.SetPixelFormat(pf4bit);
    EXPECT_EQ(full.Palette(), DefaultPalette(pf4bit));
}

TEST(BitmapFormat, DefaultPalettesHaveTheirDepthsSizeAndEnds)
{
    struct Case {
        TPixelFormat format;
        // The 8-bit palette does not end in white: its 6 * 6 * 6 colour cube ends at index 215,
        // and 40 more entries follow, up to index 255.
        std::size_t size;
        TColor first, last;
    } cases[] = {{pf1bit, 2, clBlack, clWhite}, {pf4bit, 16, clBlack, clWhite}, {pf8bit, 256, clBlack, RGB(248, 248, 248)}};
    for (const Case& c : cases) {
        const std::vector<TColor> p = DefaultPalette(c.format);
        EXPECT_EQ(p.size(), c.size) << nameOf(c.format);
        EXPECT_EQ(p.front(), c.first);
        EXPECT_EQ(p.back(), c.last);
        EXPECT_EQ(TBitmap(1, 1, c.format).Palette(), p);
    }
    EXPECT_EQ(DefaultPalette(pf8bit)[215], clWhite); // the cube ends in white
    EXPECT_TRUE(DefaultPalette(pf24bit).empty());
}

TEST(BitmapFormat, PalettesMustFitTheDepth)
{
    // An indexed format takes from one entry up to as many as its depth can number, 2 or 16 here;
    // a format without a palette accepts only an empty one.
    TBitmap b1(1, 1, pf1bit), b4(1, 1, pf4bit), b24(1, 1, pf24bit);
    EXPECT_THROW(b1.SetPalette({clBlack, clWhite, clBlack}), Exception);
    EXPECT_THROW(b1.SetPalette({}), Exception);
    EXPECT_NO_THROW(b4.SetPalette(std::vector<TColor>(16, clBlack)));
    EXPECT_THROW(b4.SetPalette(std::vector<TColor>(17, clBlack)), Exception);
    EXPECT_THROW(b24.SetPalette({clBlack}), Exception);
    EXPECT_NO_THROW(b24.SetPalette({}));
    EXPECT_TRUE(b24.Palette().empty());
}

TEST(BitmapFormat, AnIndexBeyondThePaletteReadsAsBlack)
{
    TBitmap b(2, 1, pf4bit);
    // Four bits can store indexes up to 15 while this palette has only entries 0 and 1, so 9 is a
    // valid stored value with no colour behind it.
    b.SetPalette({clWhite, RGB(255, 0, 0)});
    b.SetRawPixel(0, 0, 1);
    b.SetRawPixel(1, 0, 9);
    EXPECT_EQ(b.Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(b.Pixel(1, 0), clBlack);
}

// ---- copies and comparison

TEST(BitmapCopy, PaddingBitsDoNotCountButPixelsPaletteAndFormatDo)
{
    // Ten pixels of 1 bit use byte 0 and the top two bits of byte 1; the rest of the four-byte row
    // is padding that equality must pass over.
    TBitmap a(10, 2, pf1bit);
    TBitmap b = a;
    b.ScanLine(1)[1] |= 0x3F; // bits of pixels 10..15: padding
    b.ScanLine(1)[3] = 0xAA;
    EXPECT_EQ(a, b);
    // The bitmap starts white, which is index 1, so storing 0 in the last real pixel is a
    // difference that counts, right beside the ignored bits.
    b.SetRawPixel(9, 1, 0);
    EXPECT_NE(a, b);

    TBitmap c = a;
    // The stored bits stay equal and only their meaning changes, yet the bitmaps must differ.
    c.SetPalette({clWhite, clBlack});
    EXPECT_NE(a, c);

    TBitmap device(2, 2, pfDevice), rgb32(2, 2, pf32bit);
    // Equality includes the format even where depth and colours agree; SameColors looks at the
    // colours alone.
    EXPECT_NE(device, rgb32);
    EXPECT_TRUE(SameColors(device, rgb32));
}

TEST(BitmapCopy, CopiesAreIndependentAndMovesTakeTheCanvasAlong)
{
    TBitmap a(4, 4, pf32bit);
    const std::unique_ptr<TGraphic> clone = a.Clone();
    // The reference points into the object clone owns, so clone has to live as long as copy is
    // used. The cast throws if the clone is not a bitmap.
    auto& copy = dynamic_cast<TBitmap&>(*clone);
    copy.SetPixel(1, 1, clBlack);
    EXPECT_EQ(a.Pixel(1, 1), clWhite);
    EXPECT_EQ(copy.Pixel(1, 1), clBlack);

    // The canvas is fetched before the move and must be the same object afterwards, keep its red
    // brush and paint the pixels of moved.
    TCanvas& canvas = a.Canvas();
    canvas.Brush.Color = RGB(255, 0, 0);
    TBitmap moved = std::move(a);
    EXPECT_EQ(&moved.Canvas(), &canvas);
    // Right and bottom are exclusive: the rectangle covers x = 0 and 1 of row 0 and leaves x = 2
    // white.
    moved.Canvas().FillRect({0, 0, 2, 1});
    EXPECT_EQ(moved.Pixel(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(moved.Pixel(2, 0), clWhite);
}

// ---- filled rectangles

TEST(BitmapCanvas, FillRectPaintsTheClippedRectangleWithoutItsRightAndBottomEdges)
{
    // The bitmap is 19 by 7. The rectangles include ones partly or wholly outside it, one of zero
    // width (5 to 5) and one with left beyond right (6 to 4); the last two kinds must paint
    // nothing, as no x satisfies both bounds.
    const TRect rects[] = {
        {2, 1, 9, 4},      {-5, -3, 3, 2},  {15, 5, 40, 40}, {-10, -10, 100, 100}, {20, 0, 30, 5},
        {0, 7, 5, 9},      {-8, -8, -1, -1}, {5, 5, 5, 6},    {6, 3, 4, 5},         {1, 0, 2, 7},
        {0, 3, 19, 4},     {7, 2, 16, 3},    {9, 0, 18, 7},   {3, 6, 12, 7},
    };
    const TColor ink = RGB(10, 20, 30);
    for (TPixelFormat f : allFormats)
        for (const TRect& r : rects) {
            SCOPED_TRACE(std::string(nameOf(f)) + " rect (" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" +
                         std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")");
            // Neighbours that differ from row to row show a fill that copies more
            // than the rectangle from one row to the next.
            TBitmap b(19, 7, f);
            for (std::int32_t y = 0; y < 7; ++y)
                for (std::int32_t x = 0; x < 19; ++x) b.SetRawPixel(x, y, patternAt(b, x, y));
            TCanvas& canvas = b.Canvas();
            canvas.Brush.Color = ink;
            canvas.FillRect(r);
            // The fill is compared as a stored value, since an indexed format can only hold the
            // entry chosen for the ink and not the ink itself.
            const std::uint32_t inside = b.RawOf(ink);
            for (std::int32_t y = 0; y < 7; ++y)
                for (std::int32_t x = 0; x < 19; ++x) {
                    const bool in = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                    ASSERT_EQ(b.RawPixel(x, y), in ? inside : patternAt(b, x, y)) << "pixel " << x << "," << y;
                }
        }
}

TEST(BitmapCanvas, AClearBrushFillsNothing)
{
    TBitmap b(8, 8, pf32bit);
    const TBitmap before = b;
    TCanvas& canvas = b.Canvas();
    // The brush is black on a white bitmap, so anything painted in spite of the clear style would
    // show.
    canvas.Brush = {clBlack, bsClear};
    canvas.FillRect({0, 0, 8, 8});
    EXPECT_EQ(b, before);
}

// ---- the picture and the control

TEST(PictureBitmap, BitmapMakesOrKeepsTheBitmapAndReplacesAMetafile)
{
    TPicture picture;
    EXPECT_EQ(picture.AsBitmap(), nullptr);
    // AsBitmap only looks and may return null, while Bitmap creates an empty pfDevice bitmap if
    // the picture holds none.
    TBitmap& made = picture.Bitmap();
    EXPECT_EQ(picture.Graphic(), &made);
    EXPECT_TRUE(made.Empty());
    EXPECT_EQ(made.PixelFormat(), pfDevice);
    made.SetSize(3, 2);
    // A second call must hand out the same object, so a reference obtained earlier stays usable
    // and sizes set through it are kept.
    EXPECT_EQ(&picture.Bitmap(), &made);
    EXPECT_EQ(picture.Bitmap().Width(), 3);

    // Asking for a metafile replaces the bitmap, so the reference made must not be used from here
    // on.
    picture.Metafile();
    EXPECT_EQ(picture.AsBitmap(), nullptr);
    EXPECT_TRUE(picture.Bitmap().Empty());
    EXPECT_NE(picture.AsBitmap(), nullptr);
    EXPECT_EQ(picture.AsMetafile(), nullptr);
}

TEST(PictureBitmap, TheControlsCanvasPaintsABitmapOfTheControlsSize)
{
    TImage image;
    image.SetWidth(30);
    image.SetHeight(20);
    // The control holds no bitmap yet, so Canvas makes one from the width and height set just
    // before.
    TCanvas& canvas = image.Canvas();
    ASSERT_NE(image.Picture.AsBitmap(), nullptr);
    EXPECT_EQ(image.Picture.AsBitmap()->Width(), 30);
    EXPECT_EQ(image.Picture.AsBitmap()->Height(), 20);
    canvas.Brush.Color = clBlack;
    canvas.FillRect({0, 0, 1, 1});
    EXPECT_EQ(image.Picture.AsBitmap()->Pixel(0, 0), clBlack);

    image.Picture.Bitmap().SetSize(4, 4); // a bitmap it holds keeps its own size
    EXPECT_EQ(&image.Canvas(), &canvas);
    EXPECT_EQ(image.Picture.AsBitmap()->Width(), 4);
}

} // namespace
} // namespace tessmaru
