// SPDX-License-Identifier: MIT
// MakeSymbol against the reference steps: MakeSymbol runs the matrix and the masks
// on bit planes, the steps are the plain form of each stage (EncodeAuto or
// EncodeFixed, MakeECWords, InterleaveCodewords, PlaceFunctionPatterns,
// PlaceCodewords, SelectMask with ApplyMask and EvaluateMask for every pattern,
// PlaceFormatInfo). For random symbols of every version, level and mode, with the
// mask automatic and fixed, both leave the same bytes everywhere, choose the same
// mask, and score every pattern alike, in the portable form of the chain and in
// its wide form. Where this machine cannot take the wide form only the portable
// one is compared, and the test says so; under TESSMARU_EXPECT_WIDE=1 (set where
// the processor has the wide forms) that fails instead, so that a skipped wide
// form cannot pass unseen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ReferenceEncoder.h"
#include "SampleData.h"

using namespace tessmaru;
using namespace tessmaru::sample;

namespace {

constexpr std::uint32_t baseSeed = 0xFA57C4A1;
constexpr std::int32_t modes[] = {-1, modeNumeric, modeAlnum, modeByte, modeKanji};
constexpr int symbolsPerKind = 2;

bool wideExpected()
{
    const char* v = std::getenv("TESSMARU_EXPECT_WIDE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

const char* formName(TQRForm f) { return f == TQRForm::wide ? "wide form" : "portable form"; }

// The chain as the step functions make it.
std::int32_t makeByTheSteps(TQRReferenceEncoder& e)
{
    if ((e.FEmode == -1 ? e.EncodeAuto() : e.EncodeFixed()) == -1) return -1;
    e.MakeECWords();
    e.InterleaveCodewords();
    e.PlaceFunctionPatterns();
    e.PlaceCodewords();
    e.SelectMask();
    e.PlaceFormatInfo();
    return 0;
}

// Where two byte arrays first differ, as "name[i] a != b", or empty.
std::string firstDifference(const char* name, const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return std::string(name) + "[" + std::to_string(i) + "] " + std::to_string(a[i]) + " != " + std::to_string(b[i]);
    return {};
}

class FastChainVsSteps : public ::testing::TestWithParam<int> {
protected:
    // The encoders live through the whole test, so each symbol starts from what the
    // one before it left, of whatever size. MakeSymbol runs in both of its forms
    // where this machine takes the wide one, else in the portable form alone.
    std::unique_ptr<TQREncoder> wide = std::make_unique<TQREncoder>(TQRForm::wide);
    std::unique_ptr<TQREncoder> portable = std::make_unique<TQREncoder>(TQRForm::portable);
    std::unique_ptr<TQRReferenceEncoder> steps = std::make_unique<TQRReferenceEncoder>(TQRForm::portable);
    std::vector<TQREncoder*> fast;

    void SetUp() override
    {
        ASSERT_EQ(portable->Form(), TQRForm::portable);
        fast.push_back(portable.get());
        if (wide->Form() == TQRForm::wide) fast.push_back(wide.get());
        const char* compared = fast.size() == 2 ? "portable and wide forms" : "portable form only (no wide form here)";
        std::cout << "compared: " << compared << "\n";
        RecordProperty("compared", compared);
        if (wideExpected()) {
            ASSERT_EQ(wide->Form(), TQRForm::wide) << "TESSMARU_EXPECT_WIDE=1, but an encoder that asked for the wide form "
                                                      "took the portable one (processor, build or TESSMARU_PORTABLE)";
        }
    }

    void settle(TQREncoder& e, std::int32_t version, std::int32_t level, std::int32_t mode, std::int32_t mask,
                const Bytes& data, bool connect)
    {
        configure(e, version, level, mode, mask);
        e.FMode = connect ? qrConnect : qrSingle;
        e.FCount = 7;
        e.icount = 3;
        e.FParity = 0xA5;
        load(e, data);
    }

    // With scores, also every pattern's score, not only the winner's.
    void expectSameSymbol(std::int32_t version, std::int32_t level, std::int32_t mode, std::int32_t mask, const Bytes& data,
                          bool connect, bool scores)
    {
        settle(*steps, version, level, mode, mask, data, connect);
        const std::int32_t result = makeByTheSteps(*steps);
        for (TQREncoder* e : fast) {
            SCOPED_TRACE(formName(e->Form()));
            settle(*e, version, level, mode, mask, data, connect);
            ASSERT_EQ(e->MakeSymbol(), result);
            if (result == -1) continue;
            const TQRVersionInfo& vi = steps->vertable[version];
            const auto ecwords = static_cast<std::size_t>(vi.cwcount - steps->Level().dwcount);
            EXPECT_EQ(e->FMasktypeR, steps->FMasktypeR);
            EXPECT_EQ(e->FEmodeR, steps->FEmodeR);
            EXPECT_EQ(firstDifference("symbol", e->symbol, steps->symbol, sizeof steps->symbol), "");
            EXPECT_EQ(firstDifference("dataword", e->dataword, steps->dataword, sizeof steps->dataword), "");
            EXPECT_EQ(firstDifference("ecword", e->ecword, steps->ecword, ecwords), "");
            EXPECT_EQ(firstDifference("codeword", e->codeword, steps->codeword, static_cast<std::size_t>(vi.cwcount)), "");
            EXPECT_EQ(firstDifference("rswork", e->rswork, steps->rswork, sizeof steps->rswork), "");
        }
        // The scores as SelectMask takes them: before the format and version
        // information.
        if (!scores || result == -1) return;
        steps->PlaceFunctionPatterns();
        steps->PlaceCodewords();
        for (std::int32_t t = 0; t < 8; ++t) {
            steps->ApplyMask(t);
            const std::int32_t plain = steps->EvaluateMask();
            for (TQREncoder* e : fast)
                EXPECT_EQ(e->ScoreMaskOnPlanes(t), plain) << "pattern " << t << ", " << formName(e->Form());
        }
    }
};

TEST_P(FastChainVsSteps, SameBytesMaskAndScoresForEveryLevelAndMode)
{
    const int version = GetParam();
    const std::uint32_t seed = baseSeed + static_cast<std::uint32_t>(version);
    Rng rng = announcedRng(seed);

    for (std::int32_t level = 0; level < 4; ++level)
        for (const std::int32_t mode : modes)
            for (int i = 0; i < 2 * symbolsPerKind; ++i) {
                // Half with the mask automatic; the others fixed at a random pattern.
                const std::int32_t mask = i % 2 == 0 ? -1 : static_cast<std::int32_t>(rng.below(8));
                // Every so often one character past capacity, which both refuse.
                const std::int32_t capacity = steps->vertable[version].levels[level].capacity[mode == -1 ? modeByte : mode];
                const auto count = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(capacity) + 2));
                const Bytes data = mode == -1 ? mixedText(rng, static_cast<std::size_t>(count) * 3 / 2)
                                              : singleMode(rng, mode, count);
                const bool connect = rng.below(4) == 0;
                SCOPED_TRACE(symbolName(version, level) + " " + modeName(mode) + " mask " + std::to_string(mask) + ", " +
                             std::to_string(data.size()) + " bytes" + (connect ? ", structured append" : ""));
                expectSameSymbol(version, level, mode, mask, data, connect, i < 2);

                // Then a symbol of a random other version from the state this one left.
                const auto other = static_cast<std::int32_t>(1 + rng.below(40));
                const Bytes small = singleMode(rng, modeByte, static_cast<std::int32_t>(rng.below(20)));
                SCOPED_TRACE("then " + symbolName(other, 0) + " byte, " + std::to_string(small.size()) + " bytes");
                expectSameSymbol(other, 0, modeByte, -1, small, false, false);
            }
}

// Data of one byte repeated leave long stretches of the symbol to the patterns
// alone: runs across whole lines, many finder-like patterns and blocks, and the
// dark share far from half, where random data give few of them.
TEST_P(FastChainVsSteps, SameMaskAndScoresForRepeatedBytes)
{
    const int version = GetParam();
    for (const int value : {0x00, 0xFF, 0x55})
        for (const std::int32_t level : {0, 3}) {
            const std::int32_t capacity = steps->vertable[version].levels[level].capacity[modeByte];
            SCOPED_TRACE(symbolName(version, level) + " byte, " + std::to_string(capacity) + " x " + std::to_string(value));
            expectSameSymbol(version, level, modeByte, -1,
                             Bytes(static_cast<std::size_t>(capacity), static_cast<std::uint8_t>(value)), false, true);
        }
}

INSTANTIATE_TEST_SUITE_P(Versions, FastChainVsSteps, ::testing::Range(1, 41), [](const ::testing::TestParamInfo<int>& p) {
    std::string name = "v";
    return name += std::to_string(p.param);
});

// Where the wide form is expected, an encoder takes it by default and when asked;
// the portable form is taken when asked, and by every encoder under
// TESSMARU_PORTABLE=1.
TEST(EncoderForms, ChosenWhenTheEncoderIsMade)
{
    EXPECT_EQ(std::make_unique<TQREncoder>(TQRForm::portable)->Form(), TQRForm::portable);
    if (wideExpected()) {
        EXPECT_EQ(std::make_unique<TQREncoder>()->Form(), TQRForm::wide);
        EXPECT_EQ(std::make_unique<TQREncoder>(TQRForm::wide)->Form(), TQRForm::wide);
    }
    std::optional<std::string> before;
    if (const char* v = std::getenv("TESSMARU_PORTABLE")) before = v;
    for (const char* value : {"1", "yes"}) {
        SCOPED_TRACE(std::string("TESSMARU_PORTABLE=") + value);
        ::setenv("TESSMARU_PORTABLE", value, 1);
        EXPECT_EQ(std::make_unique<TQREncoder>()->Form(), TQRForm::portable);
        EXPECT_EQ(std::make_unique<TQREncoder>(TQRForm::wide)->Form(), TQRForm::portable);
    }
    ::setenv("TESSMARU_PORTABLE", "0", 1);
    if (wideExpected()) {
        EXPECT_EQ(std::make_unique<TQREncoder>()->Form(), TQRForm::wide);
    }
    if (before) ::setenv("TESSMARU_PORTABLE", before->c_str(), 1);
    else ::unsetenv("TESSMARU_PORTABLE");
}

// The bytes outside the square stay 0 when a symbol follows a larger one, and a
// fresh encoder's first symbol does not depend on what its memory held.
TEST(FastChain, SmallerSymbolAfterLargerLeavesNothingOutside)
{
    auto e = std::make_unique<TQREncoder>();
    std::memset(e->symbol, 0x55, sizeof e->symbol);
    for (const int version : {40, 1, 27, 2}) {
        SCOPED_TRACE("version " + std::to_string(version));
        configure(*e, version, 1, modeByte, -1);
        e->srclen = 0;
        ASSERT_EQ(e->MakeSymbol(), 0);
        const int n = e->Modules();
        int outside = 0;
        for (int r = 0; r < TQREncoder::MatrixSide; ++r)
            for (int c = 0; c < TQREncoder::MatrixSide; ++c)
                if (r >= n || c >= n) outside += e->symbol[r * TQREncoder::MatrixSide + c] != 0;
        EXPECT_EQ(outside, 0);
    }
}

} // namespace
