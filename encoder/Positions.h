// SPDX-License-Identifier: MIT
// Positions of the format and version information and the dark module, and the
// format and version information words. A negative coordinate counts from the far edge: the
// module used is ((row + N) mod N, (column + N) mod N).
#pragma once

#include <array>
#include <cstdint>

namespace tessmaru {

struct Pos {
    std::int32_t row, column;
};

// (v + n) mod n for the coordinates here, which all lie in (-n, n).
constexpr std::int32_t wrap(std::int32_t v, std::int32_t n) { return v < 0 ? v + n : v; }

// Entry k of each run takes bit k (0 = least significant) of the 15-bit format word.
inline constexpr Pos formatpos[2][15] = {
    {{0, 8},
     {1, 8},
     {2, 8},
     {3, 8},
     {4, 8},
     {5, 8},
     {7, 8},
     {8, 8},
     {-7, 8},
     {-6, 8},
     {-5, 8},
     {-4, 8},
     {-3, 8},
     {-2, 8},
     {-1, 8}},
    {{8, -1},
     {8, -2},
     {8, -3},
     {8, -4},
     {8, -5},
     {8, -6},
     {8, -7},
     {8, -8},
     {8, 7},
     {8, 5},
     {8, 4},
     {8, 3},
     {8, 2},
     {8, 1},
     {8, 0}},
};

// The dark module, row N - 8, column 8.
inline constexpr Pos darkpos = {-8, 8};

// Entry k of each run takes bit k of the 18-bit version word: the 6 x 3 block above
// the bottom-left finder, and its transpose left of the top-right finder.
inline constexpr auto versionpos = [] {
    std::array<std::array<Pos, 18>, 2> t{};
    for (std::int32_t k = 0; k < 18; ++k) {
        t[0][k] = {-11 + k % 3, k / 3};
        t[1][k] = {k / 3, -11 + k % 3};
    }
    return t;
}();

// Version information words: the 6-bit version and 12 BCH (18, 6) check bits of the
// generator 0x1F25; -1 for versions 0 to 6, which carry none.
inline constexpr auto verinfo = [] {
    std::array<std::int32_t, 41> t{};
    for (std::int32_t v = 0; v <= 40; ++v) {
        if (v < 7) {
            t[v] = -1;
            continue;
        }
        std::int32_t r = v << 12;
        for (std::int32_t bit = 17; bit >= 12; --bit)
            if (r & (1 << bit)) r ^= 0x1F25 << (bit - 12);
        t[v] = (v << 12) | r;
    }
    return t;
}();
static_assert(verinfo[7] == 0x07C94 && verinfo[40] == 0x28C69);

// Format information word: 5 data bits (level indicator, mask), 10 BCH (15, 5)
// check bits of the generator 0x537, xor 0x5412.
constexpr std::int32_t formatWord(std::int32_t eclevel, std::int32_t mask)
{
    const std::int32_t d = ((eclevel ^ 1) << 3) | mask;
    std::int32_t r = d << 10;
    for (std::int32_t n = 14; n >= 10; --n)
        if (r & (1 << n)) r ^= 0x537 << (n - 10);
    return ((d << 10) + r) ^ 0x5412;
}
static_assert(formatWord(0, 0) == 0x77C4 && formatWord(1, 0) == 0x5412 && formatWord(3, 7) == 0x083B);

} // namespace tessmaru
