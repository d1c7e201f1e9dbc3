// SPDX-License-Identifier: MIT
// The interleaving of the blocks into the final codeword order: block by block
// (portable), and the data codewords in tiles of eight blocks (wide).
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
namespace {

// Codewords j to j + 7 of the eight blocks from[0..7], transposed: qword t holds
// codeword j + t of each. Eight loads and one byte permute.
TESSMARU_WIDE inline __m512i tileOf(const std::uint8_t* const* from, std::int32_t j)
{
    // Byte t of qword q goes to byte q of qword t.
    alignas(64) static constexpr auto transpose = [] {
        struct Table {
            std::uint8_t v[64];
        } t{};
        for (std::int32_t i = 0; i < 64; ++i) t.v[i] = static_cast<std::uint8_t>(8 * (i % 8) + i / 8);
        return t;
    }();
    auto two = [&](std::int32_t t) TESSMARU_WIDE { // blocks t and t + 1
        std::uint64_t low, high;
        std::memcpy(&low, from[t] + j, 8);
        std::memcpy(&high, from[t + 1] + j, 8);
        return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    };
    // (the zero-masked forms: the plain ones leave g++ warning of undefined lanes)
    const __m256i low = _mm256_inserti128_si256(_mm256_zextsi128_si256(two(0)), two(2), 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_zextsi128_si256(two(4)), two(6), 1);
    const __m512i tile =
        _mm512_maskz_inserti64x4(0xFF, _mm512_maskz_inserti64x4(0xFF, _mm512_setzero_si512(), low, 0), high, 1);
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_load_si512(transpose.v), tile);
}

// The four 128-bit lanes of v (the lane number must be a constant for clang).
TESSMARU_WIDE inline void lanesOf(__m512i v, __m128i (&lane)[4])
{
    lane[0] = _mm512_maskz_extracti32x4_epi32(0xF, v, 0);
    lane[1] = _mm512_maskz_extracti32x4_epi32(0xF, v, 1);
    lane[2] = _mm512_maskz_extracti32x4_epi32(0xF, v, 2);
    lane[3] = _mm512_maskz_extracti32x4_epi32(0xF, v, 3);
}

} // namespace

// The blocks' codewords in the final order: row j holds codeword j of every
// block, then the longer blocks' last ones. Tiles of eight codewords of eight
// blocks, each one transpose (tileOf): up to eight blocks make whole rows, one
// store a tile; sixteen, two tiles side by side, make 16 bytes of each row, one
// store a row (the stores cost the most here); nine to fifteen are stored 8 bytes
// a row. The last group of blocks and the last tile of a group overlap the ones
// before them and write the same bytes again, so no tile is partial. (Against
// gathering four codewords of sixteen blocks at a time, this takes a third of the
// time at 40-L.)
TESSMARU_WIDE void correction::InterleaveWide(const BlockLayout& L, const std::uint8_t* data, std::uint8_t* out)
{
    const std::int32_t B = L.blocks, m = L.m; // locals: the stores could otherwise change L
    auto tileRows = [m](std::int32_t j) { return j + 16 <= m ? j + 8 : m - 8; }; // the tile after the one at j
    if (m < 8) {                                                                 // no whole tile
        for (std::int32_t b = 0; b < B; ++b)
            for (std::int32_t j = 0; j < m; ++j) out[j * B + b] = data[L.start(b) + j];
    } else if (B <= 8) {
        // picks[B][o]: the byte of the tile (qword b: codewords j to j + 7 of block b)
        // that goes to byte o of the B rows from j.
        alignas(64) static constexpr auto picks = [] {
            struct Table {
                std::uint8_t v[9][64];
            } t{};
            for (std::int32_t blocks = 1; blocks <= 8; ++blocks)
                for (std::int32_t o = 0; o < 8 * blocks; ++o)
                    t.v[blocks][o] = static_cast<std::uint8_t>(8 * (o % blocks) + o / blocks);
            return t;
        }();
        const __m512i rowsOfTile = _mm512_load_si512(picks.v[B]);
        const auto tileBytes = static_cast<__mmask64>(B == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * B) - 1);
        for (std::int32_t j = 0;; j = tileRows(j)) {
            __m512i tile = _mm512_setzero_si512();
            for (std::int32_t b = 0; b < B; ++b) {
                std::uint64_t q;
                std::memcpy(&q, data + L.start(b) + j, 8);
                tile = _mm512_mask_set1_epi64(tile, static_cast<__mmask8>(1u << b), static_cast<long long>(q));
            }
            _mm512_mask_storeu_epi8(out + j * B, tileBytes, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, rowsOfTile, tile));
            if (j == m - 8) break;
        }
    } else {
        const std::int32_t width = B >= 16 ? 16 : 8; // blocks a group
        for (std::int32_t g = 0; g < B; g += width) {
            const std::int32_t b0 = g + width <= B ? g : B - width;
            const std::uint8_t* from[16];
            for (std::int32_t t = 0; t < width; ++t) from[t] = data + L.start(b0 + t);
            for (std::int32_t j = 0;; j = tileRows(j)) {
                std::uint8_t* o = out + j * B + b0;
                if (width == 16) {
                    const __m512i left = tileOf(from, j), right = tileOf(from + 8, j);
                    __m128i even[4], odd[4]; // lane l: 16 bytes of row 2l, of row 2l + 1
                    lanesOf(_mm512_maskz_unpacklo_epi64(0xFF, left, right), even);
                    lanesOf(_mm512_maskz_unpackhi_epi64(0xFF, left, right), odd);
#pragma GCC unroll 4
                    for (std::int32_t l = 0; l < 4; ++l) {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * l * B), even[l]);
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (2 * l + 1) * B), odd[l]);
                    }
                } else {
                    __m128i pair[4]; // lane l: 8 bytes of row 2l, then of row 2l + 1
                    lanesOf(tileOf(from, j), pair);
#pragma GCC unroll 4
                    for (std::int32_t l = 0; l < 4; ++l) {
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 2 * l * B), pair[l]);
                        // Through memcpy, not _mm_storeh_pd: its double* is misaligned here
                        // for an odd B, which is undefined; both compile to one store.
                        const auto high = static_cast<std::uint64_t>(_mm_extract_epi64(pair[l], 1));
                        std::memcpy(o + (2 * l + 1) * B, &high, 8);
                    }
                }
                if (j == m - 8) break;
            }
        }
    }
    for (std::int32_t b = L.shortBlocks; b < B; ++b) out[m * B + b - L.shortBlocks] = data[L.start(b) + m];
}
#endif

} // namespace tessmaru
