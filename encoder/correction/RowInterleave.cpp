// The interleaving of the blocks into the final codeword order: block by block
// (portable), and the data codewords sixteen blocks at a time (wide).
#include <cstring>

#include "CorrectionForms.h"
#include "Encoder.h"

namespace tessmaru {

void TQREncoder::InterleaveByBlocks()
{
    // The same order as InterleaveCodewords, written block by block: codeword
    // j * B + b is data codeword j of block b, for every j the shorter blocks have;
    // the longer blocks' last data codewords follow; then the same for the
    // error-correction codewords.
    const TQRLevelInfo& level = Level();
    const std::int32_t shortBlocks = level.groups[0].blocks;
    const std::int32_t blocks = shortBlocks + (level.groupcount == 2 ? level.groups[1].blocks : 0);
    const std::int32_t m = level.groups[0].dwcount;
    const std::int32_t n = level.groups[0].cwcount - m;
    if (blocks == 1) { // the data codewords, then the error-correction codewords
        std::memcpy(codeword, dataword, static_cast<std::size_t>(m));
        std::memcpy(codeword + m, ecword, static_cast<std::size_t>(n));
        return;
    }
    const std::uint8_t* data = dataword;
    for (std::int32_t b = 0; b < blocks; ++b) {
        for (std::int32_t j = 0; j < m; ++j) codeword[j * blocks + b] = data[j];
        data += m;
        if (b >= shortBlocks) codeword[m * blocks + b - shortBlocks] = *data++;
    }
    std::uint8_t* ec = codeword + level.dwcount;
    for (std::int32_t b = 0; b < blocks; ++b)
        for (std::int32_t j = 0; j < n; ++j) ec[j * blocks + b] = ecword[b * n + j];
}

#ifdef TESSMARU_WIDE
// The data codewords in the final order: row j holds codeword j of every block,
// then the longer blocks' last ones. Sixteen blocks at a time, four codewords of
// each by one gather, regrouped row by row.
TESSMARU_WIDE void correction::InterleaveDataWide(const BlockLayout& L, const std::uint8_t* data, std::uint8_t* out)
{
    alignas(64) static constexpr auto rowsOfFour = [] {
        struct Table {
            std::uint8_t v[64];
        } t{};
        for (std::int32_t l = 0; l < 16; ++l)
            for (std::int32_t r = 0; r < 4; ++r) t.v[16 * r + l] = static_cast<std::uint8_t>(4 * l + r);
        return t;
    }();
    const __m512i regroup = _mm512_load_si512(rowsOfFour.v);
    for (std::int32_t b0 = 0; b0 < L.blocks; b0 += 16) {
        const std::int32_t lanes = L.blocks - b0 < 16 ? L.blocks - b0 : 16;
        const auto in = static_cast<__mmask16>((1u << lanes) - 1);
        alignas(64) std::int32_t starts[16] = {};
        for (std::int32_t l = 0; l < lanes; ++l) starts[l] = L.start(b0 + l);
        const __m512i from = _mm512_load_si512(starts);
        std::int32_t j = 0;
        for (; j + 4 <= L.m; j += 4) {
            const __m512i four = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in,
                                                             _mm512_add_epi32(from, _mm512_set1_epi32(j)), data, 1);
            const __m512i rows = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, regroup, four);
            std::uint8_t* o = out + j * L.blocks + b0;
            _mm_mask_storeu_epi8(o, in, _mm512_maskz_extracti32x4_epi32(0xF, rows, 0));
            _mm_mask_storeu_epi8(o + L.blocks, in, _mm512_maskz_extracti32x4_epi32(0xF, rows, 1));
            _mm_mask_storeu_epi8(o + 2 * L.blocks, in, _mm512_maskz_extracti32x4_epi32(0xF, rows, 2));
            _mm_mask_storeu_epi8(o + 3 * L.blocks, in, _mm512_maskz_extracti32x4_epi32(0xF, rows, 3));
        }
        for (; j < L.m; ++j)
            for (std::int32_t l = 0; l < lanes; ++l) out[j * L.blocks + b0 + l] = data[starts[l] + j];
    }
    for (std::int32_t b = L.shortBlocks; b < L.blocks; ++b) out[L.m * L.blocks + b - L.shortBlocks] = data[L.start(b) + L.m];
}
#endif

} // namespace tessmaru
