// SPDX-License-Identifier: MIT
// The generator polynomials' tables shared by the divisions: the error-correction
// lengths of the version table, a register of up to 32 remainder bytes, the
// products of every byte with each generator's coefficients, and the bit matrix of
// a multiplication for the affine instruction.
#pragma once

#include <array>
#include <cstdint>

#include "GaloisField.h"

namespace tessmaru::correction {

// The error-correction lengths the version table uses, and the slot of each in
// producttable.
inline constexpr std::int32_t eclengths[] = {7, 10, 13, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30};
inline constexpr std::int32_t slotCount = sizeof eclengths / sizeof eclengths[0];

constexpr std::int32_t slotOf(std::int32_t n)
{
    for (std::int32_t s = 0; s < slotCount; ++s)
        if (eclengths[s] == n) return s;
    return -1;
}

// One register of up to 32 bytes, byte k in bits 8 (k mod 8) of word k / 8.
struct Register {
    std::uint64_t w[4];
};

// producttable[slot][t]: the product of t with the coefficients of g_n below its
// leading 1, highest degree first, as a register (n = eclengths[slot]). One table
// look-up then does the n multiplications of a division step.
inline constexpr auto producttable = [] {
    std::array<std::array<Register, 256>, slotCount> t{};
    for (std::int32_t s = 0; s < slotCount; ++s) {
        const std::int32_t n = eclengths[s];
        for (std::int32_t v = 1; v < 256; ++v)
            for (std::int32_t i = 0; i < n; ++i) {
                const std::uint8_t product = gf::mul(static_cast<std::uint8_t>(v), gf::exptable[gf::gentable[n][i]]);
                t[s][v].w[i / 8] |= std::uint64_t{product} << (8 * (i % 8));
            }
    }
    return t;
}();
// g_7 has the exponents 87, 229, 146, 149, 238, 102, 21: 7F 7A 9A A4 0B 44 75.
static_assert(producttable[slotOf(7)][1].w[0] == 0x75440BA49A7A7Fu);

// The bit matrix of multiplication by c for the affine instruction: byte 7 - i
// picks the bits of the factor whose products have bit i set.
constexpr std::uint64_t productMatrix(std::uint8_t c)
{
    std::uint64_t m = 0;
    for (std::int32_t i = 0; i < 8; ++i)
        for (std::int32_t j = 0; j < 8; ++j)
            if ((gf::mul(c, static_cast<std::uint8_t>(1u << j)) >> i) & 1) m |= std::uint64_t{1} << (8 * (7 - i) + j);
    return m;
}

} // namespace tessmaru::correction
