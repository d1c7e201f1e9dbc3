// SPDX-License-Identifier: MIT
// Round trip through independent readers: every finished matrix, drawn with its
// quiet zone, is read by zxing-cpp and zbar and must give back exactly the bytes put
// in, at the level and version asked for. Each version runs every level with each
// fixed mode and with automatic mode on mixed text, at full capacity and at a random
// length; the mask turns through automatic and 0..7 from case to case.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Encoder.h"
#include "SampleData.h"
#include "SymbolReaders.h"

using namespace tessmaru;
using namespace tessmaru::sample;

namespace {

constexpr std::uint32_t baseSeed = 0x7E55A001;
constexpr std::int32_t modes[] = {modeNumeric, modeAlnum, modeByte, modeKanji, -1};
constexpr std::size_t mixedLength = 9000; // more than any version holds in any mode

oracle::GrayImage picture(const TQREncoder& e, int scale = 2)
{
    return oracle::Render(oracle::GridOf(e.Modules(), [&](int r, int c) { return e.IsDark(r, c); }), scale);
}

class EncoderRoundTrip : public ::testing::TestWithParam<int> {
protected:
    std::unique_ptr<TQREncoder> e = std::make_unique<TQREncoder>();

    // Makes the symbol and reads it back; the failure message names the case.
    void expectReadBack(const Bytes& data, const std::string& label)
    {
        SCOPED_TRACE(label);
        load(*e, data);
        ASSERT_EQ(e->MakeSymbol(), 0);
        const oracle::GrayImage image = picture(*e);
        const auto found = oracle::ReadWithZXing(image, {.pure = true});
        ASSERT_EQ(found.size(), 1u) << "zxing-cpp read no symbol";
        EXPECT_EQ(found[0].bytes, data) << "read " << oracle::Hex(found[0].bytes) << "\nwant " << oracle::Hex(data);
        EXPECT_EQ(found[0].level, "LMQH"[e->FEclevel]);
        EXPECT_EQ(found[0].version, e->FVersion);
        EXPECT_EQ(found[0].saIndex, -1);
        const auto zbar = oracle::ReadWithZBar(image);
        ASSERT_EQ(zbar.size(), 1u) << "zbar read no symbol";
        EXPECT_EQ(zbar[0], data) << "zbar read " << oracle::Hex(zbar[0]) << "\nwant " << oracle::Hex(data);
    }

    // The longest prefix of text that automatic mode fits, such that one byte more
    // does not fit. The encoding is checked alone; the symbol is made afterwards.
    std::size_t longestAutoPrefix(const Bytes& text)
    {
        std::size_t fits = 0, failsAt = text.size();
        while (failsAt - fits > 1) {
            const std::size_t mid = (fits + failsAt) / 2;
            load(*e, text.data(), mid);
            (e->EncodeAuto() == 0 ? fits : failsAt) = mid;
        }
        return fits;
    }
};

TEST_P(EncoderRoundTrip, EveryLevelAndModeReadsBackAtCapacityAndBelow)
{
    const int version = GetParam();
    const std::uint32_t seed = baseSeed + static_cast<std::uint32_t>(version);
    Rng rng = announcedRng(seed);

    int caseNo = 0;
    for (std::int32_t level = 0; level < 4; ++level)
        for (const std::int32_t mode : modes) {
            const std::int32_t mask = (version * 20 + caseNo++) % 9 - 1;
            configure(*e, version, level, mode, mask);
            const std::string name = symbolName(version, level) + " " + modeName(mode) + " mask " + std::to_string(mask);

            Bytes full, more;
            if (mode == -1) {
                const Bytes text = mixedText(rng, mixedLength);
                const std::size_t n = longestAutoPrefix(text);
                full.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
                more.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n + 1));
            } else {
                const std::int32_t capacity = e->Level().capacity[mode];
                full = singleMode(rng, mode, capacity);
                more = full;
                const Bytes extra = singleMode(rng, mode, 1);
                more.insert(more.end(), extra.begin(), extra.end());
            }
            expectReadBack(full, name + " at capacity, " + std::to_string(full.size()) + " bytes");

            load(*e, more);
            EXPECT_EQ(e->MakeSymbol(), -1) << name << ": one character more than capacity was accepted";

            // A shorter symbol of the same kind: whole characters, so kanji stays in pairs.
            const std::size_t unit = mode == modeKanji ? 2 : 1;
            const std::size_t shorter = rng.below(static_cast<std::uint32_t>(full.size() / unit + 1)) * unit;
            expectReadBack(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(shorter)),
                           name + ", " + std::to_string(shorter) + " bytes");
        }
}

INSTANTIATE_TEST_SUITE_P(Versions, EncoderRoundTrip, ::testing::Range(1, 41),
                         [](const ::testing::TestParamInfo<int>& p) { return "v" + std::to_string(p.param); });

TEST(EncoderReadBack, EmptyDataReadsBackEmpty)
{
    auto e = std::make_unique<TQREncoder>();
    // Versions on both sides of the count indicator changes.
    for (const int version : {1, 9, 10, 26, 27, 40})
        for (std::int32_t level = 0; level < 4; ++level)
            for (const std::int32_t mode : modes) {
                SCOPED_TRACE(symbolName(version, level) + " " + modeName(mode));
                configure(*e, version, level, mode, (version + level) % 8);
                e->srclen = 0;
                ASSERT_EQ(e->MakeSymbol(), 0);
                const auto found = oracle::ReadWithZXing(picture(*e), {.pure = true});
                ASSERT_EQ(found.size(), 1u);
                EXPECT_TRUE(found[0].bytes.empty()) << oracle::Hex(found[0].bytes);
                EXPECT_EQ(found[0].level, "LMQH"[level]);
            }
}

// A series under the structured append header, all symbols in one row of one
// picture: zxing-cpp reports each symbol's place, count and parity, zbar joins the
// series into the whole data.
TEST(EncoderReadBack, StructuredAppendHeaderIsRead)
{
    constexpr std::uint32_t seed = baseSeed + 0x5A;
    Rng rng = announcedRng(seed);
    auto e = std::make_unique<TQREncoder>();
    constexpr int version = 4, scale = 2;

    for (const int count : {2, 5, 16}) {
        SCOPED_TRACE("series of " + std::to_string(count));
        const Bytes data = mixedText(rng, static_cast<std::size_t>(count) * 20);
        int parity = 0;
        for (const std::uint8_t b : data) parity ^= b;

        const int cell = (e->vertable[version].modules + 8) * scale;
        oracle::GrayImage sheet(cell * count, cell);
        std::vector<Bytes> pieces;
        for (int i = 0; i < count; ++i) {
            pieces.emplace_back(data.begin() + i * 20, data.begin() + (i + 1) * 20);
            configure(*e, version, 2, i % 2 ? modeByte : -1, i % 9 - 1);
            e->FMode = qrConnect;
            e->FCount = count;
            e->icount = i + 1;
            e->FParity = parity;
            load(*e, pieces.back());
            ASSERT_EQ(e->MakeSymbol(), 0) << "piece " << i;
            const oracle::GrayImage one = picture(*e, scale);
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x) sheet.at(i * cell + x, y) = one.at(x, y);
        }

        const auto found = oracle::ReadWithZXing(sheet);
        ASSERT_EQ(found.size(), static_cast<std::size_t>(count));
        std::vector<bool> seen(static_cast<std::size_t>(count));
        for (const oracle::ZXingSymbol& s : found) {
            ASSERT_GE(s.saIndex, 0);
            ASSERT_LT(s.saIndex, count);
            EXPECT_FALSE(seen[static_cast<std::size_t>(s.saIndex)]) << "index " << s.saIndex << " twice";
            seen[static_cast<std::size_t>(s.saIndex)] = true;
            EXPECT_EQ(s.saCount, count);
            EXPECT_EQ(s.saParity, parity);
            EXPECT_EQ(s.bytes, pieces[static_cast<std::size_t>(s.saIndex)]) << "piece " << s.saIndex;
            EXPECT_EQ(s.version, version);
        }
        const auto joined = oracle::ReadWithZBar(sheet);
        ASSERT_EQ(joined.size(), 1u);
        EXPECT_EQ(joined[0], data) << oracle::Hex(joined[0]);
    }
}

} // namespace
