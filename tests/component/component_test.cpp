// SPDX-License-Identifier: MIT
// The component's writers, intake, series split and check, geometry and PBM text.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "CodePage.h"
#include "Errors.h"
#include "QRCode.h"
#include "TempFolder.h"

using namespace tessmaru;

namespace {

// Opens the protected state to the tests.
struct Probe : TQRCode {
    using TQRCode::CharPosFrom;
    using TQRCode::CheckParameters;
    using TQRCode::FCount;
    using TQRCode::FLen;
    using TQRCode::FMode;
    using TQRCode::icount;
    using TQRCode::offsets;
    using TQRCode::SplitCode;
    // Counts every entry into PaintSymbolCode, so a test can tell a writer that stored its value
    // silently from one that repainted. Tests set it back to 0 right before the step they measure.
    int paints = 0;
    void PaintSymbolCode() override
    {
        // Counted before the call into the base, so a paint that ends without a symbol, or throws,
        // is counted too.
        ++paints;
        TQRCode::PaintSymbolCode();
    }
    // A series of FCount pieces has FCount + 1 offsets: piece i runs from offsets[i] up to
    // offsets[i + 1], and the last entry is the end of the data. The range is copied, so a later
    // split does not change a result already taken.
    std::vector<std::int32_t> Offsets() const { return {offsets, offsets + FCount + 1}; }
};

// Builds data from byte values. Unlike a string literal, it keeps a zero byte such as the one in
// {0x41, 0x00} as part of the data.
std::string bytes(std::initializer_list<int> b) { return std::string(b.begin(), b.end()); }
// Takes exactly Len() bytes rather than stopping at a zero byte, so data such as "A\0" compares in
// full.
std::string memoryOf(const TQRCode& q) { return std::string(reinterpret_cast<const char*>(q.Memory()), q.Len()); }

} // namespace

// ---------------------------------------------------------------- writers

TEST(Writers, RejectOutOfRangeSilently)
{
    Probe q;
    struct Write {
        const char* name;
        std::function<void()> write;
    };
    // Some of these lie one step outside a limit, such as Version 41 and Pxmag 11. The casts hand
    // the enum writers a bare number, which the type alone would not let through.
    const std::vector<Write> writes = {
        {"Version 41", [&] { q.SetVersion(41); }},
        {"Emode -2", [&] { q.SetEmode(-2); }},
        {"Masktype 8", [&] { q.SetMasktype(8); }},
        {"Pxmag 0", [&] { q.SetPxmag(0); }},
        {"Pxmag 11", [&] { q.SetPxmag(11); }},
        {"Angle 45", [&] { q.SetAngle(45); }},
        {"Count 0", [&] { q.SetCount(0); }},
        {"Count 1025", [&] { q.SetCount(1025); }},
        {"Column 0", [&] { q.SetColumn(0); }},
        {"Eclevel 4", [&] { q.SetEclevel(4); }},
        {"Numbering 4", [&] { q.SetNumbering(static_cast<TNumbering>(4)); }},
        {"Mode 3", [&] { q.SetMode(static_cast<TQRMode>(3)); }},
    };
    // All writes go to the same Probe, and the getters are read only after the loop. A refused
    // value that was stored after all would therefore show up below, even if it caused no paint.
    for (const Write& w : writes) {
        q.paints = 0;
        w.write();
        EXPECT_EQ(q.paints, 0) << w.name;
    }
    EXPECT_EQ(q.Version(), 1);
    EXPECT_EQ(q.Emode(), -1);
    EXPECT_EQ(q.Masktype(), -1);
    EXPECT_EQ(q.Pxmag(), 1);
    EXPECT_EQ(q.Angle(), 0);
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(q.Column(), 16);
    EXPECT_EQ(q.Eclevel(), 0);
    EXPECT_EQ(q.Numbering(), nbrIfVoid);
    EXPECT_EQ(q.Mode(), qrSingle);
}

TEST(Writers, SideRules)
{
    Probe q;
    q.paints = 0;
    q.SetVersion(1); // unchanged value paints again
    EXPECT_EQ(q.paints, 1);

    q.SetSymbolEnabled(false); // a paint would cut Count to the length of the data
    // The mode pulls Count into its own range. Connect raises 1 to 2 and lowers 40 to 16, plus
    // raises 1 to 2 but leaves 40 alone, and single sets it back to 1.
    q.SetMode(qrConnect);
    EXPECT_EQ(q.FCount, 2);
    // Written to the field directly, so that SetMode is the only writer that can correct the 40.
    q.FCount = 40;
    q.SetMode(qrConnect);
    EXPECT_EQ(q.FCount, 16);
    q.FCount = 1;
    q.SetMode(qrPlus);
    EXPECT_EQ(q.FCount, 2);
    q.FCount = 40;
    q.SetMode(qrPlus);
    EXPECT_EQ(q.FCount, 40);
    q.SetMode(qrSingle);
    EXPECT_EQ(q.FCount, 1);
    q.SetSymbolEnabled(true);

    q.paints = 0;
    q.SetSymbolPicture(picEMF); // Match off: stays a bitmap, no paint
    EXPECT_EQ(q.SymbolPicture(), picBMP);
    EXPECT_EQ(q.paints, 0);
    q.SetMatch(true);
    q.SetSymbolPicture(picEMF);
    EXPECT_EQ(q.SymbolPicture(), picEMF);
    // Match and Transparent exclude each other, and the one written last wins. Losing Match also
    // takes the metafile away, so the picture falls back to a bitmap.
    q.SetTransparent(true);
    EXPECT_FALSE(q.Match());
    EXPECT_EQ(q.SymbolPicture(), picBMP);
    q.SetMatch(true);
    EXPECT_FALSE(q.Transparent());

    q.paints = 0;
    q.SetNumbering(nbrHead);     // Count 1: stored, not painted
    q.SetCommentUpLoc(locRight); // empty CommentUp: stored, not painted
    q.SetSymbolDebug(true);
    EXPECT_EQ(q.paints, 0);
    EXPECT_EQ(q.Numbering(), nbrHead);
    EXPECT_EQ(q.CommentUpLoc(), locRight);
    q.SetSymbolDebug(false);

    // With a fixed Emode, EmodeR reports that mode whatever the data is. Going back to -1 encodes
    // "ABC123" again, and its last segment is alphanumeric, hence 1.
    q.SetEmode(2);
    EXPECT_EQ(q.EmodeR(), 2);
    q.SetCode("ABC123");
    EXPECT_EQ(q.EmodeR(), 2);
    q.SetEmode(-1);
    EXPECT_EQ(q.EmodeR(), 1); // the automatic encoding reports the last segment's mode

    // Neither the component's own font nor a null pointer counts as a change, so both leave the
    // picture alone. Only a different font object paints.
    q.paints = 0;
    q.SetComFont(&q.ComFont());
    q.SetComFont(nullptr);
    EXPECT_EQ(q.paints, 0);
    TFont f;
    f.Name = "IPAPGothic";
    q.SetComFont(&f);
    EXPECT_EQ(q.paints, 1);
    EXPECT_EQ(q.ComFont().Name, "IPAPGothic");
}

TEST(Writers, SymbolEnabledAndEvents)
{
    Probe q;
    std::vector<std::string> fired;
    // The handlers log Code() as they see it, which fixes when the new text is stored:
    // OnChangeCode still reads the old text, here empty, and OnChangedCode reads "a".
    q.OnChangeCode = [&](TQRCode& s, bool w) { fired.push_back("change:" + s.Code() + (w ? ":w" : "")); };
    q.OnPaintSymbol = [&](TQRCode&, bool) { fired.push_back("paint"); };
    q.OnPaintedSymbol = [&](TQRCode&, bool) { fired.push_back("painted"); };
    q.OnChangedCode = [&](TQRCode& s, bool) { fired.push_back("changed:" + s.Code()); };
    q.SetCode("a");
    EXPECT_EQ(fired, (std::vector<std::string>{"change:", "paint", "painted", "changed:a"}));

    fired.clear();
    // While painting is off, SetCode still stores the text and its length, but none of the four
    // events fire. Turning it on again draws the stored data and fires only the two paint events,
    // because the code itself does not change then.
    q.SetSymbolEnabled(false);
    q.SetCode("xyz");
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(q.Len(), 3);
    EXPECT_EQ(memoryOf(q), "xyz");
    q.SetSymbolEnabled(true);
    EXPECT_EQ(fired, (std::vector<std::string>{"paint", "painted"}));
    EXPECT_TRUE(q.SymbolDisped());
}

TEST(Writers, ClearOption)
{
    Probe q;
    q.SetEmode(0);
    q.SetCode("not digits"); // fails in numeric mode
    EXPECT_FALSE(q.SymbolDisped());
    // The failed series leaves a graphic in Picture. Without this check the null test after
    // SetClearOption could pass for a picture that had been empty all along.
    ASSERT_NE(q.Picture.Graphic(), nullptr);
    q.SetClearOption(true); // after a failed series: the picture is emptied at once
    EXPECT_EQ(q.Picture.Graphic(), nullptr);

    // The counterpart: after a series that worked, turning the option on must not take the picture
    // away.
    Probe ok;
    ok.SetCode("12");
    ok.SetClearOption(true);
    EXPECT_NE(ok.Picture.Graphic(), nullptr);
}

TEST(Writers, NestedRepaintFromAHandler)
{
    Probe q;
    int depth = 0, maxDepth = 0;
    q.OnPaintedSymbol = [&](TQRCode& s, bool) {
        maxDepth = std::max(maxDepth, ++depth);
        // Writing Eclevel paints again from inside the paint event, so the handler is entered a
        // second time at depth 2. There Eclevel is already 3 and the condition ends the recursion.
        if (s.Eclevel() == 0) s.SetEclevel(3); // a handler that writes a property
        --depth;
    };
    q.SetCode("HELLO");
    EXPECT_EQ(q.Eclevel(), 3);
    EXPECT_EQ(maxDepth, 2);
    EXPECT_TRUE(q.SymbolDisped());
}

// ---------------------------------------------------------------- intake

TEST(Intake, EscapesWithBinaryOperation)
{
    struct Case {
        std::string code;
        std::string memory;
        bool binary;
        bool operationAfter;
    };
    // An escape is an even number of hex digits between tildes, in either case, and "~~" stands
    // for one tilde. One malformed escape makes the whole text literal and switches
    // BinaryOperation off: "~~~" stays three characters because its third tilde has no partner.
    // Binary is set by the zero byte, but not by CR LF.
    const std::vector<Case> cases = {
        {"A~41~B", "AAB", false, true},  {"~00~", bytes({0}), true, true},
        {"~0d0a~", "\r\n", false, true}, {"~~", "~", false, true},
        {"x~~y", "x~y", false, true},    {"~4142~", "AB", false, true},
        {"~4a~", "J", false, true},      {"~4A~", "J", false, true},
        {"a~b", "a~b", false, false},    {"~123~", "~123~", false, false},
        {"~4G~", "~4G~", false, false},  {"~~~", "~~~", false, false},
        {"", "", false, true},
    };
    for (const Case& c : cases) {
        Probe q;
        q.SetBinaryOperation(true);
        q.SetCode(c.code);
        SCOPED_TRACE(c.code);
        EXPECT_EQ(memoryOf(q), c.memory);
        EXPECT_EQ(q.Len(), static_cast<int>(c.memory.size()));
        EXPECT_EQ(q.Binary(), c.binary);
        EXPECT_EQ(q.BinaryOperation(), c.operationAfter);
        // Four zero bytes follow the data and are not counted in Len(), so the buffer must be
        // longer than its contents, also for empty text.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(q.Memory()[q.Len() + i], 0);
    }
    // BinaryOperation is off on a new component, and the same kind of escape then stays five plain
    // characters.
    Probe plain;
    plain.SetCode("~41~");
    EXPECT_EQ(memoryOf(plain), "~41~");
}

TEST(Intake, ComposeCodeRoundTrips)
{
    struct Case {
        std::string data;
        std::string code;
        bool binary;
    };
    // Neighbouring control bytes share one escape, and a tilde in the data is doubled. The first
    // row is therefore "A", "~0102~", "~~" and "B" put together. A tab does not make data binary.
    const std::vector<Case> cases = {
        {bytes({0x41, 0x01, 0x02, 0x7E, 0x42}), "A~0102~~~B", true},
        {bytes({0x41, 0x00}), "A~00~", true},
        {bytes({0x41, 0x09, 0x42}), bytes({0x41, 0x09, 0x42}), false},
        {"a~b", "a~b", false}, // no binary byte: "~" is not doubled
    };
    for (const Case& c : cases) {
        Probe q;
        q.LoadFromMemory(c.data.data(), static_cast<std::int32_t>(c.data.size()));
        SCOPED_TRACE(c.code);
        EXPECT_EQ(q.Code(), c.code);
        EXPECT_EQ(q.Binary(), c.binary);
        EXPECT_EQ(q.BinaryOperation(), c.binary);
        // Text without binary bytes is not escaped. Reading "a~b" back with BinaryOperation on
        // would meet a malformed escape, so only the binary rows make the round trip.
        if (!c.binary) continue;
        Probe back;
        back.SetBinaryOperation(true);
        back.SetCode(q.Code());
        EXPECT_EQ(memoryOf(back), c.data);
    }
}

TEST(Intake, DataOffsetAndCapacity)
{
    Probe q;
    q.LoadFromMemory("hello", 5);
    EXPECT_EQ(q.Len(), 5);
    EXPECT_EQ(q.Code(), "hello");
    EXPECT_EQ(q.Data(4), 'o');
    // Valid indexes end at Len() - 1, so 5 is the first one refused for "hello". FAIL covers the
    // case where nothing is thrown, which the catch alone would let pass.
    try {
        q.Data(5);
        FAIL() << "no range error";
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "5 is not within the valid range of 0..4");
    }
    EXPECT_THROW(q.SetData(-1, 0), ERangeError);
    // A write into the data composes Code anew. The byte 0x01 in place of the "h" becomes an
    // escape, and BinaryOperation goes on so that the text still reads back as the same data.
    q.SetData(0, 0x01);
    EXPECT_EQ(q.Code(), "~01~ello");
    EXPECT_TRUE(q.BinaryOperation());

    // Offset accepts one index more than there are symbols, because Offset(Count) is the end of
    // the data. With Count 1 the valid range is 0..1.
    EXPECT_EQ(q.Offset(0), 0);
    EXPECT_EQ(q.Offset(q.Count()), q.Len());
    try {
        q.Offset(q.Count() + 1);
        FAIL() << "no range error";
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "2 is not within the valid range of 0..1");
    }

    Probe c;
    c.SetEmode(-1);
    // Version 1 at level 0 holds 25 alphanumeric characters or 17 bytes; the automatic mode
    // reports the first figure while there is no data.
    EXPECT_EQ(c.GetCapacity(), 25);
    c.SetEmode(2);
    EXPECT_EQ(c.GetCapacity(), 17);
    c.LoadFromMemory(nullptr, 3); // ignored, as is a count of 0
    c.LoadFromMemory("x", 0);
    EXPECT_EQ(c.Len(), 0);
    EXPECT_EQ(c.Memory(), nullptr);
}

TEST(Intake, Files)
{
    const tessmaru::test::TempFolder folder("tessmaru-intake");
    const std::string& dir = folder.path();
    Probe q;
    q.SetBinaryOperation(true);
    q.SetCode("~41~");
    // The file receives the decoded byte and not the text "~41~", so it holds a single "A".
    q.SaveToFile(dir + "one.bin");
    std::ifstream in(dir + "one.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "A");

    Probe r;
    r.SetCode("keep");
    // A file that does not exist is passed over without an exception, whereas one that opens but
    // cannot be read, like /proc/self/mem at its start, throws. Either way the code held before
    // stays.
    r.LoadFromFile(dir + "does-not-exist.bin");
    EXPECT_EQ(r.Code(), "keep");
    r.LoadFromFile(dir + "one.bin");
    EXPECT_EQ(r.Code(), "A");

    EXPECT_THROW(r.SaveToFile(dir + "no-such-dir/x.bin"), EFileError);
    EXPECT_THROW(r.LoadFromFile("/proc/self/mem"), EFileError);
    EXPECT_EQ(r.Code(), "A");
}

// ---------------------------------------------------------------- series split and check

TEST(Split, Tables)
{
    struct Case {
        std::string data;
        std::int32_t count;
        TQRMode mode;
        std::vector<std::int32_t> offsets;
        TQRMode modeAfter;
    };
    const std::string sjis = bytes({0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4});
    // Piece lengths are rounded up if that leaves something for the last piece: 10 bytes in 4 give
    // 3, 3, 3, 1. For 9 bytes, three pieces of 3 would use up everything, so the pieces are 2, 2,
    // 2, 3. A count above the number of bytes is lowered to it, and the mode follows the final
    // count: connect from 2 on, plus above 16. Empty data keeps one empty piece.
    const std::vector<Case> cases = {
        {"0123456789", 4, qrConnect, {0, 3, 6, 9, 10}, qrConnect},
        {"012345678", 4, qrConnect, {0, 2, 4, 6, 9}, qrConnect},
        {"abc", 5, qrSingle, {0, 1, 2, 3}, qrConnect},
        {"", 1, qrSingle, {0, 0}, qrSingle},
        {std::string(40, 'x'),
         20,
         qrConnect,
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40},
         qrPlus},
        {sjis, 4, qrConnect, {0, 2, 4, 6}, qrConnect},
        // Lead bytes only: every cut lands after an odd run and moves back.
        {std::string(20, '\x81'), 4, qrConnect, {0, 4, 8, 12, 20}, qrConnect},
        {"ABC", 2, qrConnect, {0, 2, 3}, qrConnect},
    };
    for (const Case& c : cases) {
        Probe q;
        // Painting stays off so that nothing but the call below splits the data. The fields are
        // then set directly, since SetMode would correct a pair such as connect with 20 before
        // SplitCode could see it.
        q.SetSymbolEnabled(false);
        q.SetCode(c.data);
        q.FCount = c.count;
        q.FMode = c.mode;
        q.SplitCode();
        SCOPED_TRACE(c.data);
        EXPECT_EQ(q.Offsets(), c.offsets);
        EXPECT_EQ(q.Mode(), c.modeAfter);
        // Whatever SplitCode leaves behind has to pass CheckParameters, also where it lowered the
        // count or changed the mode.
        EXPECT_NO_THROW(q.CheckParameters());
    }
}

TEST(Split, SingleByteCodePageNeverMovesCuts)
{
    SetAnsiCodePage("1252");
    Probe q;
    q.SetSymbolEnabled(false);
    q.SetCode(bytes({0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}));
    q.FCount = 3;
    q.SplitCode();
    EXPECT_EQ(q.Offsets(), (std::vector<std::int32_t>{0, 2, 4, 6}));
    // Pieces of 2 would leave nothing for the fourth, so three pieces of 1 come first and the last
    // takes the remaining 3 bytes.
    q.FCount = 4;
    q.SplitCode();
    EXPECT_EQ(q.Offsets(), (std::vector<std::int32_t>{0, 1, 2, 3, 6})); // in 932 this splits 0, 2, 4, 6
    q.FCount = 6;
    q.SplitCode();
    EXPECT_EQ(q.Offsets(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // The code page is not a property of q and would outlast this test. A failed EXPECT does not
    // leave the function, so this line is still reached after one.
    SetAnsiCodePage("932");
}

// Under an ECI the cuts follow its encoding, whatever the code page: UTF-8 never
// inside a character, UTF-16 between units and never inside a surrogate pair,
// Shift JIS and the double-byte sets by their lead bytes, single-byte sets anywhere.
TEST(Split, ByTheEncodingOfTheEci)
{
    struct Case {
        std::int32_t eci;
        std::string data;
        std::int32_t count;
        std::vector<std::int32_t> offsets;
    };
    const std::string sjis = bytes({0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4});
    // A cut inside a character goes back to its start, unless that would leave an empty piece;
    // then it goes on to the character's end. In the third row the cut after 3 would be at 6,
    // inside the character that begins at 3, so it moves to 7. The surrogate pair in the first row
    // of ECI 25 sends the cut at 4 to the end, leaving two pieces instead of three.
    const std::vector<Case> cases = {
        {26, "a\u00e9\u00e9", 5, {0, 1, 3, 5}},                 // a | C3 A9 | C3 A9
        {26, "\u00e9\u00e9\u00e9", 2, {0, 2, 6}},               // the cut at 3 goes back to 2
        {26, "\u20ac\U0001F600x", 3, {0, 3, 7, 8}},             // E2 82 AC | F0 9F 98 80 | x
        {26, "\U0001F600", 4, {0, 4}},                          // one character: no cut at all
        {26, std::string("\x80\x80\x80\x80", 4), 2, {0, 2, 4}}, // no well-formed character: plain cuts
        {25, bytes({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}), 3, {0, 2, 6}},
        {25, bytes({0x00, 0x41, 0x00, 0x42, 0x00, 0x43}), 4, {0, 2, 4, 6}},
        {20, sjis, 4, {0, 2, 4, 6}},
        {3, sjis, 4, {0, 1, 2, 3, 6}},
    };
    SetAnsiCodePage("utf-8"); // no lead bytes: only the ECI moves a cut
    for (const Case& c : cases) {
        Probe q;
        q.SetSymbolEnabled(false);
        q.SetEci(c.eci);
        q.SetCode(c.data);
        q.FCount = c.count;
        // Set directly, because the cuts may leave a single piece, as in the row with one
        // character. CheckParameters accepts the result even then.
        q.FMode = qrConnect;
        q.SplitCode();
        SCOPED_TRACE(std::to_string(c.eci) + " " + std::to_string(c.count));
        EXPECT_EQ(q.Offsets(), c.offsets);
        EXPECT_NO_THROW(q.CheckParameters());
    }
    SetAnsiCodePage("932");
}

TEST(Split, MinimalSplitAndEciProperties)
{
    Probe q;
    EXPECT_EQ(q.Split(), splitClassic);
    EXPECT_EQ(q.Eci(), 0);
    q.SetVersion(1);
    q.SetEclevel(0);
    q.SetCode("1-8f08f1933B496"); // one byte segment holds it; the classic scan does not
    EXPECT_FALSE(q.SymbolDisped());
    const int paints = q.paints;
    // The data stays the same, so the new split alone makes it fit: 15 characters in one byte
    // segment take 4 + 8 + 120 = 132 bits, and 1-L has 152.
    q.SetSplit(splitMinimal);
    EXPECT_EQ(q.paints, paints + 1);
    EXPECT_TRUE(q.SymbolDisped());
    EXPECT_LE(q.SymbolBits(1), q.SymbolDataBits());
    q.SetSplit(static_cast<TQRSplit>(7)); // ignored, no paint
    EXPECT_EQ(q.Split(), splitMinimal);
    EXPECT_EQ(q.paints, paints + 1);

    q.SetCode("abcd123456789012");
    const std::vector<TQRSegment> cut = q.SymbolSegments(1);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].mode, modeByte);
    EXPECT_EQ(cut[0].length, 4);
    EXPECT_EQ(cut[1].mode, modeNumeric);
    EXPECT_EQ(cut[1].length, 12);
    // The byte segment takes 4 + 8 + 4 * 8 = 44 bits, the numeric one 4 + 10 + 40 = 54. A single
    // byte segment for all 16 characters would need 140.
    EXPECT_EQ(q.SymbolBits(1), 44 + 54);
    // Symbols are numbered from 1, so with Count 1 the number 2 is already out of range. Data that
    // the mode cannot hold is no exception but gives -1, as the next check shows.
    EXPECT_THROW(q.SymbolBits(2), ERangeError);
    q.SetEmode(modeNumeric);
    EXPECT_EQ(q.SymbolBits(1), -1); // numeric mode cannot hold the letters
    q.SetEmode(-1);

    // The designator counts in the capacity: 1-L holds 17 bytes, 16 after ECI 26.
    q.SetEmode(modeByte);
    EXPECT_EQ(q.GetCapacity(), 17);
    q.SetEci(26);
    EXPECT_EQ(q.GetCapacity(), 16);
    // 12 bits for the ECI designator, 12 for the byte segment's mode and length, and 128 for the
    // data make 152. That fills 1-L exactly, which is why the seventeenth byte no longer fits.
    EXPECT_EQ(q.SymbolBits(1), 12 + 12 + 8 * 16);
    // ECI numbers end at 999999. Values outside the range leave the old one in place, while 0 is
    // accepted and takes the designator away.
    q.SetEci(1000000); // ignored
    EXPECT_EQ(q.Eci(), 26);
    q.SetEci(-1);
    EXPECT_EQ(q.Eci(), 26);
    q.SetEci(0);
    EXPECT_EQ(q.Eci(), 0);
}

TEST(Split, ParityOnlyForConnect)
{
    Probe q;
    q.SetCode("ABC");
    q.SetMode(qrConnect);
    q.SetCount(2);
    // The parity is the XOR of all data bytes: 0x41 ^ 0x42 ^ 0x43 = 0x40.
    EXPECT_EQ(q.Parity(), 0x40);
    EXPECT_EQ(q.Offsets(), (std::vector<std::int32_t>{0, 2, 3}));
    // Painting is off while text and mode change. Otherwise "ABCDE" would first be painted as a
    // connect series and set the parity to 0x41, and the check below could not show that plus
    // leaves it alone.
    q.SetSymbolEnabled(false);
    q.SetCode("ABCDE");
    q.SetMode(qrPlus);
    q.SetSymbolEnabled(true);
    EXPECT_EQ(q.Parity(), 0x40); // a plus series keeps the parity of the last connect series
}

TEST(Check, MessagesNameTheFirstFault)
{
    struct Case {
        const char* name;
        std::function<void(Probe&)> spoil;
        const char* message;
    };
    // Each entry breaks one rule of a sound series over 6 bytes: the first offset is 0, each
    // offset is greater than the one before, the last equals Len, and single mode goes with Count
    // 1 only. Offset[2] = 2 fails because it equals Offset[1].
    const std::vector<Case> cases = {
        {"Len", [](Probe& q) { q.FLen = -1; }, "Illegal Len : -1"},
        {"Count 0", [](Probe& q) { q.FCount = 0; }, "Illegal Count : 0"},
        {"Mode", [](Probe& q) { q.FMode = static_cast<TQRMode>(5); }, "Illegal Mode : 5"},
        {"single with 2",
         [](Probe& q) {
             q.FCount = 2;
             q.FMode = qrSingle;
         },
         "Illegal Count : 2"},
        {"last offset", [](Probe& q) { q.offsets[3] = 9; }, "Illegal Offset[3] : 9"},
        {"not rising", [](Probe& q) { q.offsets[2] = 2; }, "Illegal Offset[2] : 2"},
        {"first offset", [](Probe& q) { q.offsets[0] = 1; }, "Illegal Offset[0] : 1"},
    };
    for (const Case& c : cases) {
        Probe q;
        q.SetSymbolEnabled(false);
        q.SetCode("ABCDEF");
        q.FCount = 3;
        q.FMode = qrConnect;
        q.SplitCode(); // 0, 2, 4, 6
        // The damage has to come after SplitCode, which writes the offsets anew and would undo it.
        c.spoil(q);
        try {
            q.CheckParameters();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    // Empty data is the exception to rising offsets: its one piece runs from 0 to 0 and still
    // passes.
    Probe col;
    col.SetSymbolEnabled(false);
    col.SplitCode();
    EXPECT_NO_THROW(col.CheckParameters());
}

// ---------------------------------------------------------------- geometry

TEST(Geometry, Sizes)
{
    Probe q;
    EXPECT_EQ(q.GetQuietZone(), 4);
    // Version 1 has 21 modules a side, and a quiet zone of 4 on both sides makes 29. Version 40
    // has 177, so at 10 pixels a module the width below is (177 + 8) * 10 = 1850.
    EXPECT_EQ(q.GetSymbolWidth(), 29);
    EXPECT_EQ(q.GetSymbolHeight(), 29);
    EXPECT_EQ(q.GetSymbolWidthA(), 29);
    EXPECT_EQ(q.GetSymbolHeightA(), 29);
    q.SetVersion(40);
    q.SetPxmag(10);
    EXPECT_EQ(q.GetSymbolWidth(), 1850);
    EXPECT_EQ(q.GetQuietZone(), 40);
    EXPECT_EQ(q.Margin(), 4);
    for (const int bad : {-1, 101}) {
        q.SetMargin(bad);
        EXPECT_EQ(q.Margin(), 4) << bad;
    }
    q.SetMargin(0);
    EXPECT_EQ(q.GetQuietZone(), 0);
    EXPECT_EQ(q.GetSymbolWidth(), 1770);
    q.SetMargin(100);
    EXPECT_EQ(q.GetSymbolHeight(), 3770);
    // Pxmag refuses 0 and 11 as ever; the scale beyond it is a writer of its own.
    q.SetMargin(4);
    for (const int bad : {0, 11}) {
        q.SetPxmag(bad);
        EXPECT_EQ(q.Pxmag(), 10) << bad;
    }
    // The module scale goes up to 100 and leaves Pxmag as it was, yet it is the scale that sizes
    // follow: 185 * 100 = 18500. Writing Pxmag later sets both.
    q.SetModuleScale(100);
    EXPECT_EQ(q.Pxmag(), 10);
    EXPECT_EQ(q.ModuleScale(), 100);
    EXPECT_EQ(q.GetSymbolWidth(), 18500);
    EXPECT_EQ(q.GetQuietZone(), 400);
    q.SetModuleScale(101);
    EXPECT_EQ(q.ModuleScale(), 100);
    q.SetPxmag(2);
    EXPECT_EQ(q.ModuleScale(), 2);

    Probe g;
    g.SetSymbolEnabled(false);
    g.SetSymbolSpaceLeft(3);
    g.SetSymbolSpaceRight(-5);
    g.SetSymbolSpaceUp(7);
    // The spaces are added to the symbol's 29 pixels: 29 + 3 - 5 = 27 across and 29 + 7 = 36 down.
    EXPECT_EQ(g.GetSymbolWidthS(), 27); // negative spaces shrink the cell
    EXPECT_EQ(g.GetSymbolHeightS(), 36);
    struct Grid {
        int count, column, widthCells, heightCells;
    };
    // A series that does not fill its first row is only as wide as its symbols, so 3 symbols in 16
    // columns take 3 cells. Rows are rounded up: 5 symbols in 2 columns need 3.
    for (const Grid c : {Grid{3, 16, 3, 1}, Grid{5, 2, 2, 3}, Grid{4, 2, 2, 2}}) {
        g.FCount = c.count;
        g.SetColumn(c.column);
        EXPECT_EQ(g.GetSymbolWidthA(), c.widthCells * g.GetSymbolWidthS());
        EXPECT_EQ(g.GetSymbolHeightA(), c.heightCells * g.GetSymbolHeightS());
    }
}

// ---------------------------------------------------------------- PBM text

TEST(PBM, LayoutOfOneSymbol)
{
    // The component's own quiet zone of 4 modules, and the margins beyond it.
    struct Case {
        int p, m;
    };
    for (const Case k : {Case{1, 4}, Case{3, 4}, Case{1, 0}, Case{2, 1}, Case{3, 7}}) {
        const int p = k.p, m = k.m;
        SCOPED_TRACE("pxmag " + std::to_string(p) + ", margin " + std::to_string(m));
        Probe q;
        q.SetPxmag(p);
        q.SetMargin(m);
        q.SetCode("PBM");
        const auto& pbm = q.GetPBM();
        const int w = (21 + 2 * m) * p;
        // Three heading lines, then two empty lines and w pixel rows for the one symbol.
        ASSERT_EQ(pbm.size(), static_cast<std::size_t>(3 + 2 + w));
        EXPECT_EQ(pbm[0], "P1");
        EXPECT_EQ(pbm[1], "Single Mode (Count = 1)");
        EXPECT_EQ(pbm[2], std::to_string(w) + " " + std::to_string(w));
        EXPECT_EQ(pbm[3], "");
        EXPECT_EQ(pbm[4], "");
        std::string quiet;
        for (int i = 0; i < w; ++i) quiet += " 0";
        for (int i = 0; i < w; ++i) {
            const std::string& line = pbm[5 + i];
            // Every pixel is a space and a digit, so pixel x has its digit at 2 * x + 1. The
            // length is asserted because the checks below index into the line.
            ASSERT_EQ(line.size(), static_cast<std::size_t>(2 * w));
            if (i < m * p || i >= w - m * p) {
                EXPECT_EQ(line, quiet);
            }
            EXPECT_EQ(line.substr(0, 2 * m * p), quiet.substr(0, 2 * m * p));
            EXPECT_EQ(line.substr(line.size() - 2 * m * p), quiet.substr(0, 2 * m * p));
            for (int x = 0; x < w; ++x) {
                // Maps a pixel back to its module. With 3 pixels a module and a margin of 4, rows
                // 12 to 14 give 4 - 4 = 0. Pixels of the quiet zone fall outside 0..20, and the
                // range test keeps them from reaching ModuleDark.
                const int r = i / p - m, c = x / p - m;
                const bool dark = r >= 0 && r < 21 && c >= 0 && c < 21 && q.ModuleDark(r, c);
                ASSERT_EQ(line[2 * x + 1], dark ? '1' : '0') << "line " << i << " pixel " << x;
            }
        }
    }
}

TEST(PBM, SeriesAndShortfall)
{
    Probe q;
    q.SetCode("ABCDEFGHI");
    q.SetMode(qrConnect);
    q.SetCount(3);
    // Held as a copy, so that later calls of GetPBM are compared with the text as it was first
    // read.
    std::vector<std::string> first = q.GetPBM();
    EXPECT_EQ(first[1], "Connect Mode (Count = 3)");
    EXPECT_EQ(first.size(), static_cast<std::size_t>(3 + 3 * (2 + 29)));
    // The symbol counter stands one past the last of the three symbols once the whole series has
    // been written.
    EXPECT_EQ(q.icount, 4);
    EXPECT_EQ(q.GetPBM(), first); // reading twice gives the same text

    // What only concerns the picture leaves the text alone.
    q.SetReverse(true);
    q.SetAngle(90);
    q.SetSymbolColor(0x123456);
    q.SetColumn(2);
    q.SetCommentUp("up");
    q.SetSymbolSpaceLeft(9);
    EXPECT_EQ(q.GetPBM(), first);

    // The second of three pieces does not fit numeric mode.
    Probe s;
    s.SetCode("123ABC789");
    s.SetMode(qrConnect);
    s.SetCount(3);
    s.SetEmode(0);
    // The pieces are "123", "ABC" and "789". The text ends after the first symbol, giving 3 + 2 +
    // 29 lines, though the heading still names the full count. The counter stays at 2, the symbol
    // that failed.
    const auto& pbm = s.GetPBM();
    EXPECT_EQ(pbm.size(), static_cast<std::size_t>(3 + 2 + 29));
    EXPECT_EQ(pbm[1], "Connect Mode (Count = 3)");
    EXPECT_EQ(s.icount, 2);
}
