// SPDX-License-Identifier: MIT
// The minimal cut of automatic mode against an exhaustive search over every cut of
// short strings, its bounds (never above the classic scan or one segment of any
// mode), and the ECI designator at the head of the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Encoder.h"
#include "SampleData.h"

using namespace tessmaru;
using namespace tessmaru::sample;

namespace {

// The cost of a segment as the standard counts it, written out apart from the
// encoder's own.
int segmentCost(const std::int32_t (&cilength)[4], int mode, int bytes)
{
    const int head = 4 + cilength[mode];
    switch (mode) {
    case modeNumeric: return head + 10 * (bytes / 3) + (bytes % 3 == 1 ? 4 : bytes % 3 == 2 ? 7 : 0);
    case modeAlnum: return head + 11 * (bytes / 2) + (bytes % 2 ? 6 : 0);
    case modeByte: return head + 8 * bytes;
    default: return head + 13 * (bytes / 2);
    }
}

bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool isAlnum(std::uint8_t b) { return isDigit(b) || (b >= 'A' && b <= 'Z') || std::string(" $%*+-./:").find(static_cast<char>(b)) != std::string::npos; }
bool isKanji(const Bytes& b, std::size_t i) { return i + 1 < b.size() && IsKanjiPair(b[i], b[i + 1]); }

// The fewest bits of any cut of the bytes: every byte tries every mode that can
// write it (a kanji character its two bytes at once), and bytes of one mode side by
// side form one segment (two segments of a mode side by side never cost less than
// one of them both).
class ExhaustiveCut {
public:
    ExhaustiveCut(const std::int32_t (&cilength)[4], const Bytes& data, bool kanji)
        : cilength_(cilength), data_(data), kanji_(kanji)
    {
    }

    int Fewest()
    {
        best_ = 1 << 30;
        if (data_.empty()) return 0;
        walk(0, -1, 0, 0);
        return best_;
    }

private:
    void walk(std::size_t i, int mode, int run, int closed)
    {
        if (i == data_.size()) {
            best_ = std::min(best_, closed + segmentCost(cilength_, mode, run));
            return;
        }
        auto go = [&](int m, int step) {
            if (m == mode) walk(i + step, m, run + step, closed);
            else walk(i + step, m, step, mode < 0 ? 0 : closed + segmentCost(cilength_, mode, run));
        };
        if (isDigit(data_[i])) go(modeNumeric, 1);
        if (isAlnum(data_[i])) go(modeAlnum, 1);
        go(modeByte, 1);
        if (kanji_ && isKanji(data_, i)) go(modeKanji, 2);
    }

    const std::int32_t (&cilength_)[4];
    const Bytes& data_;
    const bool kanji_;
    int best_ = 0;
};

// Every string of up to `length` tokens of the alphabet, as bytes.
std::vector<Bytes> allStrings(const std::vector<std::string>& alphabet, int length)
{
    std::vector<Bytes> out{{}};
    for (std::size_t from = 0; length-- > 0;) {
        const std::size_t to = out.size();
        for (std::size_t i = from; i < to; ++i)
            for (const std::string& t : alphabet) {
                Bytes b = out[i];
                b.insert(b.end(), t.begin(), t.end());
                out.push_back(std::move(b));
            }
        from = to;
    }
    return out;
}

std::vector<TQRSegment> segmentsOf(TQREncoder& e)
{
    std::vector<TQRSegment> out(static_cast<std::size_t>(e.srclen) + 1);
    out.resize(static_cast<std::size_t>(e.PlanSegments(out.data(), static_cast<std::int32_t>(out.size()))));
    return out;
}

// The cut covers the data, each segment holds only what its mode writes, and its
// bits are what StreamBits reports.
void expectSoundCut(TQREncoder& e, const Bytes& data)
{
    int at = 0, bits = e.HeaderBits();
    for (const TQRSegment& s : segmentsOf(e)) {
        ASSERT_GT(s.length, 0);
        for (int i = at; i < at + s.length; ++i) {
            const bool holds = s.mode == modeNumeric ? isDigit(data[i])
                               : s.mode == modeAlnum ? isAlnum(data[i])
                               : s.mode == modeKanji ? (i - at) % 2 == 1 || isKanji(data, i)
                                                     : true;
            ASSERT_TRUE(holds) << "mode " << s.mode << " at " << i;
        }
        ASSERT_TRUE(s.mode != modeKanji || s.length % 2 == 0);
        bits += segmentCost(e.vertable[e.FVersion].cilength, s.mode, s.length);
        at += s.length;
    }
    EXPECT_EQ(at, static_cast<int>(data.size()));
    EXPECT_EQ(bits, e.StreamBits());
}

std::string hexOf(const Bytes& b)
{
    std::string s;
    for (std::uint8_t c : b) s += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
    return s;
}

} // namespace

// Digits, capitals, lower case and two kanji characters: 0x88 0x9F, whose bytes
// also pair the other way round (0x9F 0x88 is a kanji character too), and 0x88
// 0x41, whose second byte is a capital. The count indicators change between the
// versions 9 and 10 and between 26 and 27.
TEST(MinimalSplit, FewestBitsOfAnyCutOfShortStrings)
{
    const std::vector<std::string> alphabet = {"1", "A", "a", "\x88\x9F", "\x88\x41"};
    const std::vector<Bytes> strings = allStrings(alphabet, 6);
    auto e = std::make_unique<TQREncoder>();
    e->FSplit = splitMinimal;
    for (const std::int32_t version : {9, 10, 26, 27}) {
        e->FVersion = version;
        int split = 0; // strings whose fewest bits need more than one segment
        for (const Bytes& data : strings) {
            SCOPED_TRACE(std::to_string(version) + " \"" + hexOf(data) + "\"");
            load(*e, data);
            ExhaustiveCut search(e->vertable[version].cilength, data, true);
            ASSERT_EQ(e->StreamBits(), search.Fewest());
            expectSoundCut(*e, data);
            if (segmentsOf(*e).size() > 1) ++split;
        }
        EXPECT_GT(split, 500) << "the alphabet no longer makes cuts worth having";
    }
}

TEST(MinimalSplit, WithoutKanjiUnderAnEciOtherThanShiftJIS)
{
    const std::vector<std::string> alphabet = {"1", "A", "a", "\x88\x9F", "\xE3\x81\x82"};
    auto e = std::make_unique<TQREncoder>();
    e->FSplit = splitMinimal;
    for (const std::int32_t eci : {20, 26}) {
        e->FEci = eci;
        for (const std::int32_t version : {9, 27}) {
            e->FVersion = version;
            for (const Bytes& data : allStrings(alphabet, 5)) {
                SCOPED_TRACE(std::to_string(eci) + " " + std::to_string(version) + " \"" + hexOf(data) + "\"");
                load(*e, data);
                ExhaustiveCut search(e->vertable[version].cilength, data, eci == 20);
                ASSERT_EQ(e->StreamBits(), e->HeaderBits() + search.Fewest());
                expectSoundCut(*e, data);
            }
        }
    }
}

// On mixed text of every length up to a few hundred bytes: never more bits than the
// classic scan or one segment of any mode that holds the data, and MakeSymbol fits
// exactly when the bits do.
TEST(MinimalSplit, NeverAboveTheClassicScanOrOneSegment)
{
    Rng rng = announcedRng(0x5E6C0DE5);
    auto e = std::make_unique<TQREncoder>();
    for (int round = 0; round < 400; ++round) {
        const Bytes data = mixedText(rng, 1 + rng.below(400));
        const std::int32_t version = static_cast<std::int32_t>(1 + rng.below(40));
        SCOPED_TRACE(std::to_string(round) + " at version " + std::to_string(version));
        load(*e, data);
        configure(*e, version, static_cast<std::int32_t>(rng.below(4)), -1, -1);
        e->FSplit = splitClassic;
        const std::int32_t classic = e->StreamBits();
        e->FSplit = splitMinimal;
        const std::int32_t minimal = e->StreamBits();
        EXPECT_LE(minimal, classic);
        for (std::int32_t mode = modeNumeric; mode <= modeKanji; ++mode) {
            e->FEmode = mode;
            const std::int32_t single = e->StreamBits();
            if (single >= 0) {
                EXPECT_LE(minimal, single) << modeName(mode);
            }
        }
        e->FEmode = -1;
        EXPECT_EQ(e->MakeSymbol() == 0, minimal <= e->DataBits());
    }
}

// Data that one byte segment holds and the classic scan refuses, and the cut's
// segments of a known string.
TEST(MinimalSplit, KnownAnswers)
{
    auto e = std::make_unique<TQREncoder>();
    const std::string refused = "1-8f08f1933B496";
    load(*e, Bytes(refused.begin(), refused.end()));
    configure(*e, 1, 0, -1, -1);
    EXPECT_EQ(e->MakeSymbol(), -1);
    e->FSplit = splitMinimal;
    EXPECT_EQ(e->MakeSymbol(), 0);
    EXPECT_LE(e->StreamBits(), 4 + 8 + 8 * 15); // one byte segment
    EXPECT_LE(e->StreamBits(), e->DataBits());

    // Version 1: four bytes and twelve digits apart cost 44 + 54 = 98 bits, one
    // byte segment 140.
    const std::string mixed = "abcd123456789012";
    load(*e, Bytes(mixed.begin(), mixed.end()));
    const auto cut = segmentsOf(*e);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].mode, modeByte);
    EXPECT_EQ(cut[0].length, 4);
    EXPECT_EQ(cut[1].mode, modeNumeric);
    EXPECT_EQ(cut[1].length, 12);
    EXPECT_EQ(e->StreamBits(), 4 + 8 + 32 + 4 + 10 + 40);
}

// The designator after the structured append header, in 8, 16 or 24 bits, counted
// in every size check; kanji mode only under Shift JIS.
TEST(Eci, KnownCodewords)
{
    struct Case {
        std::int32_t eci;
        std::string data;
        std::int32_t emode;
        TQRSplit split;
        bool connect;
        std::string codewords; // 1-M
    };
    const Case cases[] = {
        {26, "\xC3\xA9", -1, splitClassic, false, "71 A4 02 C3 A9 00 EC 11 EC 11 EC 11 EC 11 EC 11"},
        {26, "\xC3\xA9", -1, splitMinimal, false, "71 A4 02 C3 A9 00 EC 11 EC 11 EC 11 EC 11 EC 11"},
        {899, "A", modeByte, splitClassic, false, "78 38 34 01 41 00 EC 11 EC 11 EC 11 EC 11 EC 11"},
        {999999, "A", modeByte, splitMinimal, false, "7C F4 23 F4 01 41 00 EC 11 EC 11 EC 11 EC 11 EC"},
        {26, "ab", -1, splitMinimal, true, "31 25 A7 1A 40 26 16 20 EC 11 EC 11 EC 11 EC 11"},
        {20, "\x93\x5F\xE4\xAA", -1, splitClassic, false, "71 48 02 6C FE AA 80 EC 11 EC 11 EC 11 EC 11 EC"},
        {20, "\x93\x5F\xE4\xAA", -1, splitMinimal, false, "71 48 02 6C FE AA 80 EC 11 EC 11 EC 11 EC 11 EC"},
    };
    auto e = std::make_unique<TQREncoder>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.eci) + " " + hexOf(Bytes(c.data.begin(), c.data.end())));
        load(*e, Bytes(c.data.begin(), c.data.end()));
        configure(*e, 1, 1, c.emode, -1);
        e->FEci = c.eci;
        e->FSplit = c.split;
        e->FMode = c.connect ? qrConnect : qrSingle;
        e->FCount = 3;
        e->icount = 2;
        e->FParity = 0x5A;
        ASSERT_EQ(e->MakeSymbol(), 0);
        std::string hex;
        char buf[4];
        for (int i = 0; i < e->Level().dwcount; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", e->dataword[i]);
            hex += (i ? " " : "") + std::string(buf);
        }
        EXPECT_EQ(hex, c.codewords);
    }
}

TEST(Eci, KanjiOnlyUnderShiftJISAndTheDesignatorCounted)
{
    auto e = std::make_unique<TQREncoder>();
    const Bytes kanji = {0x93, 0x5F, 0xE4, 0xAA};
    for (const TQRSplit split : {splitClassic, splitMinimal}) {
        e->FSplit = split;
        for (const std::int32_t eci : {0, 20, 26, 3}) {
            e->FEci = eci;
            load(*e, kanji);
            configure(*e, 1, 3, -1, -1);
            ASSERT_EQ(e->MakeSymbol(), 0);
            EXPECT_EQ(e->FEmodeR, eci == 0 || eci == 20 ? modeKanji : modeByte) << eci;
        }
        // 1-H holds 72 bits: 7 bytes alone (68 bits), not after a designator.
        load(*e, Bytes(7, 'a'));
        e->FEci = 0;
        EXPECT_EQ(e->MakeSymbol(), 0);
        e->FEci = 26;
        EXPECT_EQ(e->MakeSymbol(), -1);
        EXPECT_EQ(e->StreamBits(), 68 + 12);
        EXPECT_EQ(e->SegmentCapacity(modeByte), 6);
        e->FEci = 0;
        EXPECT_EQ(e->SegmentCapacity(modeByte), 7);
    }
}
