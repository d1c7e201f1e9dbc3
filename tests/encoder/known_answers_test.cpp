// SPDX-License-Identifier: MIT
// Known answers of the encoder: the version table, segments, codewords, error
// correction, placement, mask scores and the format and version words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ReferenceEncoder.h"
#include "SampleData.h"

using namespace tessmaru;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Replaces the encoder's input. The guard keeps memcpy away from an empty vector, whose data() may
// be null, while srclen is set in either case, so an empty input also clears an earlier length.
void load(TQREncoder& e, const Bytes& data)
{
    if (!data.empty()) std::memcpy(e.source, data.data(), data.size());
    e.srclen = static_cast<std::int32_t>(data.size());
}

// The length comes from Level(), so version and level must still be those the symbol was encoded
// with when this is called.
Bytes dataCodewords(const TQREncoder& e)
{
    return Bytes(e.dataword, e.dataword + e.Level().dwcount);
}

// The segments ScanSegment finds, as (mode, bytes).
std::vector<std::pair<std::int32_t, std::int32_t>> segmentsOf(TQREncoder& e, const Bytes& data)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    const std::uint8_t* p = data.data();
    std::int32_t left = static_cast<std::int32_t>(data.size());
    std::int32_t mode = -1;
    // ScanSegment returns the segment's byte count and sets mode; the 0 it returns once nothing is
    // left ends the loop.
    while (std::int32_t n = e.ScanSegment(p, left, mode)) {
        out.emplace_back(mode, n);
        p += n;
        left -= n;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- version table

TEST(VersionTable, SampleRecords)
{
    // Levels 0 to 3 are L, M, Q, H. The four entries of cilength and capacity follow the mode
    // numbers: numeric, alphanumeric, byte, kanji. A group reads blocks, codewords per block, data
    // codewords per block, correctable errors. For 7-Q that gives 2 x 32 + 4 x 33 = 196 codewords,
    // of which 2 x 14 + 4 x 15 = 88 are data.
    struct Sample {
        int version, level, modules, cwcount, remainder;
        std::vector<int> cilength;
        int dwcount;
        std::vector<int> capacity;
        std::vector<TQRBlockGroup> groups;
        std::vector<int> alignpos;
    };
    const std::vector<Sample> samples = {
        {1, 0, 21, 26, 0, {10, 9, 8, 8}, 19, {41, 25, 17, 10}, {{1, 26, 19, 2}}, {}},
        {1, 3, 21, 26, 0, {10, 9, 8, 8}, 9, {17, 10, 7, 4}, {{1, 26, 9, 8}}, {}},
        {2, 2, 25, 44, 7, {10, 9, 8, 8}, 22, {48, 29, 20, 12}, {{1, 44, 22, 11}}, {6, 18}},
        {7, 2, 45, 196, 0, {10, 9, 8, 8}, 88, {207, 125, 86, 53}, {{2, 32, 14, 9}, {4, 33, 15, 9}}, {6, 22, 38}},
        {10, 1, 57, 346, 0, {12, 11, 16, 10}, 216, {513, 311, 213, 131}, {{4, 69, 43, 13}, {1, 70, 44, 13}}, {6, 28, 50}},
        {22, 3, 105, 1258, 4, {12, 11, 16, 10}, 442, {1056, 640, 439, 270}, {{34, 37, 13, 12}}, {6, 26, 50, 74, 98}},
        {27, 0, 125, 1828, 4, {14, 13, 16, 12}, 1468, {3517, 2132, 1465, 902},
         {{8, 152, 122, 15}, {4, 153, 123, 15}}, {6, 34, 62, 90, 118}},
        {32, 1, 145, 2465, 3, {14, 13, 16, 12}, 1541, {3693, 2238, 1538, 947},
         {{10, 74, 46, 14}, {23, 75, 47, 14}}, {6, 34, 60, 86, 112, 138}},
        {40, 0, 177, 3706, 0, {14, 13, 16, 12}, 2956, {7089, 4296, 2953, 1817},
         {{19, 148, 118, 15}, {6, 149, 119, 15}}, {6, 30, 58, 86, 114, 142, 170}},
        {40, 3, 177, 3706, 0, {14, 13, 16, 12}, 1276, {3057, 1852, 1273, 784},
         {{20, 45, 15, 15}, {61, 46, 16, 15}}, {6, 30, 58, 86, 114, 142, 170}},
    };
    TQRReferenceEncoder e;
    for (const Sample& s : samples) {
        SCOPED_TRACE(std::to_string(s.version) + "-" + "LMQH"[s.level]);
        const TQRVersionInfo& v = e.vertable[s.version];
        const TQRLevelInfo& l = v.levels[s.level];
        EXPECT_EQ(v.version, s.version);
        EXPECT_EQ(v.modules, s.modules);
        EXPECT_EQ(v.cwcount, s.cwcount);
        EXPECT_EQ(v.remainder, s.remainder);
        EXPECT_EQ(std::vector<int>(v.cilength, v.cilength + 4), s.cilength);
        EXPECT_EQ(l.dwcount, s.dwcount);
        EXPECT_EQ(std::vector<int>(l.capacity, l.capacity + 4), s.capacity);
        // An ASSERT, since the loop below indexes the sample's groups by the table's count and
        // would run past them if the two differed.
        ASSERT_EQ(l.groupcount, static_cast<int>(s.groups.size()));
        for (int k = 0; k < l.groupcount; ++k) {
            EXPECT_EQ(l.groups[k].blocks, s.groups[k].blocks);
            EXPECT_EQ(l.groups[k].cwcount, s.groups[k].cwcount);
            EXPECT_EQ(l.groups[k].dwcount, s.groups[k].dwcount);
            EXPECT_EQ(l.groups[k].correctable, s.groups[k].correctable);
        }
        EXPECT_EQ(v.aligncount, static_cast<int>(s.alignpos.size()));
        // Only the first aligncount entries are compared. Version 1 has none, so both vectors are
        // empty there.
        EXPECT_EQ(std::vector<int>(v.alignpos, v.alignpos + v.aligncount), s.alignpos);
    }
}

// Checks relations within the table that must hold whatever the single numbers are, so a mistyped
// entry shows up even in a record that SampleRecords does not list.
TEST(VersionTable, InvariantsHoldForEveryVersionAndLevel)
{
    TQRReferenceEncoder e;
    const auto& zero = e.vertable[0];
    const auto* raw = reinterpret_cast<const unsigned char*>(&zero);
    // Record 0 is a blank that lets the version number serve directly as the index. Comparing raw
    // bytes covers its fields without naming them.
    for (std::size_t i = 0; i < sizeof zero; ++i) ASSERT_EQ(raw[i], 0) << "record 0 byte " << i;

    // Version and level pairs with one block group, besides versions 1 to 4 and 6, which have one
    // group at every level. Version 5, for example, has one group at L and M but two at Q and H.
    const std::vector<std::pair<int, int>> singleGroup = {
        {5, 0}, {5, 1}, {7, 0}, {7, 1}, {8, 0}, {9, 0}, {11, 0}, {13, 0}, {21, 1}, {22, 1}, {22, 3}, {32, 0}};
    int maxBlockData = 0, maxEC = 0;
    for (int v = 1; v <= 40; ++v) {
        const TQRVersionInfo& vi = e.vertable[v];
        EXPECT_EQ(vi.version, v);
        EXPECT_EQ(vi.modules, 17 + 4 * v);
        // The modules left over when the data area is cut into 8-bit codewords. Version 2 has 359
        // data modules: 44 x 8 = 352, which leaves 7.
        EXPECT_EQ(vi.remainder, v == 1 || (v >= 7 && v <= 13) || v >= 35 ? 0 : v <= 6 ? 7 : v <= 20 ? 3 : v <= 27 ? 4 : 3);
        for (int l = 0; l < 4; ++l) {
            SCOPED_TRACE(std::to_string(v) + "-" + "LMQH"[l]);
            const TQRLevelInfo& li = vi.levels[l];
            int cw = 0, dw = 0;
            for (int k = 0; k < li.groupcount; ++k) {
                cw += li.groups[k].blocks * li.groups[k].cwcount;
                dw += li.groups[k].blocks * li.groups[k].dwcount;
                maxBlockData = std::max(maxBlockData, li.groups[k].dwcount);
            }
            EXPECT_EQ(cw, vi.cwcount);
            EXPECT_EQ(dw, li.dwcount);
            maxEC = std::max(maxEC, vi.cwcount - li.dwcount);
            const bool one = v <= 4 || v == 6 ||
                             std::find(singleGroup.begin(), singleGroup.end(), std::pair{v, l}) != singleGroup.end();
            EXPECT_EQ(li.groupcount, one ? 1 : 2);
            // Blocks of the second group are longer by one data codeword and by nothing else, so
            // both groups carry the same number of error-correction codewords: for 7-Q, 32 - 14 =
            // 33 - 15 = 18.
            if (li.groupcount == 2) {
                EXPECT_EQ(li.groups[1].cwcount, li.groups[0].cwcount + 1);
                EXPECT_EQ(li.groups[1].dwcount, li.groups[0].dwcount + 1);
            } else {
                EXPECT_EQ(li.groups[1].blocks, 0);
            }
            // A count field of n bits holds at most 2^n - 1, hence the strict comparison. At 40-L
            // the 7089 digits must fit a 14-bit field, which ends at 16383.
            for (int m = 0; m < 4; ++m) EXPECT_LT(li.capacity[m], 1 << vi.cilength[m]);
        }
    }
    // Equality, not just an upper bound: the encoder's buffer constants must match the largest
    // values in the table exactly. Level 40-H alone needs 3706 - 1276 = 2430 error-correction
    // codewords.
    EXPECT_EQ(maxBlockData, TQREncoder::MaxBlockData);
    EXPECT_EQ(maxEC, TQREncoder::MaxECWords);
    // Count indicators change at versions 10 and 27; the byte entry stays 16 from 10 on.
    for (int m = 0; m < 4; ++m) EXPECT_NE(e.vertable[9].cilength[m], e.vertable[10].cilength[m]);
    EXPECT_EQ(e.vertable[26].cilength[2], e.vertable[27].cilength[2]);
    for (int m : {0, 1, 3}) EXPECT_NE(e.vertable[26].cilength[m], e.vertable[27].cilength[m]);
    // The first step here is 18 and the others are 26, so these positions are worth pinning down
    // apart from the sampled versions.
    EXPECT_EQ(std::vector<int>(e.vertable[36].alignpos, e.vertable[36].alignpos + 7),
              (std::vector<int>{6, 24, 50, 76, 102, 128, 154}));
}

// ---------------------------------------------------------------- segments

TEST(Segments, KnownSplits)
{
    using Seg = std::vector<std::pair<std::int32_t, std::int32_t>>;
    struct Case {
        int version;
        Bytes data;
        Seg segments;
    };
    // Splits follow from bit costs. At version 1, "abc123" costs 36 + 24 = 60 bits split and 60 as
    // one byte segment, and the tie stays joined; "abc1234" costs 36 + 28 = 64 against 68 and
    // splits. At version 27 the wider count fields make that same text 44 + 32 = 76 against 76, so
    // it stays whole.
    const std::vector<Case> cases = {
        {1, bytesOf("abc123"), {{2, 6}}},
        {1, bytesOf("abc1234"), {{2, 3}, {0, 4}}},
        {1, bytesOf("abc12345def"), {{2, 11}}},
        {1, bytesOf("abc123456def"), {{2, 3}, {0, 6}, {2, 3}}},
        {1, bytesOf("123ABC"), {{1, 6}}},
        {1, bytesOf("12AB34"), {{1, 4}, {0, 2}}},
        {1, bytesOf("ABC1234"), {{1, 7}}},
        {1, bytesOf("ABC12345678DEF"), {{1, 14}}},
        {1, {0x88, 0x9F, 0x88, 0xA0, 'a', 'b', 'c'}, {{3, 4}, {2, 3}}},
        {1, {'1', 0x88, 0x9F, '2'}, {{0, 1}, {3, 2}, {0, 1}}},
        {1, {0x88, 0x20}, {{2, 2}}},
        {1, {0xEB, 0xBF}, {{3, 2}}},
        {1, {0xEB, 0xC0}, {{2, 2}}},
        {10, bytesOf("abc1234"), {{2, 3}, {0, 4}}},
        {27, bytesOf("abc1234"), {{2, 7}}},
        {27, bytesOf("abc12345"), {{2, 3}, {0, 5}}},
    };
    TQRReferenceEncoder e;
    for (const Case& c : cases) {
        // The version must be set before scanning, because the width of the count field enters
        // each segment's cost.
        e.FVersion = c.version;
        SCOPED_TRACE("version " + std::to_string(c.version) + " " + std::string(c.data.begin(), c.data.end()));
        EXPECT_EQ(segmentsOf(e, c.data), c.segments);
    }
}

// The greedy scan in its plain form, a character class at a time from
// ClassifyChar: the run of the first class, then for each following run of a
// narrower class whether a segment of its own costs less, and a wider run either
// cut off or taken with all before it.
std::int32_t plainScan(const TQREncoder& e, const std::uint8_t* p, std::int32_t n, std::int32_t& mode)
{
    // Passing the bytes that remain, not the whole length, lets a kanji lead byte at the very end
    // be classed as a plain byte.
    auto classAt = [&](std::int32_t q) { return e.ClassifyChar(p + q, n - q); };
    // Returns the first position from q on that is not of class c. Kanji advances by two bytes, so
    // a trail byte is never classed on its own.
    auto runEnd = [&](std::int32_t q, std::int32_t c) {
        while (q < n && classAt(q) == c) q += c == modeKanji ? 2 : 1;
        return q;
    };
    // Leaves mode untouched for empty input, as ClassesAndCosts expects of ScanSegment.
    if (n == 0) return 0;
    const std::int32_t a = classAt(0);
    std::int32_t length = 0, q = 0;
    for (;;) {
        // On each pass q equals length here: after a narrower run has been absorbed, both stand at
        // its end, and the segment goes on growing from there.
        q = length = runEnd(q, a);
        if (q >= n) break;
        const std::int32_t b = classAt(q);
        // Kanji is never merged with a neighbour in either direction, so no cost needs comparing.
        if (a == modeKanji || b == modeKanji) break;
        const std::int32_t from = q;
        q = runEnd(q, b);
        const std::int32_t run = q - from;
        if (b < a) {
            // Cutting the run out means opening a second segment of class a if that class resumes
            // right after it. SegmentBits(a, 0) is the price of that header alone, 12 bits for
            // byte mode at version 1.
            const std::int32_t tail = q < n && classAt(q) == a ? e.SegmentBits(a, 0) : 0;
            // Strictly less, so a tie keeps the run inside. At version 1, "abc12345def" compares
            // 36 + 31 + 12 = 79 with 76 and joins; with six digits it is 36 + 34 + 12 = 82 against
            // 84 and the segment ends before the digits.
            if (e.SegmentBits(a, length) + e.SegmentBits(b, run) + tail < e.SegmentBits(a, length + run)) break;
            length += run;
            continue;
        }
        // Here a tie goes to the wider mode. For "12AB34" at version 1, 21 + 24 = 45 is not below
        // the 35 bits of four alphanumeric characters, so "12AB" is returned as alphanumeric at
        // once and "34" is left to the next scan.
        if (e.SegmentBits(a, length) + e.SegmentBits(b, run) >= e.SegmentBits(b, length + run)) {
            mode = b;
            return length + run;
        }
        // Keeping the narrower run apart is cheaper, so it ends before the wider one. Six digits
        // and then "abc" at version 1 cost 34 + 36 = 70 bits apart and 84 together.
        break;
    }
    mode = a;
    return length;
}

// The versions stand at both ends of the three ranges of count-field widths (1 to 9, 10 to 26, 27
// to 40), where the costs, and so the splits, change.
TEST(Segments, ScanAgreesWithThePlainRulesOnMixedText)
{
    sample::Rng rng = sample::announcedRng(0x5E65C4A1);
    auto e = std::make_unique<TQRReferenceEncoder>();
    for (const int version : {1, 9, 10, 26, 27, 40})
        for (int i = 0; i < 300; ++i) {
            e->FVersion = version;
            const Bytes data = sample::mixedText(rng, 1 + rng.below(200));
            SCOPED_TRACE("version " + std::to_string(version) + ", text " + std::to_string(i));
            const std::uint8_t* p = data.data();
            for (auto left = static_cast<std::int32_t>(data.size()); left > 0;) {
                std::int32_t mode = -1, plainMode = -1;
                const std::int32_t n = e->ScanSegment(p, left, mode);
                // Checked before p moves: after a wrong length the two scans would no longer stand
                // at the same segment, and later differences would mean nothing.
                ASSERT_EQ(n, plainScan(*e, p, left, plainMode)) << "at byte " << p - data.data();
                ASSERT_EQ(mode, plainMode);
                p += n;
                left -= n;
            }
        }
}

TEST(Segments, ClassesAndCosts)
{
    TQRReferenceEncoder e;
    const std::uint8_t lead = 0x88;
    EXPECT_EQ(e.ClassifyChar(&lead, 1), 2); // a lead byte standing last
    EXPECT_EQ(e.ClassifyChar(nullptr, 3), -1);
    EXPECT_EQ(e.ClassifyChar(&lead, 0), -1);
    // An arbitrary value that is no mode number; finding it unchanged shows that an empty scan
    // does not write mode.
    std::int32_t mode = 7;
    EXPECT_EQ(e.ScanSegment(&lead, 0, mode), 0);
    EXPECT_EQ(mode, 7);
    // Version 1 costs: 4 + cilength + data bits.
    EXPECT_EQ(e.SegmentBits(0, 0), 14);
    EXPECT_EQ(e.SegmentBits(0, 4), 28);
    EXPECT_EQ(e.SegmentBits(1, 3), 4 + 9 + 17);
    EXPECT_EQ(e.SegmentBits(2, 3), 36);
    EXPECT_EQ(e.SegmentBits(3, 4), 4 + 8 + 26);
}

// ---------------------------------------------------------------- bit stream

TEST(BitStream, KnownCodewords)
{
    struct Case {
        const char* name;
        int version, level, emode;
        TQRMode mode;
        Bytes data;
        Bytes codewords; // empty: -1 expected
    };
    // "01234567" takes 4 + 10 + 27 = 41 bits; the terminator and zero bits bring it to 48, or 6
    // codewords, and 0xEC and 0x11 alternate to fill 16. At 1-H there are 72 bits: seven bytes
    // need 12 + 56 = 68 and leave just the 4-bit terminator, while eight bytes need 76 and
    // eighteen digits 74, so both are refused.
    const std::vector<Case> cases = {
        {"numeric fixed", 1, 1, 0, qrSingle, bytesOf("01234567"),
         {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11}},
        {"numeric auto", 1, 1, -1, qrSingle, bytesOf("01234567"),
         {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11}},
        {"alnum fixed", 1, 2, 1, qrSingle, bytesOf("HELLO WORLD"),
         {0x20, 0x5B, 0x0B, 0x78, 0xD1, 0x72, 0xDC, 0x4D, 0x43, 0x40, 0xEC, 0x11, 0xEC}},
        {"alnum auto", 1, 2, -1, qrSingle, bytesOf("HELLO WORLD"),
         {0x20, 0x5B, 0x0B, 0x78, 0xD1, 0x72, 0xDC, 0x4D, 0x43, 0x40, 0xEC, 0x11, 0xEC}},
        {"kanji fixed", 1, 3, 3, qrSingle, {0x93, 0x5F, 0xE4, 0xAA}, {0x80, 0x26, 0xCF, 0xEA, 0xA8, 0x00, 0xEC, 0x11, 0xEC}},
        {"kanji auto", 1, 3, -1, qrSingle, {0x93, 0x5F, 0xE4, 0xAA}, {0x80, 0x26, 0xCF, 0xEA, 0xA8, 0x00, 0xEC, 0x11, 0xEC}},
        {"kanji odd length", 1, 3, 3, qrSingle, {0x93, 0x5F, 0xE4}, {}},
        {"connect header", 1, 3, 2, qrConnect, bytesOf("abc"), {0x31, 0x25, 0xA4, 0x03, 0x61, 0x62, 0x63, 0x00, 0xEC}},
        {"seven bytes at 1-H", 1, 3, 2, qrSingle, bytesOf("abcdefg"),
         {0x40, 0x76, 0x16, 0x26, 0x36, 0x46, 0x56, 0x66, 0x70}},
        {"eight bytes at 1-H", 1, 3, 2, qrSingle, bytesOf("abcdefgh"), {}},
        {"eighteen digits at 1-H", 1, 3, 0, qrSingle, bytesOf("123456789012345678"), {}},
        {"empty fixed byte", 1, 0, 2, qrSingle, {},
         {0x40, 0x00, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC}},
        {"letter in numeric", 1, 0, 0, qrSingle, bytesOf("a1"), {}},
        {"lower case in alnum", 1, 0, 1, qrSingle, bytesOf("ab"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQREncoder e;
        e.FVersion = c.version;
        e.FEclevel = c.level;
        e.FEmode = e.FEmodeR = c.emode;
        e.FMode = c.mode;
        // The expected header holds index and count each less one: 2 and 3 appear as the nibbles 1
        // and 2 after the mode nibble 3, then the parity 0x5A. These 20 bits come before the first
        // segment.
        if (c.mode == qrConnect) {
            e.icount = 2;
            e.FCount = 3;
            e.FParity = 0x5A;
        }
        load(e, c.data);
        const std::int32_t r = c.emode == -1 ? e.EncodeAuto() : e.EncodeFixed();
        if (c.codewords.empty()) {
            EXPECT_EQ(r, -1);
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(dataCodewords(e), c.codewords);
        // Filling ends on a codeword boundary: dwpos is one past the last data codeword and dwbit
        // is back at the top bit. The loop below then checks that no padding ran on into the rest
        // of the buffer.
        EXPECT_EQ(e.dwpos, e.Level().dwcount);
        EXPECT_EQ(e.dwbit, 7);
        for (int i = e.Level().dwcount; i < TQREncoder::MaxDataWords; ++i) ASSERT_EQ(e.dataword[i], 0);
    }
}

TEST(BitStream, TerminatorShrinksAndModeReported)
{
    TQRReferenceEncoder e;
    e.FEclevel = 3;
    e.FEmode = 0;
    load(e, bytesOf("12345678901234567")); // 4 + 10 + 57 = 71 of 72 bits
    ASSERT_EQ(e.EncodeFixed(), 0);
    // One bit is left after the data, so the terminator is cut from four zeros to one, the lowest
    // bit of the ninth codeword.
    EXPECT_EQ(e.dataword[8] & 1, 0);

    TQREncoder k;
    k.FEclevel = 3;
    load(k, {0x93, 0x5F, 0xE4, 0xAA});
    ASSERT_EQ(k.EncodeAuto(), 0);
    EXPECT_EQ(k.FEmodeR, 3);

    TQREncoder empty;
    // Set to a real mode first, so that the -1 below must have been written by EncodeAuto.
    empty.FEmodeR = 2;
    ASSERT_EQ(empty.EncodeAuto(), 0);
    EXPECT_EQ(empty.FEmodeR, -1);
    // With no segment, the stream is the 4-bit terminator and 4 zero bits, followed by 18 pad
    // codewords starting with 0xEC.
    Bytes expected = {0x00};
    for (int i = 1; i < 19; ++i) expected.push_back(i % 2 ? 0xEC : 0x11);
    EXPECT_EQ(dataCodewords(empty), expected);
}

TEST(BitStream, PutBitsPacksMostSignificantFirst)
{
    TQRReferenceEncoder e;
    e.InitEncoding();
    e.PutBits(3, 0b101);
    // Widths of zero or less must write nothing, even with bits set in the value. The stream is
    // thus 101 followed by 0xABCD, 19 bits: two full codewords and three bits of the third, which
    // moves dwbit from 7 to 4.
    e.PutBits(0, 0xFFFF);
    e.PutBits(-2, 0xFFFF);
    e.PutBits(16, 0xABCD);
    EXPECT_EQ(e.dataword[0], 0b10110101);
    EXPECT_EQ(e.dataword[1], 0b01111001);
    EXPECT_EQ(e.dataword[2], 0b10100000);
    EXPECT_EQ(e.dwpos, 2);
    EXPECT_EQ(e.dwbit, 4);
    EXPECT_EQ(e.RemainingBits(), 19 * 8 - 19);
}

// ---------------------------------------------------------------- error correction

TEST(ReedSolomon, StandardExampleAndZeroBlock)
{
    TQRReferenceEncoder e;
    e.FEclevel = 1;
    const Bytes data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    std::memcpy(e.dataword, data.data(), data.size());
    e.MakeECWords();
    EXPECT_EQ(Bytes(e.ecword, e.ecword + 10), (Bytes{0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}));
    e.InterleaveCodewords();
    // Version 1-M is a single block, so interleaving keeps the data in order and appends the error
    // correction.
    EXPECT_EQ(Bytes(e.codeword, e.codeword + 16), data);
    EXPECT_EQ(Bytes(e.codeword + 16, e.codeword + 26), Bytes(e.ecword, e.ecword + 10));

    // An all-zero block has remainder zero. The ten nonzero words from the first run are still in
    // ecword, so the zeros also show that MakeECWords overwrites earlier results.
    std::memset(e.dataword, 0, sizeof e.dataword);
    e.FEclevel = 3; // 1-H: 9 data and 17 error-correction codewords
    e.MakeECWords();
    EXPECT_EQ(Bytes(e.ecword, e.ecword + 17), Bytes(17, 0));
}

TEST(ReedSolomon, InterleavingOrder27L)
{
    TQRReferenceEncoder e;
    e.FVersion = 27;
    // Tag every data codeword with its block: blocks 0-7 hold 122, 8-11 hold 123.
    std::int32_t d = 0;
    for (int b = 0; b < 12; ++b)
        for (int i = 0; i < (b < 8 ? 122 : 123); ++i) e.dataword[d++] = static_cast<std::uint8_t>(b);
    ASSERT_EQ(d, 1468);
    e.MakeECWords();
    e.InterleaveCodewords();
    // Interleaving takes one codeword from each block in turn, so for the first 122 rounds the tag
    // equals the position within the round.
    for (int j = 0; j < 122; ++j)
        for (int b = 0; b < 12; ++b) ASSERT_EQ(e.codeword[j * 12 + b], b);
    // The short blocks are used up after 122 rounds; the last round takes just blocks 8 to 11, at
    // positions 1464 to 1467.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(e.codeword[122 * 12 + b], 8 + b);
    // Then 30 passes over the 12 blocks' error-correction codewords.
    EXPECT_EQ(e.codeword[1468], e.ecword[0]);
    // ecword is stored block after block, 152 - 122 = 30 words each, so the second interleaved
    // word is the first of block 1, at index 30. The last, 1468 + 12 x 30 - 1 = 1827, is word 29
    // of block 11.
    EXPECT_EQ(e.codeword[1469], e.ecword[30]);
    EXPECT_EQ(e.codeword[1827], e.ecword[11 * 30 + 29]);
}

// ---------------------------------------------------------------- matrix and masks

TEST(Matrix, PlacementOrderAndDataModules)
{
    TQRReferenceEncoder e;
    for (int v = 1; v <= 40; ++v) {
        e.FVersion = v;
        e.PlaceFunctionPatterns();
        const int n = e.Modules();
        int free = 0, outside = 0;
        for (int r = 0; r < 177; ++r)
            for (int c = 0; c < 177; ++c) {
                if (r < n && c < n) free += !e.IsReserved(r, c);
                else outside += e.symbol[r * 177 + c] != 0;
            }
        // The modules left free must hold the codewords and the remainder bits exactly; for
        // version 1 that is 26 x 8 + 0 = 208.
        EXPECT_EQ(free, 8 * e.vertable[v].cwcount + e.vertable[v].remainder) << "version " << v;
        EXPECT_EQ(outside, 0);
        // This module is set aside now but still light; FixedMaskAndFormatWords finds it dark in
        // the finished symbol.
        EXPECT_TRUE(e.IsReserved(n - 8, 8));
        EXPECT_FALSE(e.IsDark(n - 8, 8));
    }
    // Version 1: the first codeword's bits and the last data module.
    e.FVersion = 1;
    e.PlaceFunctionPatterns();
    // The patterns must be placed first, since the cursor steps over reserved modules.
    e.InitCursor();
    // The path climbs a strip two columns wide from the bottom right corner, taking the right
    // module before the left one in each row.
    const std::vector<std::pair<int, int>> first = {{20, 20}, {20, 19}, {19, 20}, {19, 19},
                                                    {18, 20}, {18, 19}, {17, 20}, {17, 19}};
    for (const auto& [r, c] : first) {
        EXPECT_EQ(std::pair(e.ypos, e.xpos), std::pair(r, c));
        e.NextModule();
    }
    // The cursor is at data module 8 here, so 199 more steps bring it to module 207, the last of
    // 208. One step further leaves the matrix, shown by column -1.
    for (int i = 8; i < 207; ++i) e.NextModule();
    EXPECT_EQ(std::pair(e.ypos, e.xpos), std::pair(12, 0));
    e.NextModule();
    EXPECT_EQ(std::pair(e.ypos, e.xpos), std::pair(20, -1));
}

TEST(Matrix, AlignmentPatternCounts)
{
    TQRReferenceEncoder e;
    // Positions pair up as rows and columns, but three corners of that grid fall on finder
    // patterns and stay empty: 2 x 2 - 3 = 1 for version 2, 3 x 3 - 3 = 6 for version 7, and 7 x 7
    // - 3 = 46 for version 40.
    for (const auto& [v, patterns] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {7, 6}, {40, 46}}) {
        e.FVersion = v;
        e.PlaceFunctionPatterns();
        const TQRVersionInfo& vi = e.vertable[v];
        int placed = 0;
        for (int a = 0; a < vi.aligncount; ++a)
            for (int b = 0; b < vi.aligncount; ++b) {
                const int r = vi.alignpos[a], c = vi.alignpos[b];
                // A placed pattern has a light ring around a dark centre.
                placed += e.IsDark(r, c) && !e.IsDark(r - 1, c) && !e.IsDark(r + 1, c) && !e.IsDark(r, c - 1) &&
                          !e.IsDark(r, c + 1) && e.IsDark(r - 2, c) && e.IsDark(r + 2, c);
            }
        EXPECT_EQ(placed, patterns) << "version " << v;
    }
}

TEST(Mask, ScoresOfTheStandardExample)
{
    TQRReferenceEncoder e;
    e.FEclevel = 1;
    const Bytes data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    std::memcpy(e.dataword, data.data(), data.size());
    e.MakeECWords();
    e.InterleaveCodewords();
    e.PlaceFunctionPatterns();
    e.PlaceCodewords();
    // Scores of the masked matrix before format information is placed. The lowest is 1133 for
    // pattern 7, which is why SelectMask has to settle on 7 below.
    const std::int32_t expected[8] = {1153, 1220, 1160, 1138, 1174, 1243, 1153, 1133};
    for (int t = 0; t < 8; ++t) {
        // The codewords are not placed again between patterns, so these scores hold only if each
        // ApplyMask starts from the unmasked data and does not add to the mask before it.
        e.ApplyMask(t);
        EXPECT_EQ(e.EvaluateMask(), expected[t]) << "pattern " << t;
    }
    e.ApplyMask(7);
    int dark = 0;
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 21; ++c) dark += e.IsDark(r, c);
    EXPECT_EQ(dark, 211);
    e.SelectMask();
    EXPECT_EQ(e.FMasktypeR, 7);
}

TEST(Mask, FixedMaskAndFormatWords)
{
    TQRReferenceEncoder e;
    e.FEclevel = 1;
    e.FMasktype = e.FMasktypeR = 3;
    ASSERT_EQ(e.MakeSymbol(), 0);
    EXPECT_EQ(e.FMasktypeR, 3);
    // Read the format word back from run 0 (column 8, rows 0-5, 7, 8, then the bottom).
    auto formatWord = [&](const TQREncoder& s) {
        const int n = s.Modules();
        // Both runs list modules from bit 0 upwards. They jump over index 6, which belongs to the
        // timing patterns, and the column run resumes at n - 7 because the module at n - 8 is the
        // fixed dark one.
        const std::pair<int, int> run0[15] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
                                              {n - 7, 8}, {n - 6, 8}, {n - 5, 8}, {n - 4, 8}, {n - 3, 8}, {n - 2, 8}, {n - 1, 8}};
        const std::pair<int, int> run1[15] = {{8, n - 1}, {8, n - 2}, {8, n - 3}, {8, n - 4}, {8, n - 5},
                                              {8, n - 6}, {8, n - 7}, {8, n - 8}, {8, 7}, {8, 5},
                                              {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
        int w0 = 0, w1 = 0;
        for (int k = 0; k < 15; ++k) {
            w0 |= s.IsDark(run0[k].first, run0[k].second) << k;
            w1 |= s.IsDark(run1[k].first, run1[k].second) << k;
        }
        // The format word is stored twice; returning either copy is meaningful only when they
        // agree.
        EXPECT_EQ(w0, w1);
        return w0;
    };
    // XOR with 0x5412 undoes the fixed mask laid over format words; bits 10 to 12 then hold the
    // mask pattern and the two above them the level. Level M with pattern 0 has all data bits
    // zero, so its word below is 0x5412 itself.
    EXPECT_EQ((formatWord(e) ^ 0x5412) >> 10 & 7, 3); // the mask bits read 011
    struct Case { int level, mask, word; };
    for (const Case c : {Case{0, 0, 0x77C4}, Case{1, 0, 0x5412}, Case{3, 7, 0x083B}}) {
        TQREncoder s;
        s.FEclevel = c.level;
        s.FMasktype = s.FMasktypeR = c.mask;
        ASSERT_EQ(s.MakeSymbol(), 0);
        EXPECT_EQ(formatWord(s), c.word);
        EXPECT_TRUE(s.IsDark(s.Modules() - 8, 8));
    }
}

TEST(Mask, VersionInformation)
{
    for (const auto& [v, word] : std::vector<std::pair<int, int>>{{7, 0x07C94}, {40, 0x28C69}, {6, 0}}) {
        TQREncoder e;
        e.FVersion = v;
        ASSERT_EQ(e.MakeSymbol(), 0);
        const int n = e.Modules();
        int bottom = 0, right = 0;
        for (int k = 0; k < 18; ++k) {
            // The two copies are transposed: bit k lies at row n - 11 + k % 3, column k / 3 in
            // one, and with row and column swapped in the other. Bit 4, for example, is at (n -
            // 10, 1) and (1, n - 10).
            bottom |= e.IsDark(n - 11 + k % 3, k / 3) << k;
            right |= e.IsDark(k / 3, n - 11 + k % 3) << k;
        }
        // Version information starts at version 7. In version 6 the same places are ordinary data
        // modules, so the bits just read mean nothing and only the lack of a reservation is
        // checked.
        if (v < 7) {
            EXPECT_FALSE(e.IsReserved(n - 11, 0));
            continue;
        }
        EXPECT_EQ(bottom, word) << "version " << v;
        EXPECT_EQ(right, word) << "version " << v;
    }
}
