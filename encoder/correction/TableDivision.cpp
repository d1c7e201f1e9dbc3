// SPDX-License-Identifier: MIT
// The portable division: each block's remainder through a shift register of n
// bytes that takes one table look-up per data codeword, two blocks side by side.
#include <cstring>

#include "Encoder.h"
#include "GeneratorTables.h"

namespace tessmaru {
namespace {

using namespace correction;

// B blocks of m data codewords each, from data on, divided side by side: each
// division is a chain of dependent look-ups, and several chains keep the
// processor busy.
template <std::int32_t B>
void divideBlocks(const std::uint8_t* data, std::int32_t m, const std::array<Register, 256>& products, Register (&r)[B])
{
#pragma GCC unroll 4
    for (std::int32_t b = 0; b < B; ++b) r[b] = {};
    for (std::int32_t i = 0; i < m; ++i) {
#pragma GCC unroll 4
        for (std::int32_t b = 0; b < B; ++b) {
            const Register& add = products[static_cast<std::uint8_t>(data[b * m + i] ^ r[b].w[0])];
            r[b].w[0] = ((r[b].w[0] >> 8) | (r[b].w[1] << 56)) ^ add.w[0];
            r[b].w[1] = ((r[b].w[1] >> 8) | (r[b].w[2] << 56)) ^ add.w[1];
            r[b].w[2] = ((r[b].w[2] >> 8) | (r[b].w[3] << 56)) ^ add.w[2];
            r[b].w[3] = (r[b].w[3] >> 8) ^ add.w[3];
        }
    }
}

} // namespace

void TQREncoder::MakeECWordsByTable()
{
    // The division as a shift register of n bytes that takes the data a byte at a
    // time: the front byte of MakeECWords' register is always the next data byte
    // plus what the earlier steps added to it, so the data need not travel through.
    const TQRLevelInfo& level = Level();
    std::int32_t d = 0, e = 0, n = 0;
    auto emit = [&](const Register& r, std::int32_t m) {
        for (std::int32_t i = 0; i < n; ++i) ecword[e + i] = static_cast<std::uint8_t>(r.w[i / 8] >> (8 * (i % 8)));
        d += m;
        e += n;
    };
    for (std::int32_t k = 0; k < level.groupcount; ++k) {
        const TQRBlockGroup& g = level.groups[k];
        const std::int32_t m = g.dwcount;
        n = g.cwcount - g.dwcount;
        const auto& products = producttable[static_cast<std::size_t>(slotOf(n))];
        std::int32_t b = 0;
        for (; b + 2 <= g.blocks; b += 2) {
            Register r[2];
            divideBlocks<2>(dataword + d, m, products, r);
            emit(r[0], m);
            emit(r[1], m);
        }
        if (b < g.blocks) {
            Register r[1];
            divideBlocks<1>(dataword + d, m, products, r);
            emit(r[0], m);
        }
    }
}

} // namespace tessmaru
