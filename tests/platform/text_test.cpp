// SPDX-License-Identifier: MIT
// Text: fontconfig's choice of faces (Japanese included), measuring, rendering,
// and text drawn on the bitmap's canvas from ANSI code page bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Bitmap.h"
#include "CodePage.h"
#include "Device.h"
#include "Text.h"
#include "Utf8.h"

namespace tessmaru {
namespace {

// Puts one text engine through choosing faces, measuring, rendering and drawing on bitmaps, mostly
// by comparing two results with each other rather than with stored pictures. Text goes to the
// engine as UTF-8 but to a canvas as bytes of the ANSI code page, so several tests send the same
// text down both paths and expect equal numbers. The face tests need the IPA and DejaVu fonts to
// be installed. The code page is state shared by all tests and threads: it is expected to be 932
// at the start, and the tests that switch it put it back for those that follow.
TFont fontOf(const std::string& name, std::int32_t height, std::uint8_t style = 0)
{
    TFont f;
    f.Name = name;
    f.Height = height;
    f.Style = style;
    return f;
}

// Takes a code point, so characters that cannot sensibly be typed in a literal, such as U+FFFF,
// can be tried as well.
std::string utf8Of(char32_t c) { return EncodeUtf8(std::u32string(1, c)); }

// The coverage of a text laid over a grid the size of its cell plus a margin for
// overhangs, as rows of 0..255.
struct Ink {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> gray;
    // Compares the grid's size along with every pixel, so two texts of different extent are
    // unequal even where their ink looks alike.
    bool operator==(const Ink&) const = default;
    // Counts a pixel with any coverage at all, however faint, so the result is an area and not a
    // darkness.
    int covered() const
    {
        return static_cast<int>(std::count_if(gray.begin(), gray.end(), [](std::uint8_t g) { return g > 0; }));
    }
};

// Measures first to size the grid, then renders into it. Every piece of coverage arrives through
// the callback with its place relative to the text's cell, which the margin moves 16 pixels right
// and down.
Ink inkOf(const TFont& font, const std::string& utf8)
{
    TTextEngine& engine = TTextEngine::Screen();
    const TTextExtent e = engine.Measure(font, utf8);
    constexpr std::int32_t margin = 16;
    Ink ink{e.Width + 2 * margin, e.Height + 2 * margin, {}};
    ink.gray.assign(static_cast<std::size_t>(ink.width * ink.height), 0);
    engine.Render(font, utf8, [&](const TCoverage& c) {
        for (std::int32_t y = 0; y < c.Height; ++y)
            for (std::int32_t x = 0; x < c.Width; ++x) {
                const std::int32_t gx = c.Left + x + margin, gy = c.Top + y + margin;
                // Ink reaching beyond even the margin is dropped, since the index computed next
                // would otherwise fall into another row or outside the vector.
                if (gx < 0 || gy < 0 || gx >= ink.width || gy >= ink.height) continue;
                std::uint8_t& g = ink.gray[static_cast<std::size_t>(gy * ink.width + gx)];
                // Taking the maximum makes overlapping glyphs independent of their order and
                // cannot overflow a byte as a sum could. Source rows are Pitch bytes apart, which
                // need not equal Width.
                g = std::max(g, c.Gray[y * c.Pitch + x]);
            }
    });
    return ink;
}

// ---- faces

struct FaceCase {
    std::string family;
    char32_t character;
    std::string expectedFamily; // a prefix of the family that draws it
};

TEST(TextFaces, FamiliesResolveAndMissingGlyphsComeFromAFaceThatHasThem)
{
    // The face is chosen for one character at a time: a family that has the glyph draws it itself,
    // and another steps in when it does not, so "Sans" gives DejaVu for A but an IPA face for 漢.
    // The bare prefix "IPA" accepts any of that group's families.
    const FaceCase cases[] = {
        {"ＭＳ Ｐゴシック", U'漢', "IPAPGothic"},
        {"ＭＳ Ｐゴシック", U'A', "IPAPGothic"},
        {"MS PGothic", U'あ', "IPAPGothic"},
        {"ＭＳ ゴシック", U'字', "IPAGothic"},
        {"ms gothic", U'A', "IPAGothic"},
        {"Sans", U'A', "DejaVu Sans"},
        {"", U'A', "DejaVu Sans"},
        {"Sans", U'漢', "IPA"},
        {"DejaVu Serif", U'ア', "IPA"},
        {"No Such Family", U'カ', "IPA"},
    };
    for (const FaceCase& c : cases) {
        const TFaceInfo face = TTextEngine::Screen().FaceFor(fontOf(c.family, -16), c.character);
        EXPECT_EQ(face.Family.substr(0, c.expectedFamily.size()), c.expectedFamily)
            << "family \"" << c.family << "\" U+" << std::hex << static_cast<std::uint32_t>(c.character) << " drawn by "
            << face.Family << " (" << face.File << ")";
    }
}

TEST(TextFaces, BoldAndItalicTakeTheFamilysOtherFaces)
{
    TTextEngine& engine = TTextEngine::Screen();
    const std::string regular = engine.FaceFor(fontOf("Sans", -16), U'A').File;
    const std::string bold = engine.FaceFor(fontOf("Sans", -16, fsBold), U'A').File;
    const std::string italic = engine.FaceFor(fontOf("Sans", -16, fsItalic), U'A').File;
    EXPECT_NE(bold, regular);
    EXPECT_NE(italic, regular);
    EXPECT_NE(bold, italic);
    // Different file names alone would not show that the bold face is used for drawing, so the
    // rendered ink is compared too.
    EXPECT_NE(inkOf(fontOf("Sans", -20, fsBold), "Ha"), inkOf(fontOf("Sans", -20), "Ha"));
}

// ---- measuring

struct MeasureCase {
    TFont font;
    std::string text;
};

TEST(TextMeasure, ExtentsFollowTheFontHeight)
{
    const MeasureCase cases[] = {
        {fontOf("Sans", -12), "QR Code"},
        {fontOf("Sans", -40), "QR Code"},
        {fontOf("Sans", 30), "QR Code"},
        {fontOf("Sans", 0), "QR Code"},
        {fontOf("ＭＳ Ｐゴシック", -16), "漢字かな"},
        {fontOf("ＭＳ Ｐゴシック", 21), "漢字かな"},
        {fontOf("Sans", -16, fsBold | fsItalic), "QR Code"},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.font.Name + " " + std::to_string(c.font.Height));
        const TTextExtent e = TTextEngine::Screen().Measure(c.font, c.text);
        EXPECT_GT(e.Width, 0);
        EXPECT_GT(e.Ascent, 0);
        EXPECT_LE(e.Ascent, e.Height);
        // A positive height is the whole cell and must be met exactly: 30 gives 30. A negative one
        // sizes the characters, and the cell may be up to half as large again: -12 allows 12 to
        // 18. Zero behaves as -16.
        if (c.font.Height > 0) {
            EXPECT_EQ(e.Height, c.font.Height);
        } else if (c.font.Height < 0) {
            EXPECT_GE(e.Height, -c.font.Height);
            EXPECT_LE(e.Height, -c.font.Height * 3 / 2);
        } else {
            EXPECT_EQ(e.Height, TTextEngine::Screen().Measure(fontOf(c.font.Name, -16), c.text).Height);
        }
    }
}

TEST(TextMeasure, WidthIsTheSumOfTheAdvancesAndGrowsWithTheSize)
{
    TTextEngine& engine = TTextEngine::Screen();
    const TFont font = fontOf("Sans", -20);
    const std::string text = "AVATAR 漢字";
    const std::vector<std::int32_t> advances = engine.Advances(font, text);
    // Nine characters in thirteen bytes of UTF-8: the advances count characters. The text mixes
    // Latin and kanji so that a change of face within a line is included.
    ASSERT_EQ(advances.size(), DecodeUtf8(text).size());
    std::int32_t sum = 0;
    for (std::int32_t a : advances) {
        EXPECT_GT(a, 0);
        sum += a;
    }
    EXPECT_EQ(engine.Measure(font, text).Width, sum);
    // No kerning is applied: "AV", a pair that fonts often draw closer, is as wide as its letters
    // apart. Otherwise widths could not be added up from single advances.
    EXPECT_EQ(engine.Measure(font, "AV").Width, engine.Measure(font, "A").Width + engine.Measure(font, "V").Width);
    EXPECT_GT(engine.Measure(fontOf("Sans", -40), text).Width, engine.Measure(font, text).Width);
}

TEST(TextMeasure, AnEmptyTextHasNoWidthButTheFontsHeight)
{
    const TFont font = fontOf("Sans", -20);
    const TTextExtent empty = TTextEngine::Screen().Measure(font, "");
    EXPECT_EQ(empty.Width, 0);
    // The height comes from the font and not from the glyphs present, so an empty line takes as
    // much room as a filled one.
    EXPECT_EQ(empty.Height, TTextEngine::Screen().Measure(font, "x").Height);
}

TEST(TextMeasure, TheScreenMeasuresWithTheSameEngine)
{
    const TFont font = fontOf("ＭＳ Ｐゴシック", -14);
    const std::string text = "番号 12";
    // A null device stands for the screen here, and the comparison covers height and ascent as
    // well as width.
    EXPECT_EQ(MeasureText(nullptr, font, text), TTextEngine::Screen().Measure(font, text));
}

// ---- rendering

TEST(TextRender, KanjiRenderAsTheirOwnGlyphsNotAsTheMissingGlyphBox)
{
    const TFont font = fontOf("ＭＳ Ｐゴシック", -32);
    const Ink kan = inkOf(font, "漢"), ji = inkOf(font, "字");
    // U+FFFF and U+FFFE are noncharacters that fonts do not map, so both fall back to the box.
    // Their being equal confirms it as a reference before the kanji are compared with it.
    const Ink missing1 = inkOf(font, utf8Of(0xFFFF)), missing2 = inkOf(font, utf8Of(0xFFFE));
    EXPECT_GT(kan.covered(), 0);
    EXPECT_GT(ji.covered(), 0);
    EXPECT_EQ(missing1, missing2); // both the box
    EXPECT_NE(kan, missing1);
    EXPECT_NE(ji, missing1);
    // Guards against one substitute shape that is not the box but is still drawn for every kanji.
    EXPECT_NE(kan, ji);
    // The same holds when the family asked for has no kanji at all.
    EXPECT_NE(inkOf(fontOf("DejaVu Sans Mono", -32), "漢"), inkOf(fontOf("DejaVu Sans Mono", -32), utf8Of(0xFFFF)));
}

TEST(TextRender, CoverageIsGreyLevelAndLinesAddInk)
{
    const Ink plain = inkOf(fontOf("Sans", -24), "Sample");
    // Partial coverage shows smoothed edges, and the full 255 in the next check shows that strokes
    // still reach solid ink.
    EXPECT_TRUE(std::any_of(plain.gray.begin(), plain.gray.end(), [](std::uint8_t g) { return g > 0 && g < 255; }));
    EXPECT_TRUE(std::any_of(plain.gray.begin(), plain.gray.end(), [](std::uint8_t g) { return g == 255; }));
    EXPECT_GT(inkOf(fontOf("Sans", -24, fsUnderline), "Sample").covered(), plain.covered());
    EXPECT_GT(inkOf(fontOf("Sans", -24, fsStrikeOut), "Sample").covered(), plain.covered());
}

// ---- on the canvas

TEST(TextCanvas, AnsiBytesAreDecodedBeforeTheyAreMeasured)
{
    // The byte count below holds only for this page, so the test stops at once if an earlier one
    // has left another page set.
    ASSERT_EQ(AnsiCodePage(), "932");
    TBitmap b(10, 10, pf32bit);
    TCanvas& canvas = b.Canvas();
    canvas.Font = fontOf("ＭＳ Ｐゴシック", -16);
    const std::string ansi = ToAnsi("漢字テキスト");
    ASSERT_EQ(ansi.size(), 12u); // two bytes a character in Shift-JIS
    EXPECT_EQ(canvas.TextWidth(ansi), TTextEngine::Screen().Measure(canvas.Font, "漢字テキスト").Width);
    EXPECT_EQ(canvas.TextHeight(ansi), TTextEngine::Screen().Measure(canvas.Font, "漢字テキスト").Height);
}

TEST(TextCanvas, TextOutFillsItsBoxWithTheBrushAndInksInTheFontColour)
{
    TBitmap b(200, 60, pf32bit);
    TCanvas& canvas = b.Canvas();
    canvas.Font = fontOf("Sans", -20);
    canvas.Font.Color = clBlack;
    canvas.Brush = {RGB(255, 0, 0), bsSolid};
    const std::int32_t w = canvas.TextWidth("Hello"), h = canvas.TextHeight("Hello");
    canvas.TextOut(10, 12, "Hello");
    int red = 0, black = 0, blended = 0;
    for (std::int32_t y = 0; y < 60; ++y)
        for (std::int32_t x = 0; x < 200; ++x) {
            const TColor c = b.Pixel(x, y);
            const bool inBox = x >= 10 && x < 10 + w && y >= 12 && y < 12 + h;
            if (!inBox) {
                // Outside the measured box the bitmap must keep its initial white, which ties the
                // area painted by TextOut to what TextWidth and TextHeight report.
                ASSERT_EQ(c, clWhite) << x << "," << y;
                continue;
            }
            // Black blended over red changes the red channel alone. Any green or blue would mean
            // the edges were mixed with the white bitmap instead of the box colour.
            ASSERT_EQ(GetGValue(c), 0) << "a box pixel between red and black " << x << "," << y;
            ASSERT_EQ(GetBValue(c), 0);
            red += c == RGB(255, 0, 0);
            black += c == clBlack;
            blended += GetRValue(c) > 0 && GetRValue(c) < 255;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(black, 0);
    EXPECT_GT(blended, 0);
}

TEST(TextCanvas, ATransparentTextLeavesTheBackgroundBetweenItsGlyphs)
{
    TBitmap b(100, 40, pf24bit);
    TCanvas& canvas = b.Canvas();
    canvas.Font = fontOf("Sans", -20);
    canvas.Brush.Style = bsClear;
    canvas.TextOut(2, 2, "i i");
    EXPECT_EQ(b.Pixel(2, 2), clWhite);
    int inked = 0;
    for (std::int32_t y = 0; y < 40; ++y)
        for (std::int32_t x = 0; x < 100; ++x) inked += b.Pixel(x, y) != clWhite;
    EXPECT_GT(inked, 0);
}

TEST(TextCanvas, JapaneseTextInksTheBitmapAtEveryDepth)
{
    const std::string ansi = ToAnsi("漢字");
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf24bit, pf32bit, pfDevice, pfCustom}) {
        SCOPED_TRACE(static_cast<int>(f));
        TBitmap b(80, 40, f);
        TCanvas& canvas = b.Canvas();
        canvas.Font = fontOf("ＭＳ Ｐゴシック", -24);
        canvas.Brush.Style = bsClear;
        canvas.TextOut(4, 4, ansi);
        int dark = 0;
        for (std::int32_t y = 0; y < 40; ++y)
            for (std::int32_t x = 0; x < 80; ++x) {
                const TColor c = b.Pixel(x, y);
                // Dark means a channel average below 128, that is a sum under 384, so that formats
                // with few colours are judged by the same measure as true colour.
                dark += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;
                if (f == pf1bit) {
                    // At one bit a pixel the stored value can only be 0 or 1, so blended greys
                    // must have been reduced before they were written.
                    ASSERT_LE(b.RawPixel(x, y), 1u);
                }
            }
        EXPECT_GT(dark, 20);
    }
}

TEST(TextCanvas, TextIsClippedAtTheEdges)
{
    TBitmap b(30, 20, pf32bit);
    TCanvas& canvas = b.Canvas();
    canvas.Font = fontOf("Sans", -40);
    canvas.Brush = {RGB(0, 0, 255), bsSolid};
    // Starts above and to the left of the bitmap and runs past its right and bottom edges, so two
    // opposite corners must both be painted though most of the text lies outside.
    canvas.TextOut(-15, -25, "Wide text beyond the edges");
    EXPECT_NE(b.Pixel(0, 0), clWhite);
    EXPECT_NE(b.Pixel(29, 19), clWhite);

    TBitmap untouched(30, 20, pf32bit);
    // A copy of the blank bitmap, against which the four texts placed wholly beyond one edge each
    // must leave no trace.
    const TBitmap before = untouched;
    TCanvas& other = untouched.Canvas();
    other.Font = canvas.Font;
    other.TextOut(31, 0, "outside");
    other.TextOut(-500, 0, "outside");
    other.TextOut(0, 21, "outside");
    other.TextOut(0, -100, "outside");
    EXPECT_EQ(untouched, before);
}

TEST(TextCanvas, AnEngineOfItsOwnDrawsAsTheScreensDoes)
{
    TTextEngine own;
    TBitmap a(60, 30, pf32bit), b(60, 30, pf32bit);
    // The canvas is given a pointer to the engine, so the engine is declared first and is
    // destroyed after it.
    TBitmapCanvas ownCanvas(a, &own);
    TCanvas& screenCanvas = b.Canvas();
    for (TCanvas* c : {static_cast<TCanvas*>(&ownCanvas), &screenCanvas}) {
        c->Font = fontOf("ＭＳ Ｐゴシック", -18);
        c->TextOut(1, 1, ToAnsi("字A"));
    }
    EXPECT_EQ(a, b);
}

// A tool sets the code page once and converts on many threads; a change meanwhile
// must give each conversion one code page or the other, whole.
TEST(TextCodePage, ConversionsOnManyThreadsSeeOneWholeCodePageWhileItChanges)
{
    // The Shift-JIS literal is split around the A because a hexadecimal escape takes every hex
    // digit that follows: "\x9aA" would be read as one number.
    const std::string utf8 = "\u5b57A\u3042", sjis = "\x8e\x9a"
                                                     "A"
                                                     "\x82\xa0";
    // Kept as a reference on purpose: the check at the end reads the same string again after
    // thousands of changes of the page.
    const std::string& firstName = AnsiCodePage();
    ASSERT_EQ(firstName, "932");
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, converted{0};
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < 6; ++t)
            workers.emplace_back([&] {
                while (!done.load()) {
                    const std::string out = ToAnsi(utf8);
                    const std::string back = FromAnsi(sjis); // utf-8 takes the bytes as they are
                    // Each direction has two right answers, one for either page. Anything else
                    // would be a conversion that took part of its work from one page and part from
                    // the other.
                    if ((out != sjis && out != utf8) || (back != utf8 && back != sjis)) ++wrong;
                    ++converted;
                }
            });
        // Goes on until there have been both 2000 switches and 2000 conversions, as threads that
        // start slowly might otherwise meet no change at all. Even steps set utf-8 and odd ones
        // 932.
        for (int i = 0; i < 2000 || converted.load() < 2000; ++i) SetAnsiCodePage(i % 2 ? "932" : "utf-8");
        // Must come before the block ends: the jthreads join there, and their loops run until they
        // see this flag.
        done = true;
    }
    // The loop may stop after either page, so 932 is set explicitly for the last check and for
    // later tests.
    SetAnsiCodePage("932");
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(firstName, "932") << "a name given out stays valid";
    EXPECT_EQ(ToAnsi(utf8), sjis);
}

// Each thread measures and draws with its own screen engine, as the first does.
TEST(TextCanvas, EveryThreadDrawsAsTheFirst)
{
    // Bitmap, canvas and font are all made inside the call, so the threads share no drawing object
    // and differ only in the engine they use.
    auto draw = [] {
        TBitmap b(80, 30, pf32bit);
        b.Canvas().Font = fontOf("ＭＳ Ｐゴシック", -18);
        b.Canvas().TextOut(1, 1, ToAnsi("字Aか"));
        return b;
    };
    const TBitmap first = draw();
    std::atomic<int> different{0};
    {
        // The inner block joins all eight threads, 160 drawings in total, before the count is
        // read.
        std::vector<std::jthread> workers;
        for (int t = 0; t < 8; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < 20; ++i)
                    if (!(draw() == first)) ++different;
            });
    }
    EXPECT_EQ(different.load(), 0);
}

TEST(TextCodePage, DoubleByteCodePagesDecodeWholeCharactersAndKnowTheirLeadBytes)
{
    struct Case {
        const char* page;
        std::string text;
        // The lead byte is the one that opens the first character of the text in that page, such
        // as 0xD6 for 中 in 936. 0x41 is the letter A, a whole character by itself.
        std::uint8_t lead, single;
    };
    const Case cases[] = {
        {"936", "中文测试", 0xD6, 0x41},
        {"950", "中文測試", 0xA4, 0x41},
        {"949", "한국어", 0xC7, 0x41},
        {"EUC-JP", "日本ｶ丂", 0xC6, 0x41}, // a half-width kana (0x8E) and a JIS X 0212 kanji (0x8F, three bytes)
    };
    // A copy of the name, taken before the loop changes the page, to restore it at the end.
    const std::string saved = AnsiCodePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        std::size_t lost = 0;
        const std::string bytes = ToCodePage(c.page, c.text, &lost);
        // Nothing may be lost on the way out, or the round trip below would compare against a text
        // that had already been altered.
        ASSERT_EQ(lost, 0u);
        EXPECT_EQ(FromCodePage(c.page, bytes), c.text);
        SetAnsiCodePage(c.page);
        // The same bytes are decoded twice, first with the page named in the call and then through
        // the current ANSI page, so both ways in must agree.
        EXPECT_EQ(FromAnsi(bytes), c.text);
        EXPECT_TRUE(IsLeadByte(c.lead));
        EXPECT_FALSE(IsLeadByte(c.single));
    }
    SetAnsiCodePage(saved);
}

} // namespace
} // namespace tessmaru
