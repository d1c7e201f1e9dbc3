// SPDX-License-Identifier: MIT
// Every symbol the component can make, painted and read back: each version 1-40,
// level, mode (numeric, alphanumeric, byte, kanji, automatic over mixed text) and
// mask (0-7 and automatic) with data at the largest length that fits, painted on
// the component's bitmap and decoded by zxing-cpp and by zbar to exactly the bytes
// put in. "Largest" is checked both ways: that length paints, one character more
// fails the dry run, and qrcodegen agrees for the fixed modes. Then structured
// append series of 2 to 16 symbols, whose index, count and parity the test
// computes itself.
//
// One test case per level and mode (and per series length), so that ctest runs
// them side by side.
#include <gtest/gtest.h>

#include <qrcodegen.hpp>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Pictures.h"
#include "QRCode.h"
#include "SymbolReaders.h"

using namespace tessmaru;
using reliability::BytesOf;
using reliability::Cut;
using reliability::PictureOf;

namespace {

constexpr std::uint32_t baseSeed = 0x5EE9'0008;
constexpr std::int32_t pxmag = 2; // zbar reads nothing at 1 pixel per module
constexpr std::int32_t autoMode = -1;

// Draws go through the engine's raw output: <random> distributions differ between
// standard libraries, and a printed seed must give the same data anywhere.
struct Rng {
    std::mt19937 engine;
    explicit Rng(std::uint32_t seed) : engine(seed) {}
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine()) % n; }
    char pick(const char* set, std::size_t n) { return set[below(static_cast<std::uint32_t>(n))]; }
};

constexpr char digitSet[] = "0123456789";
constexpr char alnumSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr char upperSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
// Byte-class text without Shift-JIS lead bytes, so that it never forms a kanji pair.
constexpr char lowerSet[] = "abcdefghijklmnopqrstuvwxyz!\"#&'(),;<=>?@[]^_`{|}~\xA1\xB0\xC5\xDF";

void appendKanji(Rng& rng, std::string& out)
{
    const bool first = rng.below(4) != 0;
    const auto lead = static_cast<std::uint8_t>(first ? 0x81 + rng.below(0x9F - 0x81 + 1) : 0xE0 + rng.below(0xEB - 0xE0 + 1));
    const std::uint32_t last = lead == 0xEB ? 0xBF : 0xFC;
    std::uint8_t trail;
    do trail = static_cast<std::uint8_t>(0x40 + rng.below(last - 0x40 + 1));
    while (trail == 0x7F);
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
}

// More characters of the mode than any symbol holds; kanji as byte pairs.
std::string longText(Rng& rng, std::int32_t mode)
{
    std::string out;
    while (out.size() < 7100) switch (mode) {
        case modeNumeric: out += rng.pick(digitSet, 10); break;
        case modeAlnum: out += rng.pick(alnumSet, 45); break;
        case modeByte: out += static_cast<char>(rng.below(256)); break;
        case modeKanji: appendKanji(rng, out); break;
        default: { // runs of every class, for the automatic mode to switch between
            const std::uint32_t run = 1 + rng.below(14), kind = rng.below(4);
            for (std::uint32_t i = 0; i < run; ++i) switch (kind) {
                case 0: out += rng.pick(digitSet, 10); break;
                case 1: out += rng.pick(upperSet, sizeof upperSet - 1); break;
                case 2: out += rng.pick(lowerSet, sizeof lowerSet - 1); break;
                default: appendKanji(rng, out); break;
                }
        }
        }
    return out;
}

std::string modeName(std::int32_t mode)
{
    static const char* names[] = {"numeric", "alnum", "byte", "kanji"};
    return mode < 0 ? "auto" : names[mode];
}

// Whether qrcodegen fits n characters of the fixed mode at version and level. The
// content does not matter for the size, only the mode and the count.
bool qrcodegenFits(std::int32_t mode, std::size_t n, std::int32_t version, std::int32_t level)
{
    using qrcodegen::QrSegment;
    static constexpr qrcodegen::QrCode::Ecc ecc[] = {qrcodegen::QrCode::Ecc::LOW, qrcodegen::QrCode::Ecc::MEDIUM,
                                                      qrcodegen::QrCode::Ecc::QUARTILE, qrcodegen::QrCode::Ecc::HIGH};
    std::vector<QrSegment> segs;
    switch (mode) {
    case modeNumeric: segs.push_back(QrSegment::makeNumeric(std::string(n, '1').c_str())); break;
    case modeAlnum: segs.push_back(QrSegment::makeAlphanumeric(std::string(n, 'A').c_str())); break;
    case modeByte: segs.push_back(QrSegment::makeBytes(std::vector<std::uint8_t>(n, 0x61))); break;
    default: segs.emplace_back(QrSegment::Mode::KANJI, static_cast<int>(n), std::vector<bool>(13 * n, false)); break;
    }
    try {
        qrcodegen::QrCode::encodeSegments(segs, ecc[level], version, version, 0, false);
        return true;
    } catch (const qrcodegen::data_too_long&) {
        return false;
    }
}

class Painter {
public:
    explicit Painter(std::int32_t level, std::int32_t mode)
    {
        q_.SetSymbolEnabled(false);
        q_.SetMatch(true);
        q_.SetPxmag(pxmag);
        q_.SetEclevel(level);
        q_.SetEmode(mode);
        q_.SetSymbolEnabled(true);
    }

    TQRCode& q() { return q_; }

    // Paints text as a series of count symbols (connect from 2 on), or only tries
    // it with a dry run. Count goes in after the data: an empty series cuts it to 1.
    void Paint(const std::string& text, std::int32_t count, bool dryRun)
    {
        q_.SetSymbolEnabled(false);
        q_.SetCode(text);
        if (count > 1) {
            q_.SetMode(qrConnect);
            q_.SetCount(count);
        }
        q_.SetSymbolDebug(dryRun);
        q_.SetSymbolEnabled(true);
        q_.SetSymbolDebug(false);
    }

    bool Fits(const std::string& text, std::int32_t count = 1)
    {
        Paint(text, count, true);
        return q_.SymbolDisped() && q_.Count() == count;
    }

    // The longest prefix of text that fits, such that one byte more does not; a
    // byte per symbol always fits.
    std::size_t LongestPrefix(const std::string& text, std::int32_t count = 1)
    {
        std::size_t fits = static_cast<std::size_t>(count) - 1, fails = text.size();
        while (fails - fits > 1) {
            const std::size_t mid = (fits + fails) / 2;
            (Fits(text.substr(0, mid), count) ? fits : fails) = mid;
        }
        return fits;
    }

private:
    TQRCode q_;
};

struct Case {
    std::int32_t level;
    std::int32_t mode;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(1, "LMQH"[info.param.level]) + "_" + modeName(info.param.mode);
}

// For ctest's names and failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << "LMQH"[c.level] << " " << modeName(c.mode); }

class Sweep : public ::testing::TestWithParam<Case> {};

// The data of one version: the fixed modes at the capacity the component gives,
// confirmed by a failing dry run one character on and by qrcodegen; the
// automatic mode at the longest prefix of the mixed text that fits.
std::string largestData(Painter& p, const std::string& text, std::int32_t version, std::int32_t level, std::int32_t mode)
{
    p.q().SetVersion(version);
    if (mode == autoMode) {
        const std::size_t n = p.LongestPrefix(text);
        EXPECT_GT(n, 0u);
        return text.substr(0, n);
    }
    const auto chars = static_cast<std::size_t>(p.q().GetCapacity());
    const std::size_t unit = mode == modeKanji ? 2 : 1;
    EXPECT_TRUE(qrcodegenFits(mode, chars, version, level)) << "qrcodegen does not fit the capacity";
    EXPECT_FALSE(qrcodegenFits(mode, chars + 1, version, level)) << "qrcodegen fits one character more";
    EXPECT_FALSE(p.Fits(text.substr(0, (chars + 1) * unit))) << "one character over the capacity fits";
    return text.substr(0, chars * unit);
}

TEST_P(Sweep, EveryVersionAndMaskPaintsASymbolThatBothReadersReadBack)
{
    const auto [level, mode] = GetParam();
    const std::uint32_t seed = baseSeed + static_cast<std::uint32_t>(level * 8 + mode + 1);
    std::cout << "seed " << seed << "\n";
    RecordProperty("seed", std::to_string(seed));
    Rng rng(seed);
    const std::string text = longText(rng, mode);
    Painter p(level, mode);
    TQRCode& q = p.q();

    for (std::int32_t version = 1; version <= 40; ++version) {
        const std::string data = largestData(p, text, version, level, mode);
        const oracle::Bytes want = BytesOf(data);
        for (std::int32_t mask = -1; mask <= 7; ++mask) {
            SCOPED_TRACE("version " + std::to_string(version) + "-" + "LMQH"[level] + " " + modeName(mode) + " mask " +
                         std::to_string(mask) + ", " + std::to_string(data.size()) + " bytes");
            q.SetMasktype(mask);
            p.Paint(data, 1, false);
            ASSERT_TRUE(q.SymbolDisped());
            if (mask >= 0) {
                EXPECT_EQ(q.MasktypeR(), mask);
            }
            const oracle::GrayImage image = PictureOf(q);
            ASSERT_EQ(image.width, (17 + 4 * version + 8) * pxmag);

            const auto zx = oracle::ReadWithZXing(image, {.pure = true});
            ASSERT_EQ(zx.size(), 1u) << "zxing-cpp reads no symbol";
            EXPECT_EQ(zx[0].bytes, want) << "zxing-cpp reads " << oracle::Hex(zx[0].bytes) << "\nwant " << oracle::Hex(want);
            EXPECT_EQ(zx[0].level, "LMQH"[level]);
            EXPECT_EQ(zx[0].version, version);
            EXPECT_EQ(zx[0].saIndex, -1);
            const auto zb = oracle::ReadWithZBar(image);
            ASSERT_EQ(zb.size(), 1u) << "zbar reads no symbol";
            EXPECT_EQ(zb[0], want) << "zbar reads " << oracle::Hex(zb[0]) << "\nwant " << oracle::Hex(want);
        }
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (std::int32_t level = 0; level < 4; ++level)
        for (std::int32_t mode : {std::int32_t{modeNumeric}, std::int32_t{modeAlnum}, std::int32_t{modeByte}, std::int32_t{modeKanji}, autoMode}) cases.push_back({level, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Levels, Sweep, ::testing::ValuesIn(allCases()), caseName);

// ---------------------------------------------------------------- structured append

class SweepSeries : public ::testing::TestWithParam<std::int32_t> {};

// A connect series of n symbols with the most mixed text it holds, in a grid of 4
// columns spaced apart: each cell, cut out, reads back with its index, the count
// and the parity of the whole data; the pieces in index order are the data; zbar
// joins the complete series into the data.
TEST_P(SweepSeries, ConnectSeriesReadsBackWithIndexCountAndParity)
{
    const std::int32_t n = GetParam(), version = 1 + n * 3 % 14, level = n % 4;
    const std::uint32_t seed = baseSeed + 100 + static_cast<std::uint32_t>(n);
    std::cout << "seed " << seed << "\n";
    Rng rng(seed);
    const std::string text = longText(rng, autoMode).substr(0, 6000);

    Painter p(level, autoMode);
    TQRCode& q = p.q();
    q.SetSymbolEnabled(false);
    q.SetVersion(version);
    q.SetColumn(4);
    q.SetNumbering(nbrNone);
    constexpr std::int32_t gap = 12; // zxing-cpp misses symbols whose quiet zones touch
    q.SetSymbolSpaceRight(gap);
    q.SetSymbolSpaceDown(gap);
    const std::string data = text.substr(0, p.LongestPrefix(text, n));
    SCOPED_TRACE(std::to_string(n) + " symbols of version " + std::to_string(version) + "-" + "LMQH"[level] + ", " +
                 std::to_string(data.size()) + " bytes");
    p.Paint(data, n, false);
    ASSERT_TRUE(q.SymbolDisped());
    ASSERT_EQ(q.Count(), n);
    ASSERT_EQ(q.Mode(), qrConnect);

    int parity = 0;
    for (char c : data) parity ^= static_cast<std::uint8_t>(c);
    const oracle::GrayImage image = PictureOf(q);
    const int side = (17 + 4 * version + 8) * pxmag;
    std::map<int, oracle::Bytes> pieces;
    for (std::int32_t k = 0; k < n; ++k) {
        const auto zx = oracle::ReadWithZXing(Cut(image, (k % 4) * (side + gap), (k / 4) * (side + gap), side), {.pure = true});
        ASSERT_EQ(zx.size(), 1u) << "zxing-cpp reads no symbol in cell " << k;
        EXPECT_EQ(zx[0].saIndex, k);
        EXPECT_EQ(zx[0].saCount, n);
        EXPECT_EQ(zx[0].saParity, parity);
        EXPECT_EQ(zx[0].version, version);
        EXPECT_FALSE(zx[0].bytes.empty());
        pieces[zx[0].saIndex] = zx[0].bytes;
    }
    oracle::Bytes joined;
    for (const auto& [index, bytes] : pieces) joined.insert(joined.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(joined, BytesOf(data));

    const auto zb = oracle::ReadWithZBar(image);
    ASSERT_EQ(zb.size(), 1u) << "zbar does not join the series into one result";
    EXPECT_EQ(zb[0], BytesOf(data));
}

std::string countName(const ::testing::TestParamInfo<std::int32_t>& count) { return std::to_string(count.param); }

INSTANTIATE_TEST_SUITE_P(Counts, SweepSeries, ::testing::Range(2, 17), countName);

} // namespace
