// SPDX-License-Identifier: MIT
// The reference form of the error correction, which the tests hold MakeSymbol's
// divisions to (no product runs it): each block's Reed-Solomon remainder by long
// division in rswork, one data codeword a step, and the interleaving codeword by
// codeword.
#include <cstring>

#include "Encoder.h"
#include "GaloisField.h"

namespace tessmaru {

void TQREncoder::MakeECWords()
{
    const TQRLevelInfo& level = Level();
    std::int32_t d = 0, e = 0;
    for (std::int32_t k = 0; k < level.groupcount; ++k) {
        const TQRBlockGroup& g = level.groups[k];
        const std::int32_t m = g.dwcount;
        const std::int32_t n = g.cwcount - g.dwcount;
        const auto& gen = gf::gentable[n];
        for (std::int32_t b = 0; b < g.blocks; ++b) {
            std::memset(rswork, 0, sizeof rswork);
            std::memcpy(rswork, dataword + d, m);
            for (std::int32_t step = 0; step < m; ++step) {
                const std::uint8_t t = rswork[0];
                std::memmove(rswork, rswork + 1, sizeof rswork - 1);
                rswork[sizeof rswork - 1] = 0;
                if (t == 0) continue;
                const std::int32_t s = gf::logtable[t];
                for (std::int32_t i = 0; i < n; ++i) rswork[i] ^= gf::exptable[(gen[i] + s) % 255];
            }
            std::memcpy(ecword + e, rswork, n);
            d += m;
            e += n;
        }
    }
}

void TQREncoder::InterleaveCodewords()
{
    const TQRLevelInfo& level = Level();
    const TQRBlockGroup& last = level.groups[level.groupcount - 1];
    std::int32_t o = 0;
    for (std::int32_t j = 0; j < last.dwcount; ++j) {
        std::int32_t p = j;
        for (std::int32_t k = 0; k < level.groupcount; ++k) {
            const TQRBlockGroup& g = level.groups[k];
            for (std::int32_t b = 0; b < g.blocks; ++b, p += g.dwcount)
                if (g.dwcount > j) codeword[o++] = dataword[p];
        }
    }
    for (std::int32_t j = 0; j < last.cwcount - last.dwcount; ++j) {
        std::int32_t p = j;
        for (std::int32_t k = 0; k < level.groupcount; ++k) {
            const TQRBlockGroup& g = level.groups[k];
            const std::int32_t n = g.cwcount - g.dwcount;
            for (std::int32_t b = 0; b < g.blocks; ++b, p += n) codeword[o++] = ecword[p];
        }
    }
}

} // namespace tessmaru
