// SPDX-License-Identifier: MIT
// The typed entry, TQREncoder::Encode: every field of a request is checked and a
// bad one refused with a reason; version 0 finds the smallest version, the one a
// search over the field interface finds; nothing past `size` is read; and the
// result reports the symbol as made, which is the field interface's symbol.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Encoder.h"
#include "SampleData.h"

using namespace tessmaru;
using namespace tessmaru::sample;

namespace {

constexpr std::uint32_t seed = 0x5E9E57ED;
constexpr std::int32_t modes[] = {-1, modeNumeric, modeAlnum, modeByte, modeKanji};

bool sameModules(const TQREncoder& a, const TQREncoder& b)
{
    if (a.Modules() != b.Modules()) return false;
    for (std::int32_t r = 0; r < a.Modules(); ++r)
        for (std::int32_t c = 0; c < a.Modules(); ++c)
            if (a.IsDark(r, c) != b.IsDark(r, c)) return false;
    return true;
}

TEST(EncodeRequest, RefusesEveryBadField)
{
    const Bytes hello = {'H', 'E', 'L', 'L', 'O'};
    const Bytes digits40_H(1200, '7');               // numeric capacity of 40-H is 3057
    const Bytes tooLong(TQREncoder::MaxSource, '1'); // 40-L holds it in numeric only
    const Bytes lowercase = {'h', 'e', 'l', 'l', 'o'};
    const Bytes kanjiOdd = {0x88, 0x9F, 0x88};
    const Bytes kanjiBad = {0x41, 0x42};
    struct Case {
        const char* name;
        TQRRequest q;
        TQRRefusal code;
    };
    TQRRequest nullData = requestOf(hello, 1, 0, -1, -1);
    nullData.data = nullptr;
    TQRRequest negative = requestOf(hello, 1, 0, -1, -1);
    negative.size = -1;
    TQRRequest huge = requestOf(hello, 1, 0, -1, -1);
    huge.size = TQREncoder::MaxSource + 1;
    TQRRequest badSplit = requestOf(hello, 1, 0, -1, -1);
    badSplit.split = static_cast<TQRSplit>(2);
    TQRRequest eciNegative = requestOf(hello, 1, 0, -1, -1), eciHuge = eciNegative;
    eciNegative.eci = -1;
    eciHuge.eci = 1000000;
    const Case cases[] = {
        {"version -1", requestOf(hello, -1, 0, -1, -1), TQRRefusal::version},
        {"version 41", requestOf(hello, 41, 0, -1, -1), TQRRefusal::version},
        {"level -1", requestOf(hello, 1, -1, -1, -1), TQRRefusal::level},
        {"level 4", requestOf(hello, 1, 4, -1, -1), TQRRefusal::level},
        {"mode -2", requestOf(hello, 1, 0, -2, -1), TQRRefusal::mode},
        {"mode 4", requestOf(hello, 1, 0, 4, -1), TQRRefusal::mode},
        {"mask -2", requestOf(hello, 1, 0, -1, -2), TQRRefusal::mask},
        {"mask 8", requestOf(hello, 1, 0, -1, 8), TQRRefusal::mask},
        {"size -1", negative, TQRRefusal::size},
        {"size past the largest symbol", huge, TQRRefusal::size},
        {"no data with a size", nullData, TQRRefusal::noData},
        {"split 2", badSplit, TQRRefusal::split},
        {"ECI -1", eciNegative, TQRRefusal::eci},
        {"ECI 1000000", eciHuge, TQRRefusal::eci},
        {"too long for 1-H", requestOf(digits40_H, 1, 3, -1, -1), TQRRefusal::tooLong},
        {"too long for any version at H", requestOf(tooLong, 0, 3, -1, -1), TQRRefusal::tooLong},
        {"too long in byte mode", requestOf(tooLong, 40, 0, modeByte, -1), TQRRefusal::tooLong},
        {"lower case in alphanumeric mode", requestOf(lowercase, 0, 0, modeAlnum, -1), TQRRefusal::characters},
        {"letters in numeric mode", requestOf(hello, 0, 0, modeNumeric, -1), TQRRefusal::characters},
        {"an odd byte count in kanji mode", requestOf(kanjiOdd, 0, 0, modeKanji, -1), TQRRefusal::characters},
        {"no kanji pair in kanji mode", requestOf(kanjiBad, 0, 0, modeKanji, -1), TQRRefusal::characters},
    };
    auto e = std::make_unique<TQREncoder>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TQRResult r = e->Encode(c.q);
        EXPECT_FALSE(r.ok);
        EXPECT_STRNE(r.reason, "");
        EXPECT_EQ(r.code, c.code) << r.reason;
    }
    // And a good request after them all is made as asked.
    const TQRResult r = e->Encode(requestOf(hello, 2, 1, modeAlnum, 5));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.code, TQRRefusal::none);
    EXPECT_EQ(r.version, 2);
    EXPECT_EQ(r.level, 1);
    EXPECT_EQ(r.mode, modeAlnum);
    EXPECT_EQ(r.mask, 5);
    EXPECT_EQ(e->Modules(), 25);
    // The module read is checked: outside the 25 x 25 square every position is light,
    // also where the 177 x 177 array still holds modules of a larger symbol made before.
    ASSERT_TRUE(e->Encode(requestOf(hello, 40, 0, -1, -1)).ok);
    ASSERT_TRUE(e->IsDark(176, 0)); // the finder pattern at the lower left of 40
    ASSERT_TRUE(e->Encode(requestOf(hello, 2, 1, modeAlnum, 5)).ok);
    EXPECT_TRUE(e->IsDark(24, 0));
    // (0, 177) and (1, -177) would be the finder pattern's (1, 0) and (0, 0) in the array.
    for (const auto& [row, column] : {std::pair{25, 0}, {0, 25}, {176, 0}, {0, 177}, {1, -177}, {-1, 3}, {177, 177}})
        EXPECT_FALSE(e->IsDark(row, column)) << row << ", " << column;
}

// The result and the matrix are the field interface's, with the version found
// by trying every version from 1 up.
TEST(EncodeRequest, SameSymbolAsTheFieldsWithTheSmallestVersion)
{
    Rng rng = announcedRng(seed);
    auto typed = std::make_unique<TQREncoder>();
    auto fields = std::make_unique<TQREncoder>();
    for (std::int32_t level = 0; level < 4; ++level)
        for (const std::int32_t mode : modes)
            for (int i = 0; i < 12; ++i) {
                const std::int32_t capacity = fields->vertable[40].levels[level].capacity[mode == -1 ? modeByte : mode];
                // Sizes over the whole range, small ones more often, now and then too many.
                const auto count =
                    static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(i < 6 ? 60 : capacity + 8)));
                const Bytes data = mode == -1 ? mixedText(rng, static_cast<std::size_t>(count))
                                              : singleMode(rng, mode, count);
                const std::int32_t mask = static_cast<std::int32_t>(rng.below(9)) - 1;
                const TQRSplit split = rng.below(2) ? splitMinimal : splitClassic;
                const std::int32_t eci = rng.below(3) == 0 ? eciUTF8 : rng.below(8) == 0 ? 811 : 0;
                SCOPED_TRACE(std::string("level ") + "LMQH"[level] + " " + modeName(mode) + " mask " + std::to_string(mask) +
                             (split == splitMinimal ? ", minimal split" : "") + ", ECI " + std::to_string(eci) + ", " +
                             std::to_string(data.size()) + " bytes");
                std::int32_t version = 1;
                for (; version <= 40; ++version) {
                    configure(*fields, version, level, mode, mask);
                    fields->FSplit = split;
                    fields->FEci = eci;
                    load(*fields, data);
                    if (fields->MakeSymbol() == 0) break;
                }
                TQRRequest q = requestOf(data, 0, level, mode, mask);
                q.split = split;
                q.eci = eci;
                const TQRResult r = typed->Encode(q);
                ASSERT_EQ(r.ok, version <= 40) << r.reason;
                if (!r.ok) continue;
                EXPECT_EQ(r.version, version);
                EXPECT_EQ(r.level, level);
                EXPECT_EQ(r.mode, fields->FEmodeR);
                EXPECT_EQ(r.mask, fields->FMasktypeR);
                if (mask >= 0) {
                    EXPECT_EQ(r.mask, mask);
                }
                EXPECT_TRUE(sameModules(*typed, *fields));
            }
}

// Only `size` bytes are read: the bytes after them change nothing, and data in a
// block of exactly its size (which AddressSanitizer guards) is taken whole.
TEST(EncodeRequest, ReadsNoByteBeyondSize)
{
    const char longer[] = "0123456789ABCDEFGHIJ";
    auto a = std::make_unique<TQREncoder>();
    auto b = std::make_unique<TQREncoder>();
    for (const std::int32_t size : {0, 1, 3, 12}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        TQRRequest q;
        q.data = longer;
        q.size = size;
        const auto exact = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size) + (size == 0));
        std::memcpy(exact.get(), longer, static_cast<std::size_t>(size));
        TQRRequest p = q;
        p.data = exact.get();
        const TQRResult r = a->Encode(q), s = b->Encode(p);
        ASSERT_TRUE(r.ok && s.ok);
        EXPECT_EQ(r.version, s.version);
        EXPECT_EQ(r.mode, s.mode);
        EXPECT_TRUE(sameModules(*a, *b));
    }
    // No data at all, with no pointer.
    TQRRequest none;
    const TQRResult r = a->Encode(none);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.version, 1);
}

} // namespace
