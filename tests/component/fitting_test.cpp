// SPDX-License-Identifier: MIT
// The component's smallest version and count against the dry-run searches that a
// caller writes by hand (Version 1, 2, ... with SymbolDebug until SymbolDisped), and
// the reasons a series is not made.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "CodePage.h"
#include "QRCode.h"

using namespace tessmaru;

namespace {

// The search of the main window: a dry run a version; 0 when none fits.
std::int32_t dryRunVersion(TQRCode& q)
{
    q.SetSymbolDebug(true);
    std::int32_t found = 0;
    for (std::int32_t v = 1; v <= 40 && found == 0; ++v) {
        q.SetVersion(v);
        if (q.SymbolDisped()) found = v;
    }
    q.SetSymbolDebug(false);
    return found;
}

// The tool's former count search: a dry run a count at the version.
std::int32_t dryRunCount(TQRCode& q, TQRMode mode, std::int32_t version)
{
    q.SetSymbolDebug(true);
    const std::int32_t most = mode == qrConnect ? 16 : 1024;
    std::int32_t found = 0;
    for (std::int32_t c = 2; c <= most && found == 0; ++c) {
        q.SetSymbolEnabled(false);
        q.SetMode(mode);
        q.SetCount(c);
        q.SetVersion(version);
        q.SetSymbolEnabled(true);
        if (q.SymbolDisped()) found = c;
    }
    q.SetSymbolDebug(false);
    return found;
}

// s again and again, cut at n bytes.
std::string repeat(const std::string& s, std::size_t n)
{
    std::string r;
    while (r.size() < n) r += s;
    r.resize(n);
    return r;
}

// Texts of every kind: each mode alone, mixtures whose classic and minimal cuts
// differ, lengths on both sides of the count indicators' steps (versions 9/10 and
// 26/27), Shift JIS kanji, and texts no version holds.
std::vector<std::string> texts()
{
    const std::string kanji = ToCodePage("932", "漢字のテキスト");
    std::vector<std::string> t = {
        "",
        "HELLO WORLD",
        "12345",
        "https://example.org/path?query=1&b=2",
        "abc123DEF4567890ghi",
        "0123456789ABCDEFGHIJ0123456789abcdefghij",
        kanji,
        "A" + kanji + "123456789012",
        repeat("0123456789", 552),     // 9-L digits exactly
        repeat("0123456789", 553),     // one more
        repeat("ABCDEFGHIJ", 335),     // 9-L alphanumerics exactly
        repeat("hello world, ", 230),  // 9-L bytes
        repeat("hello world, ", 1367), // 26-L bytes
        repeat("hello world, ", 1368),
        repeat("12AB34cd", 2000),
        repeat("0123456789", 7090), // one more than 40-L digits: too long for one symbol
        repeat(kanji, 1800),
    };
    std::mt19937 rng(20261221); // fixed: the same texts on every run
    const char* const sets[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:", "abcdefghij~!?"};
    for (std::size_t length : {40u, 300u, 1200u, 2900u}) {
        std::string s;
        while (s.size() < length) {
            const std::string set = sets[rng() % 3];
            for (auto run = 1 + rng() % 12; run > 0; --run) s += set[rng() % set.size()];
        }
        t.push_back(s);
    }
    return t;
}

struct Series {
    TQRMode mode;
    std::int32_t count;
};

} // namespace

TEST(Fitting, SmallestVersionIsTheDryRunsVersion)
{
    const std::vector<std::string> all = texts();
    const Series series[] = {{qrSingle, 1}, {qrConnect, 3}, {qrPlus, 20}};
    int compared = 0, found = 0;
    for (std::size_t t = 0; t < all.size(); ++t)
        for (const Series& s : series)
            for (std::int32_t level = 0; level <= 3; ++level)
                for (std::int32_t mode = -1; mode <= modeKanji; ++mode)
                    for (TQRSplit split : {splitClassic, splitMinimal}) {
                        if (mode != -1 && split == splitMinimal) continue; // the split is automatic mode's
                        TQRCode q;
                        q.SetSymbolEnabled(false);
                        q.SetMode(s.mode);
                        q.SetCount(s.count);
                        q.SetEclevel(level);
                        q.SetEmode(mode);
                        q.SetSplit(split);
                        q.SetCode(all[t]);
                        q.SetVersion(7); // the search does not start from the version set
                        const std::int32_t smallest = q.FindSmallestVersion();
                        EXPECT_EQ(q.Version(), 7);
                        q.SetSymbolEnabled(true);
                        const std::int32_t expected = dryRunVersion(q);
                        EXPECT_EQ(smallest, expected) << "text " << t << " mode " << mode << " level " << level << " split "
                                                      << split << " series " << s.mode;
                        ++compared;
                        found += expected != 0;
                    }
    // The table reaches versions of every class and texts that nothing holds.
    std::cout << compared << " compared, " << found << " found\n";
    EXPECT_GT(found, compared / 3);
    EXPECT_LT(found, compared);
}

TEST(Fitting, SmallestVersionUnderAnEci)
{
    // UTF-8 text under ECI 26: no kanji pairs, cuts between characters.
    for (const std::string& text : {std::string("café €5"), repeat("Grüße aus Köln, ", 900)})
        for (std::int32_t count : {1, 4}) {
            TQRCode q;
            q.SetSymbolEnabled(false);
            q.SetEci(eciUTF8);
            if (count > 1) q.SetMode(qrConnect);
            q.SetCount(count);
            q.SetCode(text);
            const std::int32_t smallest = q.FindSmallestVersion();
            q.SetSymbolEnabled(true);
            EXPECT_EQ(smallest, dryRunVersion(q)) << text.size() << " bytes in " << count;
        }
}

TEST(Fitting, SmallestCountIsTheDryRunsCount)
{
    struct Case {
        std::string text;
        TQRMode mode;
        std::int32_t version;
        std::int32_t level;
    };
    const std::vector<Case> cases = {
        {repeat("HELLO WORLD ", 500), qrConnect, 10, 0},
        {repeat("hello world ", 3000), qrConnect, 40, 1},
        {repeat("0123456789", 2000), qrPlus, 20, 3},
        {repeat("abcdefgh", 9000), qrPlus, 40, 0},
        {repeat("x", 5), qrPlus, 1, 0},                    // fewer bytes than the smallest counts
        {repeat("hello world ", 60000), qrConnect, 40, 0}, // no count of 16 holds it
    };
    for (const Case& c : cases) {
        TQRCode q;
        q.SetSymbolEnabled(false);
        q.SetEclevel(c.level);
        q.SetMode(c.mode);
        q.SetCode(c.text);
        const std::int32_t count = q.FindSmallestCount(c.version);
        EXPECT_EQ(q.Count(), 2); // as SetMode left it
        q.SetSymbolEnabled(true);
        EXPECT_EQ(count, dryRunCount(q, c.mode, c.version)) << c.text.size() << " bytes at " << c.version;
    }
}

TEST(Fitting, WhyASeriesIsNotMade)
{
    struct Case {
        const char* name;
        std::string text;
        std::int32_t emode;
        std::int32_t count;
        TQRFault code;
        std::int32_t symbol, needed, held, at;
        const char* message;
    };
    // 1-L holds 152 bits; 25 alphanumerics take 4 + 9 + 138 = 151 and 26 take 156.
    const std::vector<Case> cases = {
        {"too long", repeat("A", 26), -1, 1, faultBits, 1, 156, 152, -1, "the symbol needs 156 bits, 1-L holds 152"},
        // 20 bits of header each: 34 digits take 148 bits, 34 alphanumerics 220.
        {"second piece too long", repeat("1", 34) + repeat("A", 34), -1, 2, faultBits, 2, 220, 152, -1,
         "symbol 2 of 2 needs 220 bits, 1-L holds 152"},
        {"numeric refuses a letter", "12a4", modeNumeric, 1, faultCharacters, 1, 0, 0, 2,
         "the data holds characters that mode numeric cannot take, the first at byte 2"},
        {"alnum refuses lower case", "ABCd", modeAlnum, 1, faultCharacters, 1, 0, 0, 3, "mode alnum cannot take"},
        {"kanji refuses a letter", ToCodePage("932", "漢字") + "A", modeKanji, 1, faultCharacters, 1, 0, 0, 4, "mode kanji"},
        {"a piece over 7089 bytes", repeat("1", 7090), -1, 1, faultLength, 1, 7090, 7089, -1,
         "the symbol would hold 7090 bytes, where no symbol holds more than 7089"},
    };
    for (const Case& c : cases) {
        TQRCode q;
        q.SetSymbolEnabled(false);
        q.SetEmode(c.emode);
        if (c.count > 1) q.SetMode(qrConnect);
        q.SetCount(c.count);
        q.SetCode(c.text);
        q.SetSymbolEnabled(true);
        ASSERT_FALSE(q.SymbolDisped()) << c.name;
        const TQRFailReason& r = q.FailReason();
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.symbol, c.symbol) << c.name;
        if (c.needed) {
            EXPECT_EQ(r.needed, c.needed) << c.name;
        }
        EXPECT_EQ(r.held, c.held) << c.name;
        EXPECT_EQ(r.at, c.at) << c.name;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.name << ": " << r.message;
    }
}

TEST(Fitting, ReasonClearedByASeriesThatIsMadeAndGivenByTheSearch)
{
    TQRCode q;
    q.SetCode(repeat("A", 26));
    EXPECT_EQ(q.FailReason().code, faultBits);
    q.SetVersion(2);
    EXPECT_TRUE(q.SymbolDisped());
    EXPECT_EQ(q.FailReason().code, faultNone);
    EXPECT_TRUE(q.FailReason().message.empty());

    // No version: the reason is the one of version 40.
    q.SetCode(repeat("hello", 3500)); // 40-L holds 2953 bytes
    EXPECT_EQ(q.FindSmallestVersion(), 0);
    EXPECT_EQ(q.FailReason().code, faultBits);
    EXPECT_EQ(q.FailReason().version, 40);
    EXPECT_EQ(q.FailReason().held, 2956 * 8);
    EXPECT_EQ(q.FailReason().needed, 4 + 16 + 3500 * 8);
}

TEST(Writers, ReturnWhetherTheyTookTheValue)
{
    TQRCode q;
    EXPECT_FALSE(q.SetVersion(41));
    EXPECT_FALSE(q.SetVersion(0));
    EXPECT_EQ(q.Version(), 1);
    EXPECT_TRUE(q.SetVersion(3));
    EXPECT_EQ(q.Version(), 3);
    EXPECT_FALSE(q.SetEmode(-2));
    EXPECT_TRUE(q.SetEmode(modeKanji));
    EXPECT_FALSE(q.SetEclevel(4));
    EXPECT_FALSE(q.SetMasktype(8));
    EXPECT_FALSE(q.SetPxmag(20));
    EXPECT_EQ(q.Pxmag(), 1);
    EXPECT_TRUE(q.SetPxmag(10));
    EXPECT_FALSE(q.SetAngle(45));
    EXPECT_TRUE(q.SetAngle(270));
    EXPECT_FALSE(q.SetCount(1025));
    EXPECT_FALSE(q.SetColumn(0));
    EXPECT_FALSE(q.SetNumbering(static_cast<TNumbering>(4)));
    EXPECT_FALSE(q.SetMode(static_cast<TQRMode>(3)));
    EXPECT_FALSE(q.SetSplit(static_cast<TQRSplit>(2)));
    EXPECT_FALSE(q.SetEci(1000000));
    EXPECT_FALSE(q.SetComFont(nullptr));
    EXPECT_FALSE(q.SetSymbolPicture(picEMF)); // a metafile needs Match
    q.SetMatch(true);
    EXPECT_TRUE(q.SetSymbolPicture(picEMF));
}

TEST(Fitting, TheSearchesPaintNothing)
{
    struct Counted : TQRCode {
        int paints = 0;
        void PaintSymbolCode() override
        {
            ++paints;
            TQRCode::PaintSymbolCode();
        }
    } q;
    int events = 0;
    q.OnPaintSymbol = q.OnPaintedSymbol = [&](TQRCode&, bool) { ++events; };
    q.SetCode(repeat("HELLO WORLD ", 40000));
    q.SetMode(qrPlus);
    q.paints = events = 0;
    EXPECT_EQ(q.FindSmallestCount(40), 10); // 4296 alphanumerics a symbol at 40-L
    EXPECT_EQ(q.paints, 0);
    q.SetCount(10);
    q.paints = events = 0;
    EXPECT_EQ(q.FindSmallestVersion(), 39); // 4000 alphanumerics: 22017 bits, 39-L holds 22496
    EXPECT_EQ(q.paints, 0);
    EXPECT_EQ(events, 0);
}
