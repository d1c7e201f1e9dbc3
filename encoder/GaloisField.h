// SPDX-License-Identifier: MIT
// GF(256) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D) and
// alpha = 2, and the Reed-Solomon generator polynomials, all built at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace tessmaru::gf {

// exptable[i] = alpha^i for i = 0..254; exptable[255] = 1 again.
inline constexpr std::array<std::uint8_t, 256> exptable = [] {
    std::array<std::uint8_t, 256> t{};
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        t[i] = static_cast<std::uint8_t>(x);
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    t[255] = 1;
    return t;
}();

// logtable[a] = i with alpha^i = a, for a = 1..255; logtable[0] = 0 is never read.
inline constexpr std::array<std::uint8_t, 256> logtable = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 255; ++i) t[exptable[i]] = static_cast<std::uint8_t>(i);
    return t;
}();

constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b)
{
    return a && b ? exptable[(logtable[a] + logtable[b]) % 255] : 0;
}

// gentable[n]: the generator (x - alpha^0)...(x - alpha^(n-1)) as the exponents of
// its coefficients below the leading 1, highest degree first, for every n from 1 to
// 68: model 2 uses 7, 10, 13, 15..18 and the even ones from 20, Micro QR and rMQR
// others down to 2.
inline constexpr auto gentable = [] {
    std::array<std::array<std::uint8_t, 68>, 69> t{};
    for (int n = 1; n <= 68; ++n) {
        std::array<std::uint8_t, 69> c{}; // c[0] = leading coefficient, c[k] of x^(n-k)
        c[0] = 1;
        for (int i = 0; i < n; ++i) { // multiply by (x + alpha^i); minus is plus here
            for (int k = i + 1; k >= 1; --k) c[k] = static_cast<std::uint8_t>(c[k] ^ mul(c[k - 1], exptable[i]));
        }
        for (int k = 0; k < n; ++k) t[n][k] = logtable[c[k + 1]];
    }
    return t;
}();

} // namespace tessmaru::gf
