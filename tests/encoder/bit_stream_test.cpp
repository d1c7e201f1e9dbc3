// SPDX-License-Identifier: MIT
// The data bit stream against a plain writer of its own here, which appends every
// field bit by bit by the rules of the four modes: for runs of every length around
// the wide forms' blocks (48 digits, 32 kanji characters, 64 bytes) and the portable
// form's groups, from every bit offset, up to the end of the largest symbol, in both
// forms of the encoder; and a fixed mode refuses a byte it cannot take at every
// place of a run. The classic cut finds the same segments in both forms for byte
// text with narrow runs and kanji lead bytes at every place around a block, and
// for runs of every mode to every length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Encoder.h"
#include "SampleData.h"

using namespace tessmaru;
using namespace tessmaru::sample;

namespace {

constexpr std::uint32_t baseSeed = 0xB175EA11;

// The stream of the segments, one bit at a time.
class PlainStream {
public:
    void put(std::int32_t count, std::uint32_t value)
    {
        for (std::int32_t b = count - 1; b >= 0; --b) bits_.push_back((value >> b) & 1);
    }

    void segment(const TQREncoder& e, std::int32_t mode, const std::uint8_t* p, std::int32_t n)
    {
        put(4, 1u << mode);
        put(e.vertable[e.FVersion].cilength[mode], static_cast<std::uint32_t>(mode == modeKanji ? n / 2 : n));
        auto digit = [p](std::int32_t i) { return static_cast<std::uint32_t>(p[i] - '0'); };
        auto alnum = [p](std::int32_t i) {
            return static_cast<std::uint32_t>(std::string_view(alnumSet).find(static_cast<char>(p[i])));
        };
        std::int32_t i = 0;
        switch (mode) {
        case modeNumeric:
            for (; i + 3 <= n; i += 3) put(10, digit(i) * 100 + digit(i + 1) * 10 + digit(i + 2));
            if (n - i == 2) put(7, digit(i) * 10 + digit(i + 1));
            if (n - i == 1) put(4, digit(i));
            break;
        case modeAlnum:
            for (; i + 2 <= n; i += 2) put(11, alnum(i) * 45 + alnum(i + 1));
            if (i < n) put(6, alnum(i));
            break;
        case modeByte:
            for (; i < n; ++i) put(8, p[i]);
            break;
        default:
            for (; i + 2 <= n; i += 2) {
                const std::uint32_t sjis = p[i] * 256u + p[i + 1];
                const std::uint32_t d = sjis - (sjis >= 0xE040 ? 0xC140 : 0x8140);
                put(13, (d >> 8) * 0xC0 + (d & 0xFF));
            }
            break;
        }
    }

    // Terminator, zeros to the byte and pad codewords, to `codewords` bytes.
    Bytes finish(std::int32_t codewords)
    {
        const auto capacity = static_cast<std::size_t>(8 * codewords);
        put(static_cast<std::int32_t>(std::min<std::size_t>(4, capacity - bits_.size())), 0);
        while (bits_.size() % 8) bits_.push_back(0);
        for (std::uint32_t pad = 0xEC; bits_.size() < capacity; pad ^= 0xEC ^ 0x11) put(8, pad);
        Bytes out(static_cast<std::size_t>(codewords));
        for (std::size_t b = 0; b < bits_.size(); ++b)
            out[b / 8] = static_cast<std::uint8_t>(out[b / 8] | bits_[b] << (7 - b % 8));
        return out;
    }

    std::size_t size() const { return bits_.size(); }

private:
    std::vector<std::uint8_t> bits_;
};

// What the encoder left: the level's data codewords, and whether every byte after
// them is 0.
std::pair<Bytes, bool> streamOf(const TQREncoder& e)
{
    const std::int32_t d = e.Level().dwcount;
    bool clean = true;
    for (std::int32_t i = d; i < TQREncoder::MaxDataWords; ++i) clean = clean && e.dataword[i] == 0;
    return {Bytes(e.dataword, e.dataword + d), clean};
}

// The encoders compared: the portable form, and the wide one where this machine
// takes it (under TESSMARU_EXPECT_WIDE=1 it must).
class BitStreamForms : public ::testing::Test {
protected:
    std::unique_ptr<TQREncoder> portable = std::make_unique<TQREncoder>(TQRForm::portable);
    std::unique_ptr<TQREncoder> wide = std::make_unique<TQREncoder>(TQRForm::wide);
    std::vector<TQREncoder*> forms;

    void SetUp() override
    {
        forms.push_back(portable.get());
        if (wide->Form() == TQRForm::wide) forms.push_back(wide.get());
        const char* expect = std::getenv("TESSMARU_EXPECT_WIDE");
        if (expect != nullptr && std::strcmp(expect, "1") == 0) {
            ASSERT_EQ(wide->Form(), TQRForm::wide) << "TESSMARU_EXPECT_WIDE=1, but the wide form was not taken";
        }
    }

    static void settle(TQREncoder& e, const Bytes& data, std::int32_t mode)
    {
        configure(e, 40, 0, mode, -1);
        e.FSplit = splitMinimal;
        load(e, data);
    }
};

// A run of count characters of mode; in byte mode lower-case letters and signs,
// which no other mode takes, so that the run stays one segment.
Bytes run(Rng& rng, std::int32_t mode, std::int32_t count)
{
    if (mode != modeByte) return singleMode(rng, mode, count);
    Bytes out;
    for (std::int32_t i = 0; i < count; ++i) out.push_back(rng.pick(lowerSet, sizeof lowerSet - 1));
    return out;
}

TEST_F(BitStreamForms, RunsOfEveryLengthFromEveryOffset)
{
    Rng rng = announcedRng(baseSeed);
    // Lengths in characters past two wide blocks (48 digits, 64 alphanumeric
    // characters, 64 bytes, 32 kanji characters).
    constexpr std::int32_t block[4] = {48, 64, 64, 32};
    for (std::int32_t mode = modeNumeric; mode <= modeKanji; ++mode) {
        std::set<std::size_t> offsets; // where the runs of a whole wide block began
        for (std::int32_t count = 0; count <= 2 * block[mode] + 40; ++count) {
            for (std::int32_t k = 0; k <= 11; ++k) {
                // A segment before the run, which ends at another bit offset for
                // each k: k kanji characters, or k digits before kanji. Byte mode
                // would take fewer than six kanji characters in, so it gets five more.
                Bytes data = k == 0 ? Bytes{}
                                    : run(rng, mode == modeKanji ? modeNumeric : modeKanji, k + (mode == modeByte ? 5 : 0));
                const std::size_t before = data.size();
                const Bytes r = run(rng, mode, count);
                data.insert(data.end(), r.begin(), r.end());

                settle(*portable, data, -1);
                TQRSegment segments[64];
                const std::int32_t n = portable->PlanSegments(segments, 64);
                ASSERT_LE(n, 64);
                PlainStream plain;
                std::int32_t at = 0;
                for (std::int32_t s = 0; s < n; ++s) {
                    if (at >= static_cast<std::int32_t>(before) && segments[s].mode == mode && count >= block[mode])
                        offsets.insert((plain.size() + 4 + portable->vertable[40].cilength[mode]) % 8);
                    plain.segment(*portable, segments[s].mode, data.data() + at, segments[s].length);
                    at += segments[s].length;
                }
                const Bytes expected = plain.finish(portable->Level().dwcount);
                for (TQREncoder* e : forms) {
                    SCOPED_TRACE(std::string(modeName(mode)) + " run of " + std::to_string(count) + ", " +
                                 (e->Form() == TQRForm::wide ? "wide" : "portable") + " form");
                    settle(*e, data, -1);
                    ASSERT_EQ(e->EncodeAuto(), 0);
                    EXPECT_EQ(streamOf(*e), std::make_pair(expected, true));
                }
            }
        }
        // The segments before put the long runs at every bit offset.
        EXPECT_EQ(offsets.size(), 8u) << modeName(mode);
    }
}

TEST_F(BitStreamForms, FixedModeToTheLastCodeword)
{
    Rng rng = announcedRng(baseSeed + 1);
    for (std::int32_t mode = modeNumeric; mode <= modeKanji; ++mode) {
        const std::int32_t capacity = portable->vertable[40].levels[0].capacity[mode];
        for (std::int32_t count = capacity - 12; count <= capacity; ++count) {
            const Bytes data = run(rng, mode, count);
            settle(*portable, data, mode);
            PlainStream plain;
            plain.segment(*portable, mode, data.data(), static_cast<std::int32_t>(data.size()));
            const Bytes expected = plain.finish(portable->vertable[40].levels[0].dwcount);
            for (TQREncoder* e : forms) {
                SCOPED_TRACE(std::string(modeName(mode)) + ", " + std::to_string(count) + " characters, " +
                             (e->Form() == TQRForm::wide ? "wide" : "portable") + " form");
                settle(*e, data, mode);
                ASSERT_EQ(e->EncodeFixed(), 0);
                EXPECT_EQ(streamOf(*e), std::make_pair(expected, true));
            }
        }
    }
}

TEST_F(BitStreamForms, FixedModeRefusesAForeignByteAnywhere)
{
    Rng rng = announcedRng(baseSeed + 2);
    // Bytes next to the mode's characters, and a kanji pair's bounds.
    const std::vector<Bytes> foreign[4] = {
        {{'/'}, {':'}, {'0' + 0x80}, {0}},
        {{'a'}, {'#'}, {'A' + 0x80}, {0xFF}},
        {},
        {{0x80, 0x40}, {0xA0, 0x40}, {0xEC, 0x40}, {0x81, 0x3F}, {0x81, 0x7F}, {0x81, 0xFD}, {0xEB, 0xC0}, {0x9F, 0xFD}},
    };
    constexpr std::int32_t lengths[] = {1, 2, 3, 12, 47, 48, 49, 64, 100};
    for (std::int32_t mode : {modeNumeric, modeAlnum, modeKanji}) {
        const std::int32_t width = mode == modeKanji ? 2 : 1;
        for (std::int32_t count : lengths) {
            const Bytes good = run(rng, mode, count);
            for (std::int32_t at = 0; at < count; ++at)
                for (const Bytes& f : foreign[mode]) {
                    Bytes data = good;
                    std::copy(f.begin(), f.end(), data.begin() + width * at);
                    for (TQREncoder* e : forms) {
                        SCOPED_TRACE(std::string(modeName(mode)) + ", " + std::to_string(count) +
                                     " characters, foreign at " + std::to_string(at) + ", " +
                                     (e->Form() == TQRForm::wide ? "wide" : "portable") + " form");
                        settle(*e, data, mode);
                        ASSERT_EQ(e->EncodeFixed(), -1);
                    }
                }
        }
    }
    // An odd number of bytes is no kanji text.
    Bytes odd = run(rng, modeKanji, 40);
    odd.pop_back();
    for (TQREncoder* e : forms) {
        settle(*e, odd, modeKanji);
        EXPECT_EQ(e->EncodeFixed(), -1);
    }
}

// The classic cut of data at version and ECI, as (mode, length) pairs.
std::vector<std::pair<std::int32_t, std::int32_t>> classicCut(TQREncoder& e, const Bytes& data, std::int32_t version,
                                                              std::int32_t eci)
{
    configure(e, version, 0, -1, -1);
    e.FSplit = splitClassic;
    e.FEci = eci;
    load(e, data);
    TQRSegment segments[256];
    const std::int32_t n = e.PlanSegments(segments, 256);
    EXPECT_LE(n, 256);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::int32_t s = 0; s < n && s < 256; ++s) out.emplace_back(segments[s].mode, segments[s].length);
    return out;
}

TEST_F(BitStreamForms, ClassicCutOfByteTextAroundBlocks)
{
    if (forms.size() < 2) GTEST_SKIP() << "no wide form here";
    Rng rng = announcedRng(baseSeed + 3);
    // Digits, alphanumerics, a kanji character, a lead byte without its second byte
    // and a lone second byte, each of 1 to 9 characters, from every place of the
    // bytes around the first block boundary, at each length of count indicators.
    const Bytes kanji = {0x93, 0x5F}, lead = {0x93, 'a'}, trail = {0x5F};
    for (std::int32_t version : {1, 10, 27}) {
        for (std::int32_t eci : {0, 26}) {
            for (std::int32_t kind = 0; kind < 5; ++kind) {
                for (std::int32_t length = 1; length <= 9; ++length) {
                    for (std::int32_t at = 48; at <= 80; ++at) {
                        Bytes data = run(rng, modeByte, 160);
                        Bytes inner;
                        for (std::int32_t i = 0; i < length; ++i) {
                            const Bytes one = kind == 0   ? Bytes{rng.pick(digits, 10)}
                                              : kind == 1 ? Bytes{rng.pick(upperSet, sizeof upperSet - 1)}
                                              : kind == 2 ? kanji
                                              : kind == 3 ? lead
                                                          : trail;
                            inner.insert(inner.end(), one.begin(), one.end());
                        }
                        // A kanji character later in the second block, so that the
                        // block's scan starts from a run the first one ends with.
                        if (length % 2) std::copy(kanji.begin(), kanji.end(), data.begin() + 120);
                        std::copy(inner.begin(), inner.end(), data.begin() + at);
                        SCOPED_TRACE("version " + std::to_string(version) + ", ECI " + std::to_string(eci) + ", kind " +
                                     std::to_string(kind) + ", " + std::to_string(length) + " at " + std::to_string(at));
                        ASSERT_EQ(classicCut(*wide, data, version, eci), classicCut(*portable, data, version, eci));
                    }
                }
            }
        }
    }
    // Runs of each mode to every length past two blocks, then bytes of another
    // class or none; a byte run also after digits, where it is the wider run.
    const Bytes ends[] = {{}, {'a'}, {'1'}, {'A'}, {0x93}, {0x93, 'a'}, kanji};
    for (std::int32_t mode = modeNumeric; mode <= modeKanji; ++mode)
        for (std::int32_t count = 1; count <= 140; ++count)
            for (const Bytes& end : ends) {
                Bytes data = mode == modeByte ? run(rng, modeNumeric, 3) : Bytes{};
                const Bytes r = run(rng, mode, count);
                data.insert(data.end(), r.begin(), r.end());
                data.insert(data.end(), end.begin(), end.end());
                SCOPED_TRACE(std::string(modeName(mode)) + " run of " + std::to_string(count) + " before " +
                             std::to_string(end.size()) + " bytes");
                ASSERT_EQ(classicCut(*wide, data, 1, 0), classicCut(*portable, data, 1, 0));
            }
    // And mixed text, whose segments start anywhere.
    for (std::int32_t k = 0; k < 300; ++k) {
        const Bytes data = mixedText(rng, 1 + rng.below(400));
        const std::int32_t version = 1 + static_cast<std::int32_t>(rng.below(40));
        SCOPED_TRACE("mixed text " + std::to_string(k));
        ASSERT_EQ(classicCut(*wide, data, version, 0), classicCut(*portable, data, version, 0));
    }
}

} // namespace
