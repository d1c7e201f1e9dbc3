// SPDX-License-Identifier: MIT
// Small pieces of word arithmetic shared by the steps on bit planes, and the walk
// of the codeword placement over the column pairs.
#pragma once

#include <cstdint>
#include <cstring>

#include "PackedSymbol.h"

namespace tessmaru::planes {

inline constexpr std::uint64_t bit(std::int32_t k) { return std::uint64_t{1} << k; }

// Bits [from, from + width) of one word, width 1..64.
inline constexpr std::uint64_t spanMask(std::int32_t from, std::int32_t width)
{
    return (width == 64 ? ~std::uint64_t{0} : bit(width) - 1) << from;
}

// Lines 0..n-1 of the words in use; the steps read nothing else of a plane but
// lines past the end whose values do not count.
inline void clearLines(TQRPlane& plane, std::int32_t n, std::int32_t words)
{
    for (std::int32_t k = 0; k < words; ++k) std::memset(plane[k], 0, sizeof(std::uint64_t) * static_cast<std::size_t>(n));
}

// The pairs from the right, upwards first, and the words of each pair in the
// order of travel; the placer takes one word of one pair at a time.
template <class Placer>
[[gnu::always_inline]] inline void placePairs(const TQRPackedSymbol& p, Placer& placer)
{
    const std::int32_t n = p.side;
    bool upwards = true;
    for (std::int32_t right = n - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5; // the vertical timing line is no part of a pair
        // The reserved plane is its own transpose: line x is column x as well.
        for (std::int32_t i = 0; i < p.words; ++i) {
            const std::int32_t k = upwards ? p.words - 1 - i : i;
            const std::int32_t rows = n - 64 * k < 64 ? n - 64 * k : 64;
            const std::uint64_t valid = spanMask(0, rows);
            placer.word(right, k, ~p.reserved[k][right] & valid, ~p.reserved[k][right - 1] & valid, rows, upwards);
        }
        upwards = !upwards;
    }
}

} // namespace tessmaru::planes
