// SPDX-License-Identifier: MIT
// Texts typed in UTF-8 through the component's text entry: the encoding and designator
// each kind of text takes, and every symbol read back as the text typed by zxing-cpp
// and by zbar; the comments in a code page of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bitmap.h"
#include "CodePage.h"
#include "QRCode.h"
#include "SymbolReaders.h"
#include "TextEntry.h"

using namespace tessmaru;

namespace {

std::string times(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

oracle::GrayImage pictureOf(TQRCode& q)
{
    const TBitmap& b = *q.Picture.AsBitmap();
    return oracle::GrayFromBgra(b.ScanLine(0), b.Width(), b.Height(), b.RowBytes());
}

// The smallest version at level L that holds the text, painted.
TQRText paintText(TQRCode& q, const std::string& utf8, TQRSplit split = splitMinimal)
{
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetPxmag(3);
    q.SetSplit(split);
    q.SetSymbolDebug(true);
    const TQRText text = q.SetText(utf8);
    q.SetSymbolEnabled(true);
    std::int32_t v = 1;
    for (; v <= 40; ++v) {
        q.SetVersion(v);
        if (q.SymbolDisped()) break;
    }
    q.SetSymbolDebug(false);
    q.SetVersion(v);
    return text;
}

struct Case {
    const char* what;
    std::string utf8;
    TQRTextEncoding encoding;
    std::int32_t eci;
};

const std::vector<Case> cases = {
    {"ASCII", "HELLO world 123", TQRTextEncoding::ascii, 0},
    {"kanji, all in kanji mode", "日本語のテキスト", TQRTextEncoding::shiftJis, 0},
    {"half-width katakana, only bytes can hold them", "ｶﾞ", TQRTextEncoding::shiftJis, eciShiftJIS},
    {"kanji among ASCII, cut into bytes", "a漢b", TQRTextEncoding::shiftJis, eciShiftJIS},
    {"accented Latin", "àéîõüçñ", TQRTextEncoding::latin1, 3},
    {"Latin with a euro sign, beyond ISO-8859-1", "café €5", TQRTextEncoding::utf8, eciUTF8},
    {"emoji", "ok 😀", TQRTextEncoding::utf8, eciUTF8},
};

} // namespace

TEST(TextEntry, EachKindOfTextTakesItsEncodingAndReadsBackAsTyped)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQRCode q;
        const TQRText text = paintText(q, c.utf8);
        EXPECT_EQ(text.encoding, c.encoding);
        EXPECT_EQ(text.eci, c.eci);
        EXPECT_EQ(q.Eci(), c.eci);
        EXPECT_EQ(text.lost, 0u);
        ASSERT_TRUE(q.SymbolDisped());
        const oracle::GrayImage image = pictureOf(q);
        const auto zxing = oracle::ReadWithZXing(image);
        ASSERT_EQ(zxing.size(), 1u);
        EXPECT_EQ(zxing[0].text, c.utf8) << "zxing-cpp";
        const auto zbar = oracle::ReadTextWithZBar(image);
        ASSERT_EQ(zbar.size(), 1u);
        EXPECT_EQ(zbar[0], c.utf8) << "zbar";
    }
}

TEST(TextEntry, TheCutDecidesTheShiftJisDesignator)
{
    // Kanji in kanji mode need none, whichever cut; a fixed byte mode writes them as
    // bytes, which readers would guess at; kanji mode never needs one.
    EXPECT_EQ(EncodeText("日本語", "auto", -1, splitClassic).eci, 0);
    EXPECT_EQ(EncodeText("日本語", "auto", modeByte).eci, eciShiftJIS);
    EXPECT_EQ(EncodeText("日本語", "auto", modeKanji).eci, 0);
    // A long kanji run between ASCII stays in kanji mode: no designator.
    EXPECT_EQ(EncodeText("ID " + times("漢", 40) + " end").eci, 0);
}

TEST(TextEntry, AccentedLatinIsAsSmallAsInIso88591)
{
    // UTF-8 with ECI 26 took version 11 at L; one byte a character fits version 7.
    TQRCode q;
    q.SetEclevel(0);
    const TQRText text = paintText(q, times("àéîõüçñ", 20));
    EXPECT_EQ(text.encoding, TQRTextEncoding::latin1);
    EXPECT_LE(q.Version(), 7);
}

TEST(TextEntry, NamedCodePagesAreTakenAsNamed)
{
    const TQRText utf8 = EncodeText("ｶﾞ", "UTF-8");
    EXPECT_EQ(utf8.eci, eciUTF8);
    EXPECT_EQ(utf8.bytes, "ｶﾞ");
    const TQRText sjis = EncodeText("ｶﾞé", "932");
    EXPECT_EQ(sjis.eci, 0);
    EXPECT_EQ(sjis.bytes, "\xB6\xDE?");
    EXPECT_EQ(sjis.lost, 1u);
    EXPECT_EQ(EncodeText("\xFF", "auto").lost, 1u);
}

TEST(TextEntry, CommentsDrawInTheirOwnCodePage)
{
    auto comment = [](const std::string& bytes, const std::string& page) {
        TQRCode q;
        q.SetSymbolEnabled(false);
        q.SetMatch(true);
        q.SetSymbolSpaceUp(24);
        EXPECT_TRUE(q.SetCommentCodePage(page));
        q.SetCommentUp(bytes);
        q.SetCode("A");
        q.SetSymbolEnabled(true);
        const TBitmap& b = *q.Picture.AsBitmap();
        return std::vector<std::uint8_t>(b.ScanLine(0), b.ScanLine(0) + b.RowBytes() * 24);
    };
    // "é" drawn from its UTF-8 bytes under "utf-8" and from its byte in ISO-8859-1
    // looks the same; the ANSI code page (932) has no such character.
    const auto fromUtf8 = comment("\xC3\xA9", "utf-8");
    EXPECT_EQ(fromUtf8, comment("\xE9", "ISO-8859-1"));
    EXPECT_NE(fromUtf8, comment("?", ""));
    TQRCode q;
    EXPECT_FALSE(q.SetCommentCodePage("no-such-code-page"));
    EXPECT_EQ(q.CommentCodePage(), "");
}
