// SPDX-License-Identifier: MIT
// The painted bitmap: pixel rules of one symbol, the turn and the mirror, the
// series driver's grid, numbering, dry run and failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Errors.h"
#include "Metafile.h"
#include "QRCode.h"
#include "SymbolReaders.h"

using namespace tessmaru;

namespace {

// Paints through TQRCode and reads the result back as pixels, recorded texts or decoded bytes,
// comparing them with positions worked out by hand from margin, module size and cell spacing. A
// test sets properties while symbol drawing is off, and switching it on makes the paint, so
// enabling comes last; setUp wraps that order for the plain cases. bitmapOf, expectModules and
// inkIn then inspect the live picture. The turn and mirror tests skip the painter: they load a
// small patterned bitmap, call the turn through Probe and compare raw pixel values.
struct Probe : TQRCode {
    using TQRCode::icount;
    using TQRCode::ReversePicture;
    using TQRCode::RotatePicture;
};

// Both colours differ from the black and white used elsewhere as symbol and background, so a pixel
// painted in the wrong one of these roles cannot pass.
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

// A component painting with Match on, version and level fixed.
void setUp(TQRCode& q, const std::string& code, std::int32_t pxmag = 1, std::int32_t version = 1)
{
    // While drawing is enabled a setter such as SetCode repaints at once, so it stays off until
    // all values are in. Callers with further settings switch it off themselves before making
    // them.
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetPxmag(pxmag);
    q.SetVersion(version);
    q.SetCode(code);
    q.SetSymbolEnabled(true);
}

// The picture must hold a bitmap, since the pointer is used unchecked. The reference is to the
// component's own picture, so a test that repaints and compares has to take a copy first.
const TBitmap& bitmapOf(TQRCode& q) { return *q.Picture.AsBitmap(); }

// Every module's pixels (all P x P of them) show IsDark in the symbol colour.
void expectModules(TQRCode& q, std::int32_t x0, std::int32_t y0, TColor dark, TColor light)
{
    // x0 and y0 are the pixel of module (0, 0), with the quiet zone already added by the caller.
    const TBitmap& b = bitmapOf(q);
    // A symbol has 17 + 4 * version modules a side: 21 for version 1, 177 for version 40.
    const std::int32_t n = 17 + 4 * q.Version(), p = q.Pxmag();
    for (std::int32_t r = 0; r < n; ++r)
        for (std::int32_t c = 0; c < n; ++c)
            for (std::int32_t k = 0; k < p * p; ++k) {
                // ModuleDark knows just the symbol made last, so in a series the origin passed in
                // must be that of the last cell.
                const TColor want = q.ModuleDark(r, c) ? dark : light;
                // k walks the module's square row by row: with p = 2, k = 3 gives the offset (1,
                // 1). A mismatch ends this helper at its first wrong pixel, but the calling test
                // goes on.
                ASSERT_EQ(b.Pixel(x0 + c * p + k % p, y0 + r * p + k / p), want) << "module " << r << "," << c;
            }
}

// The ink (pixels of neither background nor box colour) inside a rectangle.
int inkIn(const TBitmap& b, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t bo, TColor back)
{
    // Right and bottom edges are exclusive, and the rectangle is clipped to the bitmap, so a box
    // partly outside counts its visible part and one wholly outside counts 0.
    int ink = 0;
    for (std::int32_t y = std::max(t, 0); y < std::min(bo, b.Height()); ++y)
        for (std::int32_t x = std::max(l, 0); x < std::min(r, b.Width()); ++x) ink += b.Pixel(x, y) != back;
    return ink;
}

} // namespace

TEST(PaintBitmap, OneSymbolSizesQuietZoneAndModules)
{
    for (const std::int32_t p : {1, 2, 5}) {
        TQRCode q;
        q.SetSymbolColor(kBlue);
        setUp(q, "QUIET", p);
        ASSERT_TRUE(q.SymbolDisped());
        const TBitmap& b = bitmapOf(q);
        // 29 = 21 modules + 2 * 4 of quiet zone. The modules therefore occupy 4p up to, but not
        // including, 25p, and the rest of the bitmap must be white.
        EXPECT_EQ(b.Width(), 29 * p);
        EXPECT_EQ(b.Height(), 29 * p);
        EXPECT_EQ(q.Width(), 29 * p);
        EXPECT_EQ(b.PixelFormat(), pf32bit);
        for (std::int32_t y = 0; y < 29 * p; ++y)
            for (std::int32_t x = 0; x < 29 * p; ++x)
                if (x < 4 * p || y < 4 * p || x >= 25 * p || y >= 25 * p) {
                    ASSERT_EQ(b.Pixel(x, y), clWhite) << x << "," << y;
                }
        expectModules(q, 4 * p, 4 * p, kBlue, clWhite);
    }
}

// Other quiet zones, on a two-symbol grid with spaces: every cell's symbol moves
// by its margin, nothing else does.
TEST(PaintBitmap, MarginsOfTheCellsOfAGrid)
{
    for (const std::int32_t m : {0, 1, 9}) {
        SCOPED_TRACE("margin " + std::to_string(m));
        Probe q;
        q.SetSymbolEnabled(false);
        q.SetMatch(true);
        q.SetPxmag(2);
        q.SetVersion(1);
        q.SetMargin(m);
        q.SetMode(qrConnect);
        q.SetCount(2);
        q.SetSymbolSpaceLeft(3);
        q.SetSymbolSpaceUp(5);
        q.SetNumbering(nbrNone);
        q.SetCode("MARGINS");
        q.SetSymbolEnabled(true);
        ASSERT_TRUE(q.SymbolDisped());
        // Margin counts in modules and the cell spaces in pixels: m = 9 gives side = (21 + 18) * 2
        // = 78, so the bitmap is 2 * 81 = 162 wide and 78 + 5 = 83 high.
        const std::int32_t side = (21 + 2 * m) * 2;
        EXPECT_EQ(bitmapOf(q).Width(), 2 * (side + 3));
        EXPECT_EQ(bitmapOf(q).Height(), side + 5);
        // The symbol made last is the second, in the second cell.
        expectModules(q, side + 3 + 3 + 2 * m, 5 + 2 * m, clBlack, clWhite);
        // The pixel diagonally before the symbol belongs to the quiet zone only when there is one;
        // at margin 0 it would lie in the space around the cell.
        if (m > 0) {
            EXPECT_EQ(bitmapOf(q).Pixel(side + 6 + 2 * m - 1, 5 + 2 * m - 1), clWhite);
        }
    }
}

TEST(PaintBitmap, MatchWithAnOffset)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetSymbolLeft(10);
    q.SetSymbolTop(5);
    q.SetBackColor(kRed);
    setUp(q, "OFFSET", 2);
    const TBitmap& b = bitmapOf(q);
    // Under Match the bitmap grows by the offset: 29 modules * 2 pixels = 58, plus 10 on the left
    // and 5 on top. The strip so added takes BackColor.
    EXPECT_EQ(b.Width(), 58 + 10);
    EXPECT_EQ(b.Height(), 58 + 5);
    for (std::int32_t y = 0; y < b.Height(); ++y)
        for (std::int32_t x = 0; x < b.Width(); ++x)
            if (x < 10 || y < 5) {
                ASSERT_EQ(b.Pixel(x, y), kRed);
            }
    // The light modules are expected in BackColor too, and the symbol starts at the offset plus 4
    // * 2 = 8 pixels of quiet zone.
    expectModules(q, 10 + 8, 5 + 8, clBlack, kRed);
}

TEST(PaintBitmap, TransparentKeepsWhatWasThere)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetWidth(40);
    q.SetHeight(40);
    // The picture is filled with red by hand before drawing is enabled, so that red found
    // afterwards proves a pixel was left untouched; BackColor is blue to tell the two apart.
    TBitmap& before = q.Picture.Bitmap();
    before.SetPixelFormat(pf32bit);
    before.SetSize(40, 40);
    before.Canvas().Brush = {kRed, bsSolid};
    before.Canvas().FillRect({0, 0, 40, 40});
    q.SetTransparent(true);
    q.SetCommentDown("x");
    q.SetSymbolSpaceDown(20);
    q.SetBackColor(kBlue);
    q.SetCode("T");
    q.SetSymbolEnabled(true);
    ASSERT_TRUE(q.SymbolDisped());
    const TBitmap& b = bitmapOf(q);
    EXPECT_EQ(b.Width(), 40);
    // Light modules are expected in the old red, as a transparent symbol draws its dark modules
    // alone.
    expectModules(q, 4, 4, clBlack, kRed);
    EXPECT_EQ(b.Pixel(0, 0), kRed); // the quiet zone is not painted
    // The comment's box is filled with BackColor all the same: its top row lies
    // above the glyph of "x".
    TBitmap scratch(1, 1);
    const std::int32_t h = scratch.Canvas().TextHeight("x");
    // The cell ends at 29 + 20 = 49, below the 40 pixel bitmap, and the comment stands on that
    // edge. Its top row 49 - h can be read only if the text is more than 9 pixels high.
    ASSERT_LT(49 - h, 40);
    EXPECT_EQ(b.Pixel(0, 49 - h), kBlue);
}

TEST(PaintBitmap, CommentPlacement)
{
    // One explicit font serves both the component and the measuring canvas; with different fonts
    // the computed box would not match the drawn text.
    TFont font;
    font.Name = "DejaVu Sans";
    font.Height = -12;
    struct Case {
        const char* name;
        std::int32_t spaceUp, spaceDown;
        TLocation loc;
        std::string up, down;
    };
    const std::vector<Case> cases = {
        {"above, no space: outside the bitmap", 0, 0, locLeft, "Above", ""},
        {"below, room, right", 0, 30, locRight, "", "Hi"},
        {"below, centred", 0, 30, locCenter, "", "Mid"},
        {"wider than the cell, centred", 0, 30, locCenter, "", "A comment much wider than the symbol"},
        {"above with room", 30, 0, locLeft, "Top", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQRCode q;
        q.SetSymbolEnabled(false);
        q.SetComFont(&font);
        q.SetSymbolSpaceUp(c.spaceUp);
        q.SetSymbolSpaceDown(c.spaceDown);
        q.SetCommentUp(c.up);
        q.SetCommentDown(c.down);
        q.SetCommentUpLoc(c.loc);
        q.SetCommentDownLoc(c.loc);
        setUp(q, "C", 1);
        const TBitmap& b = bitmapOf(q);
        TBitmap scratch(1, 1);
        TCanvas& measure = scratch.Canvas();
        measure.Font = font;
        // Each case fills just one of the two comments, so the other's location setting has no
        // effect.
        const std::string& text = c.up.empty() ? c.down : c.up;
        const std::int32_t w = measure.TextWidth(text), h = measure.TextHeight(text);
        const std::int32_t cell = 29, all = inkIn(b, 0, 0, b.Width(), b.Height(), clWhite);
        // The symbol's own ink lies in 4..24 both ways, moved down by the space above. Subtracting
        // it from the whole leaves the text's ink, provided the two boxes do not overlap.
        const std::int32_t symbolInk = inkIn(b, 4, c.spaceUp + 4, 25, c.spaceUp + 25, clWhite);
        if (c.spaceUp == 0 && !c.up.empty()) {
            EXPECT_EQ(all, symbolInk) << "the text lies above the bitmap";
            continue;
        }
        // Centred text starts at half the free width. A text wider than the 29 pixel cell makes
        // that negative, for example w = 129 gives -50, and the start is then held at 0.
        std::int32_t o = c.loc == locCenter ? (cell - w) / 2 : c.loc == locRight ? cell - w : 0;
        if (o < 0) o = 0;
        // A lower comment stands on the cell's bottom but never starts above the symbol's lower
        // edge: with 30 pixels of space and h = 14 it starts at max(29, 45) = 45. An upper one
        // starts at row 0.
        const std::int32_t y = c.up.empty() ? std::max(c.spaceUp + cell, cell + c.spaceDown - h) : 0;
        // Text running past the right edge is clipped in the bitmap, and inkIn clips the box the
        // same way, so the two counts stay comparable.
        const std::int32_t textInk = inkIn(b, o, y, o + w, y + h, clWhite);
        EXPECT_GT(textInk, 0);
        EXPECT_EQ(all - symbolInk, textInk) << "ink outside the text's box";
        if (c.loc == locRight) {
            EXPECT_EQ(o + w, cell);
        }
        if (w > cell) {
            EXPECT_EQ(o, 0);
        }
        if (!c.down.empty()) {
            EXPECT_EQ(y + h, cell + c.spaceDown); // bottom edge on the cell's bottom
        }
    }
}

TEST(PaintBitmap, JapaneseCommentRendersGlyphs)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    TFont font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Height = -15;
    q.SetComFont(&font);
    // The space below gives the text rows 29 to 52, and the space to the right widens the bitmap
    // to 69 pixels, so both glyphs fit beside each other.
    q.SetSymbolSpaceDown(24);
    q.SetSymbolSpaceRight(40);
    q.SetCommentDown("\x93\xfa\x96\x7b"); // 日本 in code page 932
    setUp(q, "J", 1);
    const TBitmap& b = bitmapOf(q);
    // Two different glyphs: the left and right halves of the text differ.
    TBitmap scratch(1, 1);
    TCanvas& measure = scratch.Canvas();
    measure.Font = font;
    const std::int32_t w = measure.TextWidth("\x93\xfa\x96\x7b");
    EXPECT_GT(w, 20);
    // A font lacking these characters would typically draw the same placeholder box twice, which
    // passes an ink count but makes the two halves equal.
    std::vector<TColor> left, right;
    for (std::int32_t y = 29; y < b.Height(); ++y)
        for (std::int32_t x = 0; x < w / 2; ++x) {
            left.push_back(b.Pixel(x, y));
            right.push_back(b.Pixel(x + w / 2, y));
        }
    EXPECT_NE(left, right);
    EXPECT_GT(inkIn(b, 0, 29, w, b.Height(), clWhite), 30);
}

TEST(PaintBitmap, DryRunNeitherResizesNorDraws)
{
    Probe q;
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetSymbolDebug(true);
    q.SetCode("dry");
    int events = 0;
    // One counter serves both events, so each paint adds 2 when both fire once.
    q.OnPaintSymbol = q.OnPaintedSymbol = [&](TQRCode&, bool) { ++events; };
    q.SetSymbolEnabled(true);
    EXPECT_TRUE(q.SymbolDisped());
    // No width is set here, so 105 is what the component started with; a real paint under Match
    // would have made it a multiple of 29.
    EXPECT_EQ(q.Width(), 105);
    EXPECT_EQ(events, 2);
    // Too small a version: not painted, not cleared, both events.
    q.SetClearOption(true);
    // Drawing is still enabled, so this assignment alone starts the second run. Version 1 cannot
    // hold 100 lower case letters at any level.
    q.SetCode(std::string(100, 'x'));
    EXPECT_FALSE(q.SymbolDisped());
    EXPECT_NE(q.Picture.Graphic(), nullptr);
    EXPECT_EQ(events, 4);
}

// ---------------------------------------------------------------- turn and mirror

namespace {

// A bitmap of the given format whose pixel (x, y) holds value(x, y).
TBitmap patterned(TPixelFormat f, std::int32_t w, std::int32_t h, const std::function<std::uint32_t(int, int)>& value)
{
    // Raw values are written and read, not colours: in the palette formats they are indices, so no
    // colour lookup can hide a misplaced pixel.
    TBitmap b(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetRawPixel(x, y, value(x, y));
    return b;
}

std::vector<std::vector<std::uint32_t>> rowsOf(const TBitmap& b)
{
    std::vector<std::vector<std::uint32_t>> rows(b.Height());
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) rows[y].push_back(b.RawPixel(x, y));
    return rows;
}

} // namespace

TEST(Rotate, ThreeByTwoAtEveryTurnAndDepth)
{
    using Rows = std::vector<std::vector<std::uint32_t>>;
    // a b c / d e f as 1..6 (1-bit: alternate bits).
    for (const TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        // The factor repeats the number in each byte of the pixel, 3 becoming 0x030303 at 24 bits,
        // so a byte taken from a neighbouring pixel shows up. 4 and 8 bit pixels hold the number
        // itself.
        const std::uint32_t scale = f == pf4bit || f == pf8bit ? 1 : f == pf15bit || f == pf16bit ? 0x0101 : 0x010101;
        auto v = [&](int i) {
            return f == pf1bit ? static_cast<std::uint32_t>(i % 2) : static_cast<std::uint32_t>(i) * scale;
        };
        const Rows start = {{v(1), v(2), v(3)}, {v(4), v(5), v(6)}};
        struct Turn {
            std::int32_t angle;
            bool mirror;
            Rows rows;
        };
        // 90 is clockwise: the left column read upwards, d a, becomes the top row. 270 is the
        // opposite turn, and the mirror swaps left and right within each row.
        const std::vector<Turn> turns = {
            {90, false, {{v(4), v(1)}, {v(5), v(2)}, {v(6), v(3)}}},
            {180, false, {{v(6), v(5), v(4)}, {v(3), v(2), v(1)}}},
            {270, false, {{v(3), v(6)}, {v(2), v(5)}, {v(1), v(4)}}},
            {0, true, {{v(3), v(2), v(1)}, {v(6), v(5), v(4)}}},
        };
        for (const Turn& t : turns) {
            SCOPED_TRACE("format " + std::to_string(f) + " angle " + std::to_string(t.angle));
            Probe q;
            q.SetSymbolEnabled(false);
            // The component's size is chosen unrelated to the 3 x 2 bitmap, so the check below
            // sees that a quarter turn swaps the component's own width and height.
            q.SetWidth(100);
            q.SetHeight(40);
            q.SetReverse(t.mirror);
            const TBitmap source = patterned(f, 3, 2, [&](int x, int y) { return start[y][x]; });
            q.Picture.Assign(&source);
            q.RotatePicture(t.angle);
            const TBitmap& b = bitmapOf(q);
            EXPECT_EQ(rowsOf(b), t.rows);
            EXPECT_EQ(b.PixelFormat(), f);
            EXPECT_EQ(b.Palette(), source.Palette());
            const bool quarter = t.angle == 90 || t.angle == 270;
            EXPECT_EQ(q.Width(), quarter ? 40 : 100);
            EXPECT_EQ(q.Height(), quarter ? 100 : 40);
            if (t.mirror) {
                // Reverse is still on, so angle 0 means a mirror without a turn.
                q.RotatePicture(0); // a second mirror restores
                EXPECT_TRUE(bitmapOf(q) == source);
            } else {
                q.RotatePicture(360 - t.angle); // and the turn back gives the same bits
                EXPECT_TRUE(bitmapOf(q) == source);
            }
        }
    }
}

TEST(Rotate, PackedRowsAndLargerBitmaps)
{
    Probe q;
    q.SetSymbolEnabled(false);
    q.SetReverse(true);
    // A 1-bit row of 10 pixels takes 2 bytes; after a mirror pixel 0 holds pixel 9.
    TBitmap row = patterned(pf1bit, 10, 1, [](int x, int) { return x == 9 ? 1u : 0u; });
    // The 10 bits need 2 bytes, and rows are padded to a multiple of 4.
    EXPECT_EQ(row.RowBytes(), 4);
    q.Picture.Assign(&row);
    q.ReversePicture();
    // The leftmost pixel is the highest bit. Pixel 9 began as bit 0x40 of byte 1 and must end as
    // bit 0x80 of byte 0; moving whole bytes would not achieve that.
    EXPECT_EQ(bitmapOf(q).ScanLine(0)[0], 0x80);
    // Just the bits of pixels 8 and 9 are compared, the rest of the byte being padding.
    EXPECT_EQ(bitmapOf(q).ScanLine(0)[1] & 0xC0, 0);

    // Odd sizes at every depth: a turn and the turn back are the identity.
    q.SetReverse(false);
    for (const TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
        // Values are cut to what a pixel can hold; at 32 bits the low 24 are used.
        const std::uint32_t mask = f == pf1bit ? 1 : f == pf4bit ? 15 : f == pf8bit ? 255 : f == pf16bit ? 0xFFFF : 0xFFFFFF;
        const TBitmap source =
            patterned(f, 37, 13, [&](int x, int y) { return static_cast<std::uint32_t>(x * 7919 + y * 104729) & mask; });
        // 37 x 13 becomes 13 x 37 on a quarter turn, so rows end inside a byte at 1 and 4 bits and
        // the row length changes on the way there and back.
        for (const std::int32_t a : {90, 180, 270}) {
            q.Picture.Assign(&source);
            q.RotatePicture(a);
            q.RotatePicture(360 - a);
            EXPECT_TRUE(bitmapOf(q) == source) << "format " << f << " angle " << a;
        }
    }
}

TEST(Rotate, MetafilePicturesAreLeftAlone)
{
    Probe q;
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetSymbolPicture(picEMF);
    q.SetReverse(true);
    q.Picture.Metafile().SetWidth(30);
    q.SetWidth(100);
    q.SetHeight(40);
    q.RotatePicture(90);
    EXPECT_NE(q.Picture.AsMetafile(), nullptr);
    // A bitmap in the picture would have had the component's sides swapped to 40 x 100.
    EXPECT_EQ(q.Width(), 100);
}

// ---------------------------------------------------------------- the series driver

TEST(Driver, GridCellsRowByRow)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetColumn(3);
    q.SetNumbering(nbrNone);
    q.SetMode(qrPlus);
    q.SetCount(7);
    q.SetSymbolSpaceLeft(6);
    q.SetSymbolSpaceUp(3);
    setUp(q, "ABCDEFGHIJKLMN", 2);
    ASSERT_TRUE(q.SymbolDisped());
    const TBitmap& b = bitmapOf(q);
    // A cell is 64 x 61 pixels: 29 * 2 = 58 plus its spaces. Seven symbols in three columns need
    // three rows.
    const std::int32_t ws = 58 + 6, hs = 58 + 3;
    EXPECT_EQ(b.Width(), 3 * ws);
    EXPECT_EQ(b.Height(), 3 * hs);
    for (int k = 0; k < 7; ++k) {
        // The top left finder's corner module of symbol k, and the light module before it.
        const std::int32_t x = (k % 3) * ws + 6 + 8, y = (k / 3) * hs + 3 + 8;
        // A finder's corner is dark whatever the data or mask, so it marks every symbol's place,
        // though ModuleDark could answer for the last one only. Symbol 6 (k = 5) is in column 2,
        // row 1: x = 128 + 14 = 142, y = 61 + 11 = 72.
        EXPECT_EQ(b.Pixel(x, y), clBlack) << "symbol " << k + 1;
        EXPECT_EQ(b.Pixel(x - 1, y), clWhite) << "symbol " << k + 1;
    }
    // The eighth cell stays background.
    EXPECT_EQ(inkIn(b, 2 * ws, 2 * hs, 3 * ws, 3 * hs, clWhite), 0);
}

TEST(Driver, NumberingTexts)
{
    struct Case {
        TNumbering numbering;
        std::int32_t count;
        std::string up, down;
        std::vector<std::string> texts;
    };
    // Each symbol lists its upper text, then its lower one. In a series an empty comment becomes
    // the bare number except under nbrNone; a single symbol gets no number, and an empty text is
    // not recorded.
    const std::vector<Case> cases = {
        {nbrHead, 3, "ABC", "", {"1 ABC", "1", "2 ABC", "2", "3 ABC", "3"}},
        {nbrTail, 3, "ABC", "", {"ABC 1", "1", "ABC 2", "2", "ABC 3", "3"}},
        {nbrIfVoid, 2, "", "", {"1", "1", "2", "2"}},
        {nbrIfVoid, 2, "up", "", {"up", "1", "up", "2"}},
        {nbrHead, 1, "ABC", "", {"ABC"}},
        {nbrNone, 2, "x", "", {"x", "x"}},
    };
    for (const Case& c : cases) {
        TQRCode q;
        q.SetSymbolEnabled(false);
        q.SetMatch(true);
        q.SetSymbolPicture(picEMF); // the recording keeps the texts as drawn
        q.SetNumbering(c.numbering);
        q.SetMode(c.count > 1 ? qrConnect : qrSingle);
        q.SetCount(c.count);
        q.SetCommentUp(c.up);
        q.SetCommentDown(c.down);
        q.SetCode("123456");
        q.SetSymbolEnabled(true);
        ASSERT_TRUE(q.SymbolDisped());
        std::vector<std::string> texts;
        for (const auto& r : q.Picture.Metafile().Records())
            if (const auto* t = std::get_if<TTextRecord>(&r)) texts.push_back(t->Text);
        EXPECT_EQ(texts, c.texts) << "numbering " << c.numbering;
        // Numbers belong to the drawn text alone; the properties must still hold what the caller
        // set.
        EXPECT_EQ(q.CommentUp(), c.up);
        EXPECT_EQ(q.CommentDown(), c.down);
    }
}

TEST(Driver, QuarterTurnWithAnOffset)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetWidth(200);
    q.SetHeight(120);
    q.SetSymbolLeft(5);
    q.SetSymbolTop(7);
    q.SetAngle(90);
    q.SetPxmag(2);
    q.SetCode("TURN");
    q.SetSymbolEnabled(true);
    ASSERT_TRUE(q.SymbolDisped());
    const TBitmap& b = bitmapOf(q);
    EXPECT_EQ(b.Width(), 200); // turned back before painting, and turned again after
    EXPECT_EQ(b.Height(), 120);
    // The grid's box starts at (5, 7); its quiet zone is 8 pixels; a finder lies in
    // the top left corner of the turned symbol.
    EXPECT_EQ(b.Pixel(5 + 8, 7 + 8), clBlack);
    // These two pixels are the last of the quiet zone, left of and above the corner. With the
    // empty strips checked next they pin the symbol's position exactly.
    EXPECT_EQ(b.Pixel(5 + 7, 7 + 8), clWhite);
    EXPECT_EQ(b.Pixel(5 + 8, 7 + 7), clWhite);
    EXPECT_EQ(inkIn(b, 0, 0, 5 + 8, b.Height(), clWhite), 0);
    EXPECT_EQ(inkIn(b, 0, 0, b.Width(), 7 + 8, clWhite), 0);
    // A second paint turns the picture back first: the same picture again.
    const TBitmap first = b;
    // The copy is needed because b refers to the live picture, which this call repaints.
    q.RepaintSymbol();
    EXPECT_TRUE(bitmapOf(q) == first);
    // The symbol reads back.
    const auto gray = oracle::GrayFromBgra(first.ScanLine(0), first.Width(), first.Height(), first.RowBytes());
    // The pure option is not given, as the symbol sits off centre in a larger 200 x 120 picture.
    const auto found = oracle::ReadWithZXing(gray);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::string(found[0].bytes.begin(), found[0].bytes.end()), "TURN");
}

TEST(Driver, FailingSecondPiece)
{
    for (const bool clear : {false, true}) {
        Probe q;
        q.SetSymbolEnabled(false);
        q.SetMatch(true);
        q.SetClearOption(clear);
        q.SetEmode(0);
        q.SetMode(qrConnect);
        q.SetCount(3);
        // Nine characters over three symbols make 123, ABC and 789, and mode 0 takes digits only.
        q.SetCode("123ABC789"); // the second piece is no numeric data
        q.SetSymbolEnabled(true);
        EXPECT_FALSE(q.SymbolDisped());
        // The counter starts at 1 and stays on the piece that failed.
        EXPECT_EQ(q.icount, 2);
        if (clear) {
            // Clearing leaves no graphic at all, so the loop must move on before bitmapOf would
            // dereference a null pointer.
            EXPECT_EQ(q.Picture.Graphic(), nullptr);
            continue;
        }
        const TBitmap& b = bitmapOf(q);
        // The bitmap has the width of the whole series, 87 pixels, although only the first symbol
        // was drawn.
        EXPECT_EQ(b.Width(), 3 * 29);
        EXPECT_GT(inkIn(b, 0, 0, 29, 29, clWhite), 0);  // symbol 1 painted
        EXPECT_EQ(inkIn(b, 29, 0, 87, 29, clWhite), 0); // nothing after it
    }
}

TEST(Driver, APainterThatThrowsLeavesTheCallersSettings)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetVersion(40);
    q.SetPxmag(10);
    q.SetColumn(1);
    q.SetNumbering(nbrHead);
    q.SetCommentUp("c");
    q.SetSymbolLeft(3);
    q.AutoSize = true;
    q.SetMode(qrPlus);
    q.SetCount(1024);
    // Two characters for each of the 1024 symbols, so the data divides evenly and the size of the
    // bitmap is what fails: 1850 x 1894400 pixels, about 14 GB at 32 bits.
    q.SetCode(std::string(2048, 'z'));
    // 1024 cells of 1850 pixels in one column: far more than a bitmap may hold.
    EXPECT_THROW(q.SetSymbolEnabled(true), Exception);
    // With nbrHead the first symbol's text would be "1 c", so a plain "c" shows that no numbered
    // text was left in the property.
    EXPECT_EQ(q.CommentUp(), "c");
    EXPECT_EQ(q.SymbolLeft(), 3);
    EXPECT_TRUE(q.AutoSize);
    // The component goes on working.
    q.SetSymbolEnabled(false);
    // Drawing is off again before the values shrink, so no setter can start a paint while some of
    // the oversized ones still stand.
    q.SetPxmag(1);
    q.SetVersion(1);
    q.SetCount(2);
    q.SetCode("ok");
    q.SetSymbolEnabled(true);
    EXPECT_TRUE(q.SymbolDisped());
}
