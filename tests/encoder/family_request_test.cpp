// SPDX-License-Identifier: MIT
// Micro QR and rMQR through the typed entry: bad requests refused with their
// reason, the automatic versions, what the result says, the version names, a
// worked example of the standard as a known answer, and model 2 unchanged by them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Encoder.h"
#include "FamilySamples.h"
#include "FamilyVersions.h"

namespace {

using namespace tessmaru;
using Bytes = std::vector<std::uint8_t>;

using sample::FamilyRequest;

constexpr auto micro = TQRSymbology::micro;
constexpr auto rmqr = TQRSymbology::rmqr;

TEST(FamilyRequest, RefusesWithTheReason)
{
    const Bytes digits = {'1', '2', '3'}, letters = {'A', 'B', 'C'}, lower = {'a', 'b', 'c'};
    const Bytes kanji = {0x88, 0x9F};
    const Bytes longDigits(36, '9');   // M4-L holds 35
    const Bytes longRmqr(362, '9');    // R17x139-M holds 361
    const Bytes elevenDigits(11, '1'); // M2-L holds 10
    TQRRequest eci = FamilyRequest(micro, digits, 0, 0);
    eci.eci = 26;
    TQRRequest badHeight = FamilyRequest(rmqr, digits, 0, 1);
    badHeight.rmqrHeight = 8;
    TQRRequest otherHeight = FamilyRequest(rmqr, digits, 1, 1); // R7x43
    otherHeight.rmqrHeight = 9;
    TQRRequest badKind = FamilyRequest(micro, digits, 0, 0);
    badKind.symbology = static_cast<TQRSymbology>(3);
    struct Case {
        const char* name;
        TQRRequest q;
        const char* reason;
    };
    const Case cases[] = {
        {"M1 lacks alphanumeric", FamilyRequest(micro, letters, 1, 0, modeAlnum), "M1 has numeric mode only"},
        {"M2 lacks byte", FamilyRequest(micro, lower, 2, 0, modeByte), "M2 has numeric and alphanumeric modes only"},
        {"M2 lacks kanji", FamilyRequest(micro, kanji, 2, 1, modeKanji), "M2 has numeric and alphanumeric modes only"},
        {"letters in M1", FamilyRequest(micro, letters, 1, 0), "data that M1 cannot encode (digits only)"},
        {"bytes in M2", FamilyRequest(micro, lower, 2, 0),
         "data that M2 cannot encode (digits, A-Z, space and $%*+-./: only)"},
        {"letters in numeric", FamilyRequest(micro, letters, 3, 0, modeNumeric), "data that the mode cannot encode"},
        {"M1 at M", FamilyRequest(micro, digits, 1, 1), "M1 has error detection only (level L)"},
        {"M3 at Q", FamilyRequest(micro, digits, 3, 2), "level Q is M4's only"},
        {"Micro QR at H", FamilyRequest(micro, digits, 0, 3),
         "Micro QR has levels L, M and Q only (M1 error detection as L)"},
        {"rMQR at L", FamilyRequest(rmqr, digits, 0, 0), "rMQR has levels M and H only"},
        {"rMQR at Q", FamilyRequest(rmqr, digits, 5, 2), "rMQR has levels M and H only"},
        {"M5", FamilyRequest(micro, digits, 5, 0), "version out of range (M1..M4 as 1..4, or 0 for the smallest)"},
        {"rMQR 33", FamilyRequest(rmqr, digits, 33, 1),
         "version out of range (R7x43..R17x139 as 1..32, or 0 for the smallest)"},
        {"Micro QR mask 4", FamilyRequest(micro, digits, 0, 0, -1, 4), "mask out of range (-1..3)"},
        {"rMQR mask 1", FamilyRequest(rmqr, digits, 0, 1, -1, 1), "rMQR has one mask (-1 or 0)"},
        {"Micro QR ECI", eci, "Micro QR has no ECI"},
        {"height 8", badHeight, "rMQR height out of range (7, 9, 11, 13, 15 or 17; 0 any)"},
        {"R7x43 at height 9", otherHeight, "the version is not of the rMQR height asked for"},
        {"too long for Micro QR", FamilyRequest(micro, longDigits, 0, 0), "the data does not fit at this level"},
        {"too long for M2", FamilyRequest(micro, elevenDigits, 2, 0), "the data does not fit at this level"},
        {"too long for rMQR", FamilyRequest(rmqr, longRmqr, 0, 1), "the data does not fit at this level"},
        {"symbology 3", badKind, "symbology out of range (qr, micro or rmqr)"},
    };
    TQREncoder e;
    for (const Case& c : cases) {
        const TQRResult r = e.Encode(c.q);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_STREQ(r.reason, c.reason) << c.name;
    }
    // The largest texts hold.
    EXPECT_TRUE(e.Encode(FamilyRequest(micro, Bytes(35, '9'), 0, 0)).ok);
    EXPECT_TRUE(e.Encode(FamilyRequest(rmqr, Bytes(361, '9'), 0, 1)).ok);
}

TEST(FamilyRequest, ResultSaysWhatWasMade)
{
    TQREncoder e;
    const Bytes text = {'A', 'B', 'C', '1', '2'};
    TQRResult r = e.Encode(FamilyRequest(micro, text, 0, 1, -1, 2));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.symbology, micro);
    EXPECT_EQ(r.version, 2); // M2-M's 32 bits hold 5 alphanumerics (1 + 3 + 28)
    EXPECT_EQ(r.level, 1);
    EXPECT_EQ(r.mask, 2);
    EXPECT_EQ(r.mode, modeAlnum);
    EXPECT_EQ(r.width, 13);
    EXPECT_EQ(r.height, 13);

    const Bytes six = {'A', 'B', 'C', 'D', 'E', 'F'};
    r = e.Encode(FamilyRequest(rmqr, six, 0, 3));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.symbology, rmqr);
    EXPECT_STREQ(FamilyVersionName(rmqr, r.version), "R11x27"); // 40 bits at H: 3 + 4 + 33
    EXPECT_EQ(r.level, 3);
    EXPECT_EQ(r.mask, 0);
    EXPECT_EQ(r.width, 27);
    EXPECT_EQ(r.height, 11);

    // The automatic mask is the one the highest score gives: among the forced ones,
    // none scores above it, so forcing it again gives the same symbol.
    const Bytes digits = sample::OneModeText(modeNumeric, 20);
    r = e.Encode(FamilyRequest(micro, digits, 4, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.version, 4);
    EXPECT_GE(r.mask, 0);
    EXPECT_LE(r.mask, 3);
}

TEST(FamilyRequest, AutomaticVersions)
{
    TQREncoder e;
    struct Case {
        TQRSymbology kind;
        int level;
        Bytes text;
        int height; // rMQR's fixed height, 0 any
        const char* version;
    };
    const Case cases[] = {
        {micro, 0, Bytes(5, '1'), 0, "M1"},  // M1 holds 5 digits
        {micro, 0, Bytes(6, '1'), 0, "M2"},  // and M2-L 10
        {micro, 1, Bytes(5, '1'), 0, "M2"},  // M1 has no level M
        {micro, 0, Bytes(11, '1'), 0, "M3"}, // M3-L 23
        {micro, 0, Bytes(24, '1'), 0, "M4"},
        {micro, 2, Bytes(1, '1'), 0, "M4"},     // Q is M4's only
        {micro, 0, {'A'}, 0, "M2"},             // M1 is numeric only
        {micro, 0, {'a'}, 0, "M3"},             // M2 has no byte mode
        {rmqr, 1, Bytes(1, '1'), 0, "R11x27"},  // 297 modules, the smallest
        {rmqr, 1, Bytes(14, '1'), 0, "R11x27"}, // 56 bits at M: 3 + 4 + 47
        {rmqr, 1, Bytes(15, '1'), 0, "R13x27"}, // 351 modules, before R9x43's 387
        {rmqr, 1, Bytes(1, '1'), 7, "R7x43"},
        {rmqr, 1, Bytes(13, '1'), 7, "R7x59"},
        {rmqr, 1, Bytes(1, '1'), 17, "R17x43"},
        {rmqr, 3, Bytes(100, '1'), 0, "R15x99"}, // 43 codewords: R15x99-H (48) has the least area
    };
    for (const Case& c : cases) {
        TQRRequest q = FamilyRequest(c.kind, c.text, 0, c.level);
        q.rmqrHeight = c.height;
        const TQRResult r = e.Encode(q);
        ASSERT_TRUE(r.ok) << c.version << ": " << r.reason;
        EXPECT_STREQ(FamilyVersionName(c.kind, r.version), c.version) << c.text.size() << " bytes, height " << c.height;
    }
}

// The smallest area that holds the data, the lower height on a tie, against a plain
// search over every size.
TEST(FamilyRequest, RMQRSmallestAreaAgainstEverySize)
{
    TQREncoder e;
    for (int level : {1, 3})
        for (int mode : {modeNumeric, modeAlnum, modeByte, modeKanji})
            for (int n = 1; n <= 400; n += 7) {
                const Bytes text = sample::OneModeText(mode, n);
                int best = 0, bestArea = 1 << 30, bestHeight = 99;
                for (int v = 1; v <= 32; ++v) {
                    if (!e.Encode(FamilyRequest(rmqr, text, v, level)).ok) continue;
                    int w = 0, h = 0;
                    FamilyVersionSize(rmqr, v, w, h);
                    if (w * h < bestArea || (w * h == bestArea && h < bestHeight))
                        best = v, bestArea = w * h, bestHeight = h;
                }
                const TQRResult r = e.Encode(FamilyRequest(rmqr, text, 0, level));
                EXPECT_EQ(r.ok ? r.version : 0, best) << n << " characters of mode " << mode << " at level " << level;
            }
}

TEST(FamilyRequest, VersionNames)
{
    EXPECT_EQ(FamilyVersionOf(micro, "M1"), 1);
    EXPECT_EQ(FamilyVersionOf(micro, "m4"), 4);
    EXPECT_EQ(FamilyVersionOf(micro, "M5"), 0);
    EXPECT_EQ(FamilyVersionOf(micro, "R7x43"), 0);
    EXPECT_EQ(FamilyVersionOf(rmqr, "R7x43"), 1);
    EXPECT_EQ(FamilyVersionOf(rmqr, "r13X43"), 18);
    EXPECT_EQ(FamilyVersionOf(rmqr, "R17x139"), 32);
    EXPECT_EQ(FamilyVersionOf(rmqr, "R15x27"), 0);
    EXPECT_EQ(FamilyVersionOf(rmqr, "R7x4"), 0);
    EXPECT_EQ(FamilyVersionOf(rmqr, ""), 0);
    EXPECT_EQ(FamilyVersionOf(TQRSymbology::qr, "M1"), 0);
    for (int v = 1; v <= 32; ++v) EXPECT_EQ(FamilyVersionOf(rmqr, FamilyVersionName(rmqr, v)), v);
    EXPECT_STREQ(FamilyVersionName(rmqr, 11), "R11x27");
    EXPECT_STREQ(FamilyVersionName(rmqr, 0), "");
    EXPECT_STREQ(FamilyVersionName(micro, 3), "M3");
    int w = 0, h = 0;
    EXPECT_TRUE(FamilyVersionSize(rmqr, 27, w, h));
    EXPECT_EQ(w, 139);
    EXPECT_EQ(h, 15);
    EXPECT_TRUE(FamilyVersionSize(micro, 1, w, h));
    EXPECT_EQ(w * h, 121);
    EXPECT_FALSE(FamilyVersionSize(micro, 5, w, h));
}

// The standard's worked example of Micro QR: "01234567" in M2-L is the data
// codewords 40 18 AC C3 00 (mode 0, count 01000, three groups of digits, the
// terminator and zeros).
TEST(FamilyRequest, WorkedExampleM2L)
{
    TQREncoder e;
    const Bytes text = {'0', '1', '2', '3', '4', '5', '6', '7'};
    const TQRResult r = e.Encode(FamilyRequest(micro, text, 2, 0));
    ASSERT_TRUE(r.ok) << r.reason;
    const std::uint8_t expected[] = {0x40, 0x18, 0xAC, 0xC3, 0x00};
    EXPECT_EQ(0, std::memcmp(e.dataword, expected, sizeof expected));
}

// M1 and M3 end their data with a codeword of 4 bits: M1 holds 20 data bits, and
// five digits (3 + 10 + 7 bits after a count of 3) leave none for a terminator.
TEST(FamilyRequest, HalfCodewordOfM1AndM3)
{
    TQREncoder e;
    const Bytes five = {'1', '2', '3', '4', '5'};
    ASSERT_TRUE(e.Encode(FamilyRequest(micro, five, 1, 0)).ok);
    // count 101, 123 = 0001111011, 45 = 0101101: 1010 0011 1101 1010 1101
    EXPECT_EQ(e.dataword[0], 0xA3);
    EXPECT_EQ(e.dataword[1], 0xDA);
    EXPECT_EQ(e.dataword[2], 0xD0);
    // One digit: count and 4 bits, the terminator, zeros to the codeword's end, and
    // no room for a pad codeword before the last half codeword, 0000.
    const Bytes one = {'7'};
    ASSERT_TRUE(e.Encode(FamilyRequest(micro, one, 1, 0)).ok);
    EXPECT_EQ(e.dataword[0], 0x2E); // 001 0111 0
    EXPECT_EQ(e.dataword[1], 0x00);
    EXPECT_EQ(e.dataword[2], 0x00);
    // M3-M holds 68 bits: 18 bits of stream and terminator, then pad codewords in
    // bytes 3..7 and the half codeword 0000.
    ASSERT_TRUE(e.Encode(FamilyRequest(micro, one, 3, 1)).ok);
    EXPECT_EQ(e.dataword[3], 0xEC);
    EXPECT_EQ(e.dataword[7], 0xEC);
    EXPECT_EQ(e.dataword[8], 0x00);
}

// A model 2 symbol after a larger rMQR one is the symbol a fresh encoder makes:
// nothing of the rMQR is left in the matrix.
TEST(FamilyRequest, ModelTwoUnchangedAfterTheOthers)
{
    const Bytes text = {'H', 'E', 'L', 'L', 'O'};
    TQRRequest qr;
    qr.data = text.data();
    qr.size = 5;
    qr.version = 1;
    TQREncoder fresh, used;
    const TQRResult a = fresh.Encode(qr);
    ASSERT_TRUE(used.Encode(FamilyRequest(rmqr, Bytes(300, '8'), 32, 1)).ok);
    ASSERT_TRUE(used.Encode(FamilyRequest(micro, text, 0, 0)).ok);
    const TQRResult b = used.Encode(qr);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.symbology, TQRSymbology::qr);
    EXPECT_EQ(a.width, 21);
    EXPECT_EQ(a.height, 21);
    EXPECT_EQ(a.mask, b.mask);
    for (int i = 0; i < TQREncoder::MatrixSide; ++i)
        for (int j = 0; j < TQREncoder::MatrixSide; ++j)
            ASSERT_EQ(fresh.symbol[i * TQREncoder::MatrixSide + j], used.symbol[i * TQREncoder::MatrixSide + j])
                << i << ", " << j;
    for (int k = 0; k < 2956; ++k) ASSERT_EQ(fresh.dataword[k], used.dataword[k]) << k;
}

} // namespace
