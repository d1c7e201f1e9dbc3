// SPDX-License-Identifier: MIT
// Differential check against qrcodegen: with the version and the mask forced, a
// single-mode segment gives the same matrix, module for module, as qrcodegen makes
// from the same segment. qrcodegen also judges the capacity of every version, level
// and mode, and checks the automatic mask choice as a valid standard symbol (its own
// choice may differ, since each encoder scores masks its own way).
#include <gtest/gtest.h>

#include <qrcodegen.hpp>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "Encoder.h"
#include "SampleData.h"

using namespace tessmaru;
using namespace tessmaru::sample;
using qrcodegen::QrCode;
using qrcodegen::QrSegment;

namespace {

constexpr std::uint32_t baseSeed = 0x7E55D1FF;
constexpr std::int32_t modes[] = {modeNumeric, modeAlnum, modeByte, modeKanji};

// qrcodegen has no kanji factory: the segment is built from its 13-bit values, the
// standard's compaction of the Shift-JIS pairs.
QrSegment kanjiSegment(const Bytes& data)
{
    std::vector<bool> bits;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const int sjis = data[i] << 8 | data[i + 1];
        const int d = sjis - (sjis >= 0xE040 ? 0xC140 : 0x8140);
        const int value = (d >> 8) * 0xC0 + (d & 0xFF);
        for (int b = 12; b >= 0; --b) bits.push_back((value >> b) & 1);
    }
    return QrSegment(QrSegment::Mode::KANJI, static_cast<int>(data.size() / 2), std::move(bits));
}

QrSegment segmentOf(std::int32_t mode, const Bytes& data)
{
    switch (mode) {
    case modeNumeric: return QrSegment::makeNumeric(std::string(data.begin(), data.end()).c_str());
    case modeAlnum: return QrSegment::makeAlphanumeric(std::string(data.begin(), data.end()).c_str());
    case modeByte: return QrSegment::makeBytes(data);
    default: return kanjiSegment(data);
    }
}

// qrcodegen's symbol at exactly this version, level and mask; none when it finds
// that the data does not fit.
std::optional<QrCode> reference(std::int32_t version, std::int32_t level, std::int32_t mode, const Bytes& data, int mask)
{
    try {
        return QrCode::encodeSegments({segmentOf(mode, data)}, static_cast<QrCode::Ecc>(level), version, version, mask,
                                      false);
    } catch (const qrcodegen::data_too_long&) {
        return std::nullopt;
    }
}

// Empty when the matrices agree; otherwise how many modules differ and where the
// first few are.
std::string differences(const TQREncoder& e, const QrCode& q)
{
    if (q.getSize() != e.Modules()) return "size " + std::to_string(q.getSize());
    std::ostringstream out;
    int count = 0;
    for (int r = 0; r < q.getSize(); ++r)
        for (int c = 0; c < q.getSize(); ++c)
            if (q.getModule(c, r) != e.IsDark(r, c)) {
                if (++count <= 8) out << " (" << r << ", " << c << (e.IsReserved(r, c) ? " function" : " data") << ")";
            }
    return count ? std::to_string(count) + " modules differ:" + out.str() : std::string();
}

class EncoderVsQrcodegen : public ::testing::TestWithParam<int> {
protected:
    std::unique_ptr<TQREncoder> e = std::make_unique<TQREncoder>();

    void expectSameMatrix(std::int32_t level, std::int32_t mode, const Bytes& data, const std::string& label)
    {
        SCOPED_TRACE(label);
        load(*e, data);
        ASSERT_EQ(e->MakeSymbol(), 0);
        const auto q = reference(e->FVersion, level, mode, data, e->FMasktypeR);
        ASSERT_TRUE(q) << "qrcodegen finds the data too long";
        EXPECT_EQ(differences(*e, *q), "");
    }
};

TEST_P(EncoderVsQrcodegen, ForcedMaskGivesTheSameMatrixForEveryLevelAndMode)
{
    const int version = GetParam();
    const std::uint32_t seed = baseSeed + static_cast<std::uint32_t>(version);
    Rng rng = announcedRng(seed);

    for (std::int32_t level = 0; level < 4; ++level)
        for (const std::int32_t mode : modes) {
            // Over the versions each level and mode meets every mask, and each version
            // uses every mask twice.
            const std::int32_t mask = (version + level * 4 + mode) % 8;
            configure(*e, version, level, mode, mask);
            const std::int32_t capacity = e->Level().capacity[mode];
            const std::int32_t count = rng.below(4) == 0
                                           ? capacity
                                           : static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(capacity) + 1));
            const Bytes data = singleMode(rng, mode, count);
            expectSameMatrix(level, mode, data,
                             symbolName(version, level) + " " + modeName(mode) + " mask " + std::to_string(mask) + ", " +
                                 std::to_string(count) + " characters");
        }
}

TEST_P(EncoderVsQrcodegen, AutomaticMaskGivesAStandardSymbol)
{
    const int version = GetParam();
    const std::uint32_t seed = baseSeed + 0x100 + static_cast<std::uint32_t>(version);
    Rng rng = announcedRng(seed);

    for (std::int32_t level = 0; level < 4; ++level)
        for (const std::int32_t mode : modes) {
            configure(*e, version, level, mode, -1);
            const std::int32_t capacity = e->Level().capacity[mode];
            const auto count = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(capacity) + 1));
            const Bytes data = singleMode(rng, mode, count);
            expectSameMatrix(level, mode, data,
                             symbolName(version, level) + " " + modeName(mode) + " automatic mask, " +
                                 std::to_string(count) + " characters");
            EXPECT_GE(e->FMasktypeR, 0);
            EXPECT_LE(e->FMasktypeR, 7);
        }
}

TEST_P(EncoderVsQrcodegen, CapacityAgreesForEveryLevelAndMode)
{
    const int version = GetParam();
    const std::uint32_t seed = baseSeed + 0x200 + static_cast<std::uint32_t>(version);
    Rng rng = announcedRng(seed);

    for (std::int32_t level = 0; level < 4; ++level)
        for (const std::int32_t mode : modes) {
            SCOPED_TRACE(symbolName(version, level) + " " + modeName(mode));
            configure(*e, version, level, mode, 0);
            const std::int32_t capacity = e->Level().capacity[mode];
            const Bytes full = singleMode(rng, mode, capacity);
            Bytes more = full;
            const Bytes extra = singleMode(rng, mode, 1);
            more.insert(more.end(), extra.begin(), extra.end());
            EXPECT_TRUE(reference(version, level, mode, full, 0)) << "qrcodegen rejects " << capacity << " characters";
            EXPECT_FALSE(reference(version, level, mode, more, 0)) << "qrcodegen takes " << capacity + 1 << " characters";
            load(*e, full);
            EXPECT_EQ(e->MakeSymbol(), 0);
            load(*e, more);
            EXPECT_EQ(e->MakeSymbol(), -1);
        }
}

// The typed entry with a forced mask, in a fresh encoder and in one that made a
// symbol of another mask just before: the symbol of that mask, its format
// information included, as qrcodegen makes it.
TEST(EncodeVsQrcodegen, ForcedMaskMakesThatMasksSymbol)
{
    Rng rng = announcedRng(baseSeed + 0x300);
    auto used = std::make_unique<TQREncoder>();
    for (std::int32_t mask = 0; mask < 8; ++mask)
        for (const std::int32_t mode : modes) {
            const auto version = static_cast<std::int32_t>(1 + rng.below(40));
            const auto level = static_cast<std::int32_t>(rng.below(4));
            const std::int32_t capacity = used->vertable[version].levels[level].capacity[mode];
            const Bytes data =
                singleMode(rng, mode, static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(capacity) + 1)));
            SCOPED_TRACE(symbolName(version, level) + " " + modeName(mode) + " mask " + std::to_string(mask) + ", " +
                         std::to_string(data.size()) + " bytes");
            const TQRRequest q = requestOf(data, version, level, mode, mask);
            const auto expected = reference(version, level, mode, data, mask);
            ASSERT_TRUE(expected) << "qrcodegen finds the data too long";
            auto fresh = std::make_unique<TQREncoder>();
            for (TQREncoder* e : {fresh.get(), used.get()}) {
                const TQRResult r = e->Encode(q);
                ASSERT_TRUE(r.ok) << r.reason;
                EXPECT_EQ(r.mask, mask);
                EXPECT_EQ(r.version, version);
                EXPECT_EQ(differences(*e, *expected), "") << (e == fresh.get() ? "fresh encoder" : "used encoder");
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Versions, EncoderVsQrcodegen, ::testing::Range(1, 41),
                         [](const ::testing::TestParamInfo<int>& p) { return "v" + std::to_string(p.param); });

} // namespace
