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
// 64 modules of a row at a time: each plane's bits become its flag in 64 bytes.
TESSMARU_WIDE void writeModulesWide(const TQRPackedSymbol& p, std::uint8_t* symbol)
{
    const std::int32_t n = p.side;
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t* out = symbol + i * TQREncoder::MatrixSide;
        for (std::int32_t k = 0; 64 * k < n; ++k) {
            const __m512i v = _mm512_maskz_mov_epi8(p.dataRows[k][i], _mm512_set1_epi8(TQREncoder::flagData)) |
                              _mm512_maskz_mov_epi8(p.darkRows[k][i + 1], _mm512_set1_epi8(TQREncoder::flagDark)) |
                              _mm512_maskz_mov_epi8(p.reserved[k][i], _mm512_set1_epi8(TQREncoder::flagReserved));
            // The row's bytes only; those past N take the planes' zeros.
            const std::int32_t room = TQREncoder::MatrixSide - 64 * k;
            _mm512_mask_storeu_epi8(out + 64 * k, room >= 64 ? ~__mmask64{0} : (__mmask64{1} << room) - 1, v);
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
