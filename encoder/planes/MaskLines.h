// SPDX-License-Identifier: MIT
// What both forms of the mask choice read: the patterns as words, and the lines of
// the planes under a pattern (PackedMask.cpp, WideMask.cpp).
#pragma once

#include <cstdint>

#include "MaskPatterns.h"
#include "PackedSymbol.h"

namespace tessmaru::planes {

// maskwords.rows[t][k][i % 12]: word k of the modules of row i that pattern t
// inverts where they hold data; maskwords.columns[t][k][j % 12]: those of column
// j. Each period is there twice, so that 8 lines from any phase lie in a row.
// maskwords.halves[t][i % 12], for sides of at most 32 modules: row i in the low
// half, column i in the high half (see RowAndColumn).
inline constexpr auto maskwords = [] {
    struct Tables {
        std::uint64_t rows[8][PackedWords][2 * maskPeriod];
        std::uint64_t columns[8][PackedWords][2 * maskPeriod];
        std::uint64_t halves[8][maskPeriod];
    } m{};
    for (std::int32_t t = 0; t < 8; ++t) {
        for (std::int32_t a = 0; a < 2 * maskPeriod; ++a)
            for (std::int32_t b = 0; b < 64 * PackedWords; ++b) {
                const std::uint64_t bit = std::uint64_t{1} << (b % 64);
                if (maskCondition(t, a, b)) m.rows[t][b / 64][a] |= bit;
                if (maskCondition(t, b, a)) m.columns[t][b / 64][a] |= bit;
            }
        for (std::int32_t a = 0; a < maskPeriod; ++a)
            m.halves[t][a] = (m.rows[t][0][a] & 0xFFFFFFFFu) | m.columns[t][0][a] << 32;
    }
    return m;
}();

// Bits of word k that stand for modules 0..last.
constexpr std::uint64_t upTo(std::int32_t last, std::int32_t k)
{
    const std::int32_t count = last + 1 - 64 * k;
    return count <= 0 ? 0 : count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The last rule: 10 points for every full 5 % of distance from half dark, the
// percentage truncated first.
constexpr std::int32_t darkPenalty(std::int32_t dark, std::int32_t n)
{
    const std::int32_t percent = dark * 100 / (n * n);
    return 10 * ((percent > 50 ? percent - 50 : 50 - percent) / 5);
}

// ---- the lines the scans read

// A line under a pattern is base ^ (pattern & free): base the function colours
// and the unmasked data, free the data modules. (The dark function modules are
// reserved, so the pattern never reaches them.)

// Word k of the lines of one plane.
struct PlaneWord {
    const std::uint64_t* data;
    const std::uint64_t* reserved;
    const std::uint64_t* patternDark;
    std::uint64_t valid; // the modules of the word

    [[gnu::always_inline]] std::uint64_t free(std::int32_t i) const { return ~reserved[i] & valid; }
    [[gnu::always_inline]] std::uint64_t base(std::int32_t i) const { return patternDark[i] | (data[i] & free(i)); }
};

// Sides of at most 32 modules: line i holds row i in its low half and column i in
// its high half, so that one scan covers the rules along both, in half the steps
// of two scans. The function planes are their own transpose and serve both halves.
struct RowAndColumn {
    const TQRPackedSymbol& p;
    std::uint64_t valid; // the modules of one half

    [[gnu::always_inline]] std::uint64_t free(std::int32_t i) const
    {
        const std::uint64_t f = ~p.reserved[0][i] & valid;
        return f | f << 32;
    }
    [[gnu::always_inline]] std::uint64_t base(std::int32_t i) const
    {
        const std::uint64_t f = ~p.reserved[0][i] & valid, dark = p.patternDark[0][i];
        return (dark | (p.dataRows[0][i] & f)) | (dark | (p.dataColumns[0][i] & f)) << 32;
    }
};

} // namespace tessmaru::planes
