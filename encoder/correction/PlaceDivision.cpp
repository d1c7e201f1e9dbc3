// SPDX-License-Identifier: MIT
// The wide division where the blocks are few beside their error-correction
// codewords: each block's remainder as the sum of every data codeword times the
// remainder of its place, which no step waits for.
#include "CorrectionForms.h"
#include "Encoder.h"
#include "GeneratorTables.h"

#ifdef TESSMARU_WIDE
namespace tessmaru::correction {
namespace {

// placetable[slot][k]: x^(n + k) mod g_n (n = eclengths[slot]), the remainder of a
// block whose only nonzero data codeword is a 1 with k after it, as the division's
// register holds it: one division step from the 1, then k steps with no data.
alignas(32) constexpr auto placetable = [] {
    std::array<std::array<std::array<std::uint8_t, 32>, TQREncoder::MaxBlockData + 1>, slotCount> t{};
    for (std::int32_t s = 0; s < slotCount; ++s) {
        Register r = producttable[static_cast<std::size_t>(s)][1];
        for (auto& place : t[static_cast<std::size_t>(s)]) {
            for (std::int32_t i = 0; i < 32; ++i)
                place[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r.w[i / 8] >> (8 * (i % 8)));
            const Register& add = producttable[static_cast<std::size_t>(s)][r.w[0] & 0xFF];
            for (std::int32_t w = 0; w < 4; ++w) r.w[w] = ((r.w[w] >> 8) | (w < 3 ? r.w[w + 1] << 56 : 0)) ^ add.w[w];
        }
    }
    return t;
}();

// The bit matrix of multiplication by each byte.
alignas(64) constexpr auto multiplications = [] {
    std::array<std::uint64_t, 256> t{};
    for (std::int32_t d = 0; d < 256; ++d) t[static_cast<std::size_t>(d)] = productMatrix(static_cast<std::uint8_t>(d));
    return t;
}();

// The remainder of place k.
TESSMARU_WIDE inline __m256i placeOf(const std::array<std::uint8_t, 32>* rem, std::int32_t k)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(rem[k].data()));
}

// d times the remainder of a place.
TESSMARU_WIDE inline __m256i times(__m256i place, std::uint8_t d)
{
    return _mm256_gf2p8affine_epi64_epi8(place, _mm256_set1_epi64x(static_cast<long long>(multiplications[d])), 0);
}

// The remainders of the K blocks from block b0 as the sum of each data codeword
// times the remainder of its place (rem[k] for the codeword with k after it):
// no step waits for another. The blocks go side by side, so that each place's
// remainder is read once for all of them, and two places at a time, so that one
// three-way sum adds two shares. The longer blocks' first codewords have the
// place m; their others line up with the shorter blocks' codewords. Writes the n
// error-correction codewords of block b to out + b * n.
template <std::int32_t K>
TESSMARU_WIDE void divideByPlaces(const BlockLayout& L, std::int32_t b0, const std::uint8_t* data,
                                  const std::array<std::uint8_t, 32>* rem, std::uint8_t* out)
{
    const std::uint8_t* from[K];
    __m256i sum[K];
#pragma GCC unroll 8
    for (std::int32_t b = 0; b < K; ++b) {
        from[b] = data + L.start(b0 + b);
        sum[b] = _mm256_setzero_si256();
        if (b0 + b >= L.shortBlocks) sum[b] = times(placeOf(rem, L.m), *from[b]++);
    }
    std::int32_t j = 0;
    for (; j + 2 <= L.m; j += 2) {
        const __m256i first = placeOf(rem, L.m - 1 - j), second = placeOf(rem, L.m - 2 - j);
#pragma GCC unroll 8
        for (std::int32_t b = 0; b < K; ++b)
            sum[b] = _mm256_ternarylogic_epi32(sum[b], times(first, from[b][j]), times(second, from[b][j + 1]), 0x96);
    }
    if (j < L.m) {
#pragma GCC unroll 8
        for (std::int32_t b = 0; b < K; ++b) sum[b] = _mm256_xor_si256(sum[b], times(placeOf(rem, 0), from[b][j]));
    }
    const auto bytes = static_cast<__mmask32>((1u << L.n) - 1);
#pragma GCC unroll 8
    for (std::int32_t b = 0; b < K; ++b) _mm256_mask_storeu_epi8(out + (b0 + b) * L.n, bytes, sum[b]);
}

using DivideByPlacesOf = void (*)(const BlockLayout&, std::int32_t, const std::uint8_t*, const std::array<std::uint8_t, 32>*,
                                  std::uint8_t*);

// divideByPlaces for 1 to 8 blocks.
constexpr DivideByPlacesOf dividers[9] = {nullptr,           divideByPlaces<1>, divideByPlaces<2>,
                                          divideByPlaces<3>, divideByPlaces<4>, divideByPlaces<5>,
                                          divideByPlaces<6>, divideByPlaces<7>, divideByPlaces<8>};

} // namespace

TESSMARU_WIDE void DivideByPlaces(const BlockLayout& L, const std::uint8_t* dataword, std::uint8_t* ecword)
{
    const auto* remainders = placetable[static_cast<std::size_t>(slotOf(L.n))].data();
    // At most eight blocks at a time, in as few runs as that allows, of sizes that
    // differ by one at most.
    if (L.blocks == 1) return divideByPlaces<1>(L, 0, dataword, remainders, ecword); // the most frequent, inline
    if (L.blocks <= 8) return dividers[L.blocks](L, 0, dataword, remainders, ecword);
    const std::int32_t runs = (L.blocks + 7) / 8;
    for (std::int32_t r = 0, b0 = 0; r < runs; ++r) {
        const std::int32_t k = (L.blocks - b0) / (runs - r);
        dividers[k](L, b0, dataword, remainders, ecword);
        b0 += k;
    }
}

} // namespace tessmaru::correction
#endif
