// SPDX-License-Identifier: MIT
// The metafile: what its canvas records and when, its sizes, and the EMF, WMF and
// SVG files written from it as outside readers see them (emf2svg-conv, wmf2svg,
// rsvg-convert, run as processes).
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "CodePage.h"
#include "EmfWriter.h"
#include "Errors.h"
#include "Metafile.h"
#include "Picture.h"
#include "SvgWriter.h"
#include "Text.h"
#include "WmfWriter.h"
#include "vector_support.h"

using namespace tessmaru;
using namespace vector_test;

namespace {

// Records drawings through a canvas into a metafile, checks the record list, then hands one shared
// sample picture to the SVG, EMF and WMF writers. Their output is checked in two ways: by walking
// the written bytes or text directly, and by letting outside converters turn it into a PNG whose
// pixels are compared. The function that draws the sample and the one that checks its pixels share
// the same geometry constants, so a change to the picture must suit both, along with the path and
// record counts expected from it. A recording reaches its metafile only when its canvas is
// destroyed, which is why many canvases sit in a block of their own.
constexpr TColor red = 0x0000FF, blue = 0xFF0000, yellow = 0x00FFFF;

class MetafileTest : public ::testing::Test {
protected:
    // Page 932 makes ToAnsi give Shift-JIS, two bytes a kanji, and the byte literals expected in
    // these tests are written in that encoding.
    void SetUp() override { SetAnsiCodePage("932"); }
    // The fixed measure keeps the expected numbers free of the installed fonts: at height -12 a
    // Latin letter is 6 wide and a kanji 12, so "Ab" gives 12 and "日本a" gives 12 + 12 + 6 = 30.
    TDeviceContext reference{1920, 1440, 96, fixedMeasure};
};

TEST_F(MetafileTest, CanvasRecordsFillsAndTextsWithTheirMeasuredBoxes)
{
    TMetafile mf;
    {
        TMetafileCanvas c(mf, &reference);
        c.Brush = {clWhite, bsSolid};
        c.FillRect({0, 0, 41, 31});
        c.FillRect({5, 5, 5, 10}); // empty: nothing
        c.Brush.Style = bsClear;
        c.FillRect({1, 1, 2, 2}); // clear brush: nothing
        c.Brush = {red, bsSolid};
        c.FillRect({2, 2, 6, 4});
        c.Font.Name = "IPAPGothic";
        c.Font.Height = -12;
        EXPECT_EQ(c.TextWidth("Ab"), 12);
        EXPECT_EQ(c.TextHeight("Ab"), 15);
        EXPECT_EQ(c.TextWidth(ToAnsi("日本a")), 30); // measured decoded, not by bytes
        // The brush is still solid red here, so this text's record carries red as its background;
        // the next one, drawn after the brush is cleared, carries none.
        c.TextOut(3, 10, "Ab");
        c.Brush.Style = bsClear;
        c.TextOut(3, 20, ToAnsi("日本"));
    }
    TFont font;
    font.Name = "IPAPGothic";
    font.Height = -12;
    // Only two of the four fills survive, and the order of drawing is kept across fills and texts.
    // A text record holds the ANSI bytes as given, the extent as width, height and ascent, and one
    // advance a character: two kanji make {12, 12}, not four entries for their four bytes.
    const std::vector<TMetafileRecord> expected = {
        TFillRecord{{0, 0, 41, 31}, clWhite},
        TFillRecord{{2, 2, 6, 4}, red},
        TTextRecord{3, 10, "Ab", font, red, {12, 15, 12}, {6, 6}},
        TTextRecord{3, 20, "\x93\xfa\x96\x7b", font, std::nullopt, {24, 15, 12}, {12, 12}},
    };
    EXPECT_EQ(mf.Records(), expected);
}

// Uses the screen's device instead of the fixed measure, so nothing is compared with literal
// widths: the canvas is given ANSI bytes and the engine the same text in UTF-8, and both must
// agree.
TEST_F(MetafileTest, ScreenMeasuresWithTheTextEngine)
{
    TMetafile mf;
    const std::string text = ToAnsi("AVAV 日本語");
    TFont font;
    font.Name = "IPAPGothic";
    font.Height = -16;
    {
        TMetafileCanvas c(mf, GetDC(nullptr));
        c.Font = font;
        c.Brush.Style = bsClear;
        EXPECT_EQ(c.TextWidth(text), TTextEngine::Screen().Measure(font, "AVAV 日本語").Width);
        c.TextOut(0, 0, text);
    }
    const auto& t = std::get<TTextRecord>(mf.Records().at(0));
    EXPECT_EQ(t.Extent, TTextEngine::Screen().Measure(font, "AVAV 日本語"));
    EXPECT_GT(t.Extent.Width, 0);
    // Four letters, a space and three kanji are 8 characters, though 11 bytes in Shift-JIS. The
    // assertion stops the test before a wrong list is summed.
    ASSERT_EQ(t.Advances.size(), 8u) << "one advance a character";
    std::int32_t sum = 0;
    for (std::int32_t a : t.Advances) sum += a;
    // The writers position glyphs by these advances, so they have to add up to exactly the width
    // that was measured for the box.
    EXPECT_EQ(sum, t.Extent.Width);
}

TEST_F(MetafileTest, DrawingAppearsOnlyWhenTheCanvasIsFreedAndReplacesTheOldOne)
{
    TMetafile mf;
    mf.SetWidth(30);
    mf.SetHeight(20);
    {
        TMetafileCanvas c(mf, &reference);
        // The brush is left as constructed, so this also pins its default: solid, and white as the
        // colour check further down shows.
        c.FillRect({0, 0, 10, 10});
    }
    ASSERT_EQ(mf.Records().size(), 1u);
    // Held by pointer so that the test itself picks the moment of destruction and can look at the
    // metafile while the second recording is still open.
    auto canvas = std::make_unique<TMetafileCanvas>(mf, &reference);
    canvas->Brush.Color = red;
    canvas->FillRect({1, 1, 2, 2});
    canvas->FillRect({3, 3, 4, 4});
    EXPECT_EQ(mf.Records().size(), 1u) << "the open recording shows already";
    EXPECT_EQ(std::get<TFillRecord>(mf.Records()[0]).Color, clWhite);
    // Destroying the canvas commits its two fills in place of the earlier one. Appending would
    // leave three records, and the size set beforehand must survive the exchange.
    canvas.reset();
    const std::vector<TMetafileRecord> expected = {TFillRecord{{1, 1, 2, 2}, red}, TFillRecord{{3, 3, 4, 4}, red}};
    EXPECT_EQ(mf.Records(), expected);
    EXPECT_EQ(mf.Width(), 30);
    EXPECT_EQ(mf.Height(), 20);
}

TEST_F(MetafileTest, SizeInHundredthsOfAMillimetreAt96Dpi)
{
    struct Case {
        std::int32_t px, mm;
    };
    // The expected value is px * 2540 / 96 rounded to the nearest: 1 gives 26.46 and so 26, 30
    // gives 793.75 and so 794, and 96 gives 2540 exactly.
    const Case cases[] = {
        {0, 0},    {1, 26},   {12, 318}, // 317.5 rounds up
        {29, 767}, {30, 794}, {96, 2540}, {100, 2646}, {1920, 50800},
    };
    for (const auto& c : cases) {
        TMetafile mf;
        mf.SetWidth(c.px);
        // Adding 96 pixels adds exactly one inch, 2540, without touching the rounding; it also
        // makes height differ from width, so swapped members would show.
        mf.SetHeight(c.px + 96);
        EXPECT_EQ(mf.MMWidth(), c.mm) << c.px;
        EXPECT_EQ(mf.MMHeight(), c.mm + 2540) << c.px;
    }
    TMetafile mf;
    // A negative width is clamped to 0 rather than stored or refused.
    mf.SetWidth(-5);
    EXPECT_EQ(mf.Width(), 0);
    EXPECT_EQ(mf.MMWidth(), 0);
}

TEST_F(MetafileTest, CloneIsIndependentAndThePictureKeepsItsMetafile)
{
    TMetafile mf;
    mf.SetWidth(10);
    mf.SetRecords({TFillRecord{{0, 0, 1, 1}, red}});
    const auto copy = mf.Clone();
    // Clearing the source after the copy shows that the clone owns its size and records and does
    // not share them.
    mf.Clear();
    const auto* m = dynamic_cast<const TMetafile*>(copy.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Width(), 10);
    EXPECT_EQ(m->Records().size(), 1u);
    EXPECT_EQ(m->Handle(), m);

    TPicture picture;
    // AsMetafile only looks and yields null while there is none, whereas Metafile creates one on
    // first use. Later calls must return that same object, or a reference kept by a caller would
    // lose its drawing.
    EXPECT_EQ(picture.AsMetafile(), nullptr);
    TMetafile& first = picture.Metafile();
    first.SetWidth(7);
    EXPECT_EQ(&picture.Metafile(), &first);
    EXPECT_EQ(picture.AsMetafile(), &first);
    EXPECT_EQ(picture.Graphic(), &first);
}

// The drawing the readers are shown: a white background, a checkerboard of 4-pixel
// cells, a blue square and "日本" on a yellow box. It covers 40 x 30 pixels and the
// metafile is one pixel larger, as the painter leaves it.
constexpr std::int32_t gridLeft = 4, gridTop = 2, cell = 4, columns = 8, rows = 3;
// Right and bottom are excluded, so the last blue pixel is (37, 27). The cells end at row 14 and
// the text box at column 22, which leaves white around the square for the edge checks.
constexpr TRect blueSquare{28, 18, 38, 28};
// The width of 20 is two kanji at 10 each, the fixed measure at the sample's font height of -10. A
// change of font height or text means a change here too.
constexpr TRect textBox{2, 16, 22, 28};

// Shared by the drawing and the checking side so that both agree on the pattern; cell (0, 0) is
// dark, and 12 of the 24 cells are.
bool darkCell(int i, int j) { return (i + j) % 2 == 0; }

TMetafile sample(TDeviceContext& reference)
{
    TMetafile mf;
    mf.SetWidth(41);
    mf.SetHeight(31);
    TMetafileCanvas c(mf, &reference);
    c.Brush = {clWhite, bsSolid};
    // Stops one pixel short of the metafile's 41 x 31, so the rightmost column and the bottom row
    // stay without any fill.
    c.FillRect({0, 0, 40, 30});
    c.Brush.Color = clBlack;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            if (darkCell(i, j))
                c.FillRect({gridLeft + cell * i, gridTop + cell * j, gridLeft + cell * (i + 1), gridTop + cell * (j + 1)});
    c.Brush.Color = blue;
    c.FillRect(blueSquare);
    c.Brush.Color = yellow;
    c.Font.Name = "IPAPGothic";
    c.Font.Height = -10;
    c.Font.Color = clBlack;
    // The brush is still solid yellow, so the text brings its own box. That makes four runs of
    // colour in all, white, black, blue and yellow, and the tests on paths and fills count on this
    // order.
    c.TextOut(textBox.Left, textBox.Top, ToAnsi("日本"));
    return mf;
}

// Colours at the centres of the cells and the square, and the text box: yellow
// somewhere (the box) and dark somewhere (the glyphs) when the text is drawn. A
// reader that keeps pixel edges also gets the square's edges checked: right and
// bottom excluded.
void expectSampleDrawn(const Image& img, bool withText, bool exactEdges, const std::string& what)
{
    // Leaves the function before any pixel is read when the image is too small, as is the empty
    // one renderSvg returns after a failure. The furthest pixel read later is (38, 27) or (37,
    // 28), inside 40 x 30.
    ASSERT_GE(img.width, 40u) << what;
    ASSERT_GE(img.height, 30u) << what;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // The centre of a cell stays clear of edges that a renderer may blend: cell (0, 0) is
            // sampled at (6, 4).
            const auto x = static_cast<std::uint32_t>(gridLeft + cell * i + cell / 2);
            const auto y = static_cast<std::uint32_t>(gridTop + cell * j + cell / 2);
            EXPECT_EQ(img.at(x, y), darkCell(i, j) ? clBlack : clWhite) << what << " cell " << i << "," << j;
        }
    EXPECT_EQ(img.at(33, 23), blue) << what;
    if (exactEdges) {
        const auto l = static_cast<std::uint32_t>(blueSquare.Left), t = static_cast<std::uint32_t>(blueSquare.Top);
        const auto r = static_cast<std::uint32_t>(blueSquare.Right), b = static_cast<std::uint32_t>(blueSquare.Bottom);
        EXPECT_EQ(img.at(l, t), blue) << what;
        EXPECT_EQ(img.at(r - 1, b - 1), blue) << what;
        // The four outside samples sit one pixel beyond an edge, at x 27 and 38 and at y 17 and
        // 28, so a square shifted or grown by a single pixel fails.
        EXPECT_EQ(img.at(l - 1, t + 1), clWhite) << what;
        EXPECT_EQ(img.at(l + 1, t - 1), clWhite) << what;
        EXPECT_EQ(img.at(r, b - 1), clWhite) << what;
        EXPECT_EQ(img.at(r - 1, b), clWhite) << what;
    }
    EXPECT_EQ(img.at(1, 1), clWhite) << what;
    // The glyphs' shapes depend on the font the renderer finds, so the box is searched for the two
    // colours instead of testing fixed pixels.
    bool yellowSeen = false, inkSeen = false;
    for (auto y = static_cast<std::uint32_t>(textBox.Top); y < static_cast<std::uint32_t>(textBox.Bottom); ++y)
        for (auto x = static_cast<std::uint32_t>(textBox.Left); x < static_cast<std::uint32_t>(textBox.Right); ++x) {
            const TColor c = img.at(x, y);
            yellowSeen |= c == yellow;
            // Ink is a channel sum below 200. Yellow sums to 510 and white to 765, so neither the
            // box nor the background can pass for a glyph.
            inkSeen |= GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
        }
    EXPECT_TRUE(yellowSeen) << what;
    if (withText) {
        EXPECT_TRUE(inkSeen) << what << ": no glyph in the text box";
    }
}

// Failure is reported without stopping the caller: it gets an empty image, and the size assertions
// in expectSampleDrawn end the check there.
Image renderSvg(const ScratchDir& dir, const std::string& svg, const std::string& name)
{
    const std::string png = dir.file(name + ".png");
    const int rc = run("rsvg-convert -o " + quoted(png) + ' ' + quoted(svg), dir.file(name + ".err"));
    if (rc != 0) ADD_FAILURE() << "rsvg-convert failed on " << name << ": " << readText(dir.file(name + ".err"));
    return rc == 0 ? readPng(png) : Image{};
}

TEST_F(MetafileTest, SvgIsDrawnByRsvgConvert)
{
    TESSMARU_REQUIRE_TOOLS("rsvg-convert");
    ScratchDir dir;
    const TMetafile mf = sample(reference);
    const std::string file = dir.file("sample.svg");
    SaveSvg(mf, file);
    const std::string svg = readText(file);
    EXPECT_NE(svg.find("width=\"41\" height=\"31\""), std::string::npos);
    EXPECT_NE(svg.find(">日本</text>"), std::string::npos) << "the text as UTF-8";
    const Image img = renderSvg(dir, file, "svg");
    EXPECT_EQ(img.width, 41u);
    EXPECT_EQ(img.height, 31u);
    expectSampleDrawn(img, true, true, "svg");
}

TEST_F(MetafileTest, SvgMergesOneColoursConsecutiveFillsIntoOnePath)
{
    const std::string svg = SvgText(sample(reference));
    std::size_t paths = 0;
    for (auto at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) ++paths;
    // Fifteen rectangles become four paths, as the twelve dark cells share one colour and follow
    // each other without a break.
    EXPECT_EQ(paths, 4u) << "background, checkerboard, square, text box";
}

TEST_F(MetafileTest, SvgEscapesMarkupInTexts)
{
    TMetafile mf;
    mf.SetWidth(10);
    mf.SetHeight(10);
    {
        TMetafileCanvas c(mf, &reference);
        // The font name lands in an attribute and the text in element content, so both places
        // where markup could break the file are covered.
        c.Font.Name = "A&B";
        c.TextOut(0, 0, "<a href=\"x\">&</a>");
    }
    const std::string svg = SvgText(mf);
    EXPECT_NE(svg.find("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("font-family=\"A&amp;B, sans-serif\""), std::string::npos) << svg;
}

// EMF records as the format lays them out: type, size, then the fields.
struct EmfRecord {
    std::uint32_t type;
    // Points into the byte vector given to emfRecords and is valid only while that vector lives;
    // type and size are copies and outlast it.
    const std::uint8_t* data;
    std::uint32_t size;
};

// Copying with memcpy allows any alignment. The bytes are taken in the machine's own order, which
// matches these little-endian formats only on a little-endian host.
std::uint32_t u32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::vector<EmfRecord> emfRecords(const std::vector<std::uint8_t>& bytes)
{
    std::vector<EmfRecord> out;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(&bytes[at + 4]);
        // A size under 8 could not even hold the record's own type and size, and 0 would keep the
        // loop in place for ever. The other two conditions keep the walk on 4-byte boundaries and
        // inside the buffer.
        if (size < 8 || size % 4 != 0 || at + size > bytes.size()) {
            ADD_FAILURE() << "bad record size " << size << " at " << at;
            break;
        }
        out.push_back({u32(&bytes[at]), &bytes[at], size});
        at += size;
    }
    return out;
}

constexpr std::uint32_t EMR_HEADER = 1, EMR_POLYPOLYGON = 8, EMR_EOF = 14, EMR_SELECTOBJECT = 37, EMR_FILLPATH = 62,
                        EMR_EXTTEXTOUTW = 84, EMR_POLYPOLYGON16 = 91;

TEST_F(MetafileTest, EmfHeaderAndRecordsAreConsistent)
{
    const TMetafile mf = sample(reference);
    const auto bytes = EmfBytes(mf);
    const auto records = emfRecords(bytes);
    ASSERT_GE(records.size(), 3u);
    const std::uint8_t* h = records.front().data;
    EXPECT_EQ(records.front().type, EMR_HEADER);
    EXPECT_EQ(u32(h + 40), 0x464D4520u) << "signature";
    EXPECT_EQ(u32(h + 48), bytes.size()) << "nBytes";
    EXPECT_EQ(u32(h + 52), records.size()) << "nRecords";
    // Both boxes include their last row and column. A width of 41 pixels therefore ends at 40, and
    // in hundredths of a millimetre 41 becomes 1085, so the frame ends at 1084.
    const std::int32_t bounds[4] = {0, 0, 40, 30}, frame[4] = {0, 0, mf.MMWidth() - 1, mf.MMHeight() - 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<std::int32_t>(u32(h + 8 + 4 * i)), bounds[i]) << "bounds " << i;
        EXPECT_EQ(static_cast<std::int32_t>(u32(h + 24 + 4 * i)), frame[i]) << "frame " << i;
    }
    EXPECT_EQ(records.back().type, EMR_EOF);
    std::size_t fills = 0, texts = 0;
    std::uint32_t highestObject = 0;
    for (const auto& r : records) {
        fills += r.type == EMR_FILLPATH;
        texts += r.type == EMR_EXTTEXTOUTW;
        EXPECT_NE(r.type, EMR_POLYPOLYGON) << "small drawings take the 16-bit form";
        const std::uint32_t object = u32(r.data + 8);
        // Handles with the top bit set name stock objects, which take no slot in the file's own
        // table and so must not raise the highest index.
        if (r.type == EMR_SELECTOBJECT && object < 0x80000000u) highestObject = std::max(highestObject, object);
    }
    EXPECT_EQ(fills, 4u);
    EXPECT_EQ(texts, 1u);
    EXPECT_EQ(h[56] | h[57] << 8, static_cast<int>(highestObject) + 1) << "nHandles counts index 0 too";
}

// The header of the placeable form: key, box, units per inch and checksum; then
// the metafile header's size in words, object count and largest record.
TEST_F(MetafileTest, WmfHeadersAreConsistent)
{
    const auto b = WmfBytes(sample(reference));
    auto word = [&](std::size_t at) { return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8); };
    // The two headers take 22 + 18 = 40 bytes, so this guards the fixed offsets read below and
    // asks for at least something after them.
    ASSERT_GT(b.size(), 40u);
    EXPECT_EQ(u32(&b[0]), 0x9AC6CDD7u);
    EXPECT_EQ(word(10), 41u);
    EXPECT_EQ(word(12), 31u);
    EXPECT_EQ(word(14), 96u);
    // The checksum is the XOR of the ten words before it, bytes 0 to 19, and is stored at byte 20.
    std::uint32_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= word(i);
    EXPECT_EQ(word(20), checksum);
    const std::size_t h = 22;
    // The size counts 16-bit words from the metafile header on and leaves out the 22 bytes of the
    // placeable header; its low word comes first.
    EXPECT_EQ(word(h + 6) | word(h + 8) << 16, (b.size() - h) / 2);
    std::uint32_t largest = 0, highestObject = 0;
    std::size_t at = h + 18;
    for (; at + 6 <= b.size();) {
        const std::uint32_t words = u32(&b[at]);
        // Three words are the smallest record, a 32-bit size and a function number. Anything less,
        // 0 above all, would stop the walk from moving on.
        ASSERT_GE(words, 3u);
        largest = std::max(largest, words);
        if (word(at + 4) == 0x012D) highestObject = std::max(highestObject, word(at + 6)); // META_SELECTOBJECT
        if (word(at + 4) == 0) break;                                                      // META_EOF
        at += 2 * words;
    }
    // The loop breaks before stepping over the end record, so its 6 bytes are still ahead of the
    // position and must be the last in the file.
    EXPECT_EQ(at + 6, b.size()) << "META_EOF closes the file";
    // Objects are numbered from 0, so a highest selected index of 2 would mean three objects.
    EXPECT_EQ(word(h + 10), highestObject + 1) << "nObjects";
    EXPECT_EQ(u32(&b[h + 12]), largest) << "maxRecord";
}

TEST_F(MetafileTest, EmfTextIsUtf16WithAdvancesFillingTheMeasuredWidth)
{
    const auto bytes = EmfBytes(sample(reference));
    for (const auto& r : emfRecords(bytes)) {
        if (r.type != EMR_EXTTEXTOUTW) continue;
        // EMR_EXTTEXTOUTW: emr, rclBounds, iGraphicsMode, exScale, eyScale, then EMRTEXT.
        const std::uint8_t* t = r.data + 36;
        EXPECT_EQ(static_cast<std::int32_t>(u32(t)), textBox.Left);
        EXPECT_EQ(static_cast<std::int32_t>(u32(t + 4)), textBox.Top);
        // The two offsets count from the start of the record, not from the text structure they are
        // read from, hence r.data as the base below.
        const std::uint32_t chars = u32(t + 8), offString = u32(t + 12), offDx = u32(t + 36);
        ASSERT_EQ(chars, 2u);
        std::u16string text(chars, u'\0');
        std::memcpy(text.data(), r.data + offString, 2 * chars);
        EXPECT_EQ(text, u"日本");
        EXPECT_EQ(u32(r.data + offDx) + u32(r.data + offDx + 4), 20u);
        return;
    }
    FAIL() << "no text record";
}

TEST_F(MetafileTest, EmfIsDrawnByEmf2svg)
{
    TESSMARU_REQUIRE_TOOLS("emf2svg-conv", "rsvg-convert");
    ScratchDir dir;
    const std::string emf = dir.file("sample.emf"), svg = dir.file("sample.emf.svg");
    SaveEmf(sample(reference), emf);
    ASSERT_EQ(run("emf2svg-conv -i " + quoted(emf) + " -o " + quoted(svg), dir.file("emf2svg.err")), 0)
        << readText(dir.file("emf2svg.err"));
    const std::string out = readText(svg);
    EXPECT_NE(out.find("日本"), std::string::npos) << "the text comes back as UTF-8";
    expectSampleDrawn(renderSvg(dir, svg, "emf"), true, true, "emf2svg");
}

TEST_F(MetafileTest, EmfBeyond16BitCoordinatesTakesTheLongRecords)
{
    TMetafile mf;
    mf.SetWidth(40001);
    mf.SetHeight(11);
    // Coordinates of 40000 do not fit a signed 16-bit point, whose highest value is 32767. The two
    // colours differ so that the fills cannot merge, which gives two records to count.
    mf.SetRecords({TFillRecord{{0, 0, 40000, 10}, clWhite}, TFillRecord{{39990, 0, 40000, 10}, clBlack}});
    const auto records = emfRecords(EmfBytes(mf));
    std::size_t longForm = 0;
    for (const auto& r : records) {
        longForm += r.type == EMR_POLYPOLYGON;
        EXPECT_NE(r.type, EMR_POLYPOLYGON16);
    }
    EXPECT_EQ(longForm, 2u);
}

// wmf2svg writes texts in their own bytes, which are not UTF-8 here: the paths
// alone are drawn.
std::string withoutTexts(const std::string& svg)
{
    // The pattern relies on text elements holding no nested tags. Removing them leaves a file
    // rsvg-convert can parse, and the yellow box stays because it is a path.
    return std::regex_replace(svg, std::regex("<text[^>]*>[^<]*</text>"), "");
}

TEST_F(MetafileTest, WmfIsReadByWmf2svg)
{
    TESSMARU_REQUIRE_TOOLS("wmf2svg", "rsvg-convert");
    ScratchDir dir;
    const std::string wmf = dir.file("sample.wmf"), svg = dir.file("sample.wmf.svg");
    SaveWmf(sample(reference), wmf);
    ASSERT_EQ(run("wmf2svg -o " + quoted(svg) + ' ' + quoted(wmf), dir.file("wmf2svg.err")), 0)
        << readText(dir.file("wmf2svg.err"));
    const std::string out = readText(svg);
    EXPECT_NE(out.find("width=\"41\" height=\"31\""), std::string::npos) << "the placeable header's box";
    std::size_t paths = 0, texts = 0;
    for (auto at = out.find("<path"); at != std::string::npos; at = out.find("<path", at + 1)) ++paths;
    for (auto at = out.find("<text"); at != std::string::npos; at = out.find("<text", at + 1)) ++texts;
    EXPECT_EQ(paths, 4u);
    EXPECT_EQ(texts, 1u);
    EXPECT_NE(out.find("\x93\xfa\x96\x7b"), std::string::npos) << "the ANSI bytes as they stand";
    const std::string paintable = dir.file("paths.svg");
    writeText(paintable, withoutTexts(out));
    // Without the texts there is no ink to look for, and the edges are not checked either: only
    // cell centres, the square's centre, the background and the yellow box count.
    expectSampleDrawn(renderSvg(dir, paintable, "wmf"), false, false, "wmf2svg");
}

TEST_F(MetafileTest, WmfRefusesDrawingsBeyond16Bits)
{
    TMetafile mf;
    mf.SetWidth(40000);
    mf.SetHeight(10);
    EXPECT_THROW(WmfBytes(mf), Exception);
    // Back to a width that fits, so that the second refusal can only come from the rectangle's
    // right edge at 33000.
    mf.SetWidth(100);
    mf.SetRecords({TFillRecord{{0, 0, 33000, 5}, clBlack}});
    EXPECT_THROW(WmfBytes(mf), Exception);
}

TEST_F(MetafileTest, WritersNameTheFileThatCannotBeWrittenAndLeaveNone)
{
    ScratchDir dir;
    const TMetafile mf = sample(reference);
    struct Case {
        const char* name;
        void (*save)(const TMetafile&, const std::string&);
    };
    const Case cases[] = {{"x.emf", SaveEmf}, {"x.wmf", SaveWmf}, {"x.svg", SaveSvg}};
    for (const auto& c : cases) {
        // The scratch folder has no subfolder of this name, so opening the file fails whatever
        // rights the process has.
        const std::string path = dir.file(std::string("missing/") + c.name);
        try {
            c.save(mf, path);
            ADD_FAILURE() << c.name << " written into a missing folder";
        } catch (const EFileError& e) {
            // The message has to hold the whole path and not just the file's name, as it is what
            // tells the user where writing failed.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// An empty picture is copied too (a series that showed nothing). Readers of WMF
// and SVG refuse a picture without size, so only emf2svg is asked.
TEST_F(MetafileTest, EmptyMetafileIsStillWritten)
{
    TESSMARU_REQUIRE_TOOLS("emf2svg-conv");
    ScratchDir dir;
    // Neither size nor records are set: the EMF must still be complete enough for a reader, while
    // WMF and SVG are only asked to produce output.
    TMetafile mf;
    SaveEmf(mf, dir.file("e.emf"));
    EXPECT_EQ(run("emf2svg-conv -i " + quoted(dir.file("e.emf")) + " -o " + quoted(dir.file("e.svg")), dir.file("err")), 0)
        << readText(dir.file("err"));
    EXPECT_FALSE(WmfBytes(mf).empty());
    EXPECT_NE(SvgText(mf).find("width=\"0\" height=\"0\""), std::string::npos);
}

} // namespace
