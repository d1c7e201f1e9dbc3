// SPDX-License-Identifier: MIT
// The finished module bytes of `symbol` from the planes: data, dark and reserved
// flags of each module, 8 modules a table look-up (portable) or 64 a store (wide).
#include <bit>
#include <cstring>

#include "Encoder.h"
#include "WideForms.h"

namespace tessmaru {
namespace {

// The module bytes of 8 modules from their bits, by plane: bit k of the index
// becomes the plane's flag in byte k (byte k in bits 8k..8k+7).
constexpr auto spreadtable = [] {
    struct Table {
        std::uint64_t data[256], dark[256], reserved[256];
    } t{};
    for (std::uint32_t b = 0; b < 256; ++b)
        for (std::int32_t k = 0; k < 8; ++k)
            if (b & (1u << k)) {
                t.data[b] |= std::uint64_t{TQREncoder::flagData} << (8 * k);
                t.dark[b] |= std::uint64_t{TQREncoder::flagDark} << (8 * k);
                t.reserved[b] |= std::uint64_t{TQREncoder::flagReserved} << (8 * k);
            }
    return t;
}();

#ifdef TESSMARU_WIDE
// 64 modules of a row at a time. Each plane's word stands in all eight lanes, and
// the affine map of lane m takes bit m of every byte to the plane's flag: byte
// 8m + t holds module 8t + m, which one byte transpose puts in its place. Measured,
// a tenth faster than three masked moves, as it needs no mask registers.
TESSMARU_WIDE inline __m512i flags(std::uint64_t word, __m512i map)
{
    return _mm512_gf2p8affine_epi64_epi8(_mm512_set1_epi64(static_cast<long long>(word)), map, 0);
}

TESSMARU_WIDE void writeModulesWide(const TQRPackedSymbol& p, std::uint8_t* symbol)
{
    alignas(64) static constexpr auto maps = [] {
        struct Table {
            std::uint64_t data[8], dark[8], reserved[8]; // byte 7 - f of a matrix makes bit f
            std::uint8_t transpose[64];
        } t{};
        for (std::int32_t m = 0; m < 8; ++m) {
            auto take = [m](std::uint8_t flag) { return std::uint64_t{1} << m << 8 * (7 - std::countr_zero(flag)); };
            t.data[m] = take(TQREncoder::flagData);
            t.dark[m] = take(TQREncoder::flagDark);
            t.reserved[m] = take(TQREncoder::flagReserved);
            for (std::int32_t b = 0; b < 8; ++b) t.transpose[8 * b + m] = static_cast<std::uint8_t>(8 * m + b);
        }
        return t;
    }();
    const __m512i data = _mm512_load_si512(maps.data), dark = _mm512_load_si512(maps.dark);
    const __m512i reserved = _mm512_load_si512(maps.reserved), transpose = _mm512_load_si512(maps.transpose);
    const std::int32_t n = p.side;
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t* out = symbol + i * TQREncoder::MatrixSide;
        for (std::int32_t k = 0; 64 * k < n; ++k) {
            const __m512i v = flags(p.dataRows[k][i], data) | flags(p.darkRows[k][i + 1], dark) |
                              flags(p.reserved[k][i], reserved);
            // The row's bytes only; those past N take the planes' zeros.
            const std::int32_t room = TQREncoder::MatrixSide - 64 * k;
            _mm512_mask_storeu_epi8(out + 64 * k, room >= 64 ? ~__mmask64{0} : (__mmask64{1} << room) - 1,
                                    _mm512_maskz_permutexvar_epi8(~__mmask64{0}, transpose, v));
        }
    }
}
#endif

} // namespace

void TQREncoder::WriteModulesFromPlanes()
{
    // The bytes outside the square must be 0: clear what an earlier, larger symbol
    // left beside it and below it.
    const std::int32_t n = packed.side;
    for (std::int32_t i = 0; i < symbolExtent && symbolExtent > n; ++i) {
        const std::int32_t from = i < n ? n : 0;
        std::memset(symbol + i * MatrixSide + from, 0, static_cast<std::size_t>(symbolExtent - from));
    }
    symbolExtent = n;
    familyPlan.writtenRows = familyPlan.writtenColumns = 0;
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        writeModulesWide(packed, symbol);
        return;
    }
#endif
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t* out = symbol + i * MatrixSide;
        for (std::int32_t k = 0; 64 * k < n; ++k) {
            std::uint64_t data = packed.dataRows[k][i], dark = packed.darkRows[k][i + 1], res = packed.reserved[k][i];
            for (std::int32_t j = 64 * k; j < 64 * k + 64 && j < n; j += 8, data >>= 8, dark >>= 8, res >>= 8) {
                const std::uint64_t v = spreadtable.data[data & 0xFF] | spreadtable.dark[dark & 0xFF] |
                                        spreadtable.reserved[res & 0xFF];
                // Whole groups of 8 where the row has room; bytes past N are 0 anyway.
                if constexpr (std::endian::native == std::endian::little) {
                    if (j + 8 <= MatrixSide) {
                        std::memcpy(out + j, &v, 8);
                        continue;
                    }
                }
                for (std::int32_t b = 0; b < 8 && j + b < MatrixSide; ++b)
                    out[j + b] = static_cast<std::uint8_t>(v >> (8 * b));
            }
        }
    }
}

} // namespace tessmaru
