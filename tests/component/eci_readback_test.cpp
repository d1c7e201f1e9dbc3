// SPDX-License-Identifier: MIT
// Nothing lost under ECI: UTF-8 text with ECI 26 (and Shift JIS with ECI 20), in one
// symbol and across a structured append series, reads back as the text given by
// zxing-cpp and by zbar, which both decode by the designator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bitmap.h"
#include "CodePage.h"
#include "QRCode.h"
#include "SymbolReaders.h"

using namespace tessmaru;

namespace {

struct Text {
    const char* what;
    std::string utf8;
};

const std::vector<Text> texts = {
    {"accented Latin", "Ça déjà vu: naïve façade, Ærø, Łódź, Straße"},
    {"symbols", "€ 100 ≠ ∑ ™ ☃ → ½ °C"},
    {"emoji", "ok 😀🎉👍🏽 done"},
    {"Japanese", "日本語のテキストとカタカナ、ＱＲコード"},
    {"mixed", "ID 0012345678 – Ünïcødé 漢字 😀 ABC-123"},
};

oracle::GrayImage pictureOf(TQRCode& q)
{
    const TBitmap& b = *q.Picture.AsBitmap();
    return oracle::GrayFromBgra(b.ScanLine(0), b.Width(), b.Height(), b.RowBytes());
}

// Paints the bytes as count symbols (one: a single symbol) with the designator.
void paint(TQRCode& q, const std::string& bytes, std::int32_t eci, std::int32_t count)
{
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetPxmag(3);
    q.SetEclevel(1);
    q.SetSplit(splitMinimal);
    q.SetEci(eci);
    q.SetNumbering(nbrNone);
    q.SetSymbolSpaceLeft(12);
    q.SetSymbolSpaceRight(12);
    q.SetMode(count > 1 ? qrConnect : qrSingle);
    q.SetCount(count);
    q.SetCode(bytes);
    for (std::int32_t v = 1; v <= 40 && !q.SymbolDisped(); ++v) {
        q.SetSymbolEnabled(true);
        q.SetVersion(v);
    }
}

void expectReadBack(TQRCode& q, const std::string& utf8)
{
    ASSERT_TRUE(q.SymbolDisped());
    const oracle::GrayImage image = pictureOf(q);
    const auto zxing = oracle::ReadWithZXing(image);
    ASSERT_EQ(zxing.size(), static_cast<std::size_t>(q.Count()));
    std::string joined;
    for (const auto& s : zxing) {
        EXPECT_TRUE(s.hasECI);
        joined += s.text; // each piece ends between characters, so each decodes alone
    }
    EXPECT_EQ(joined, utf8) << "zxing-cpp";
    const auto zbar = oracle::ReadTextWithZBar(image);
    ASSERT_EQ(zbar.size(), 1u) << "zbar joins a whole series";
    EXPECT_EQ(zbar[0], utf8) << "zbar";
}

} // namespace

TEST(EciReadBack, Utf8InOneSymbolAndAcrossASeries)
{
    for (const Text& t : texts)
        for (const std::int32_t count : {1, 3, 5}) {
            SCOPED_TRACE(std::string(t.what) + ", " + std::to_string(count) + " symbol(s)");
            TQRCode q;
            paint(q, t.utf8, eciUTF8, count);
            EXPECT_EQ(q.Count(), count);
            expectReadBack(q, t.utf8);
        }
}

TEST(EciReadBack, ShiftJISWithItsDesignatorKeepsKanjiMode)
{
    SetAnsiCodePage("932");
    const std::string utf8 = texts[3].utf8;
    const std::string sjis = ToAnsi(utf8);
    ASSERT_EQ(FromAnsi(sjis), utf8);
    for (const std::int32_t count : {1, 3}) {
        SCOPED_TRACE(count);
        TQRCode q;
        paint(q, sjis, eciShiftJIS, count);
        EXPECT_EQ(q.SymbolSegments(1)[0].mode, modeKanji);
        expectReadBack(q, utf8);
    }
}
