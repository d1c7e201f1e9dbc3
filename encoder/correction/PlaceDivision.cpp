// The wide division of few blocks: each block's remainder as the sum of every
// data codeword times the remainder of its place, which no step waits for.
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

// The same remainder as a division, for a block of m data codewords, as the sum of
// each codeword times the remainder of its place (rem[k] for the codeword with k
// after it): no step waits for another. Writes the n error-correction codewords to
// out.
alignas(64) constexpr auto multiplications = [] {
    std::array<std::uint64_t, 256> t{};
    for (std::int32_t d = 0; d < 256; ++d) t[static_cast<std::size_t>(d)] = productMatrix(static_cast<std::uint8_t>(d));
    return t;
}();

// The share of data codeword d with k after it: d times rem[k].
TESSMARU_WIDE inline __m256i placeShare(const std::array<std::uint8_t, 32>* rem, std::int32_t k, std::uint8_t d)
{
    const __m256i place = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rem[k].data()));
    return _mm256_gf2p8affine_epi64_epi8(place, _mm256_set1_epi64x(static_cast<long long>(multiplications[d])), 0);
}

TESSMARU_WIDE void divideByPlaces(const std::uint8_t* data, std::int32_t m, const std::array<std::uint8_t, 32>* rem,
                                  std::uint8_t* out, std::int32_t n)
{
    __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
    std::int32_t j = 0;
    for (; j + 2 <= m; j += 2) {
        even = _mm256_xor_si256(even, placeShare(rem, m - 1 - j, data[j]));
        odd = _mm256_xor_si256(odd, placeShare(rem, m - 2 - j, data[j + 1]));
    }
    if (j < m) even = _mm256_xor_si256(even, placeShare(rem, 0, data[j]));
    _mm256_mask_storeu_epi8(out, static_cast<__mmask32>((1u << n) - 1), _mm256_xor_si256(even, odd));
}

} // namespace

TESSMARU_WIDE void DivideByPlaces(const TQRLevelInfo& level, const std::uint8_t* dataword, std::uint8_t* ecword)
{
    const TQRBlockGroup& last = level.groups[level.groupcount - 1];
    const std::int32_t n = last.cwcount - last.dwcount;
    const auto& remainders = placetable[static_cast<std::size_t>(slotOf(n))];
    std::int32_t d = 0, e = 0;
    for (std::int32_t k = 0; k < level.groupcount; ++k)
        for (std::int32_t b = 0; b < level.groups[k].blocks; ++b, d += level.groups[k].dwcount, e += n)
            divideByPlaces(dataword + d, level.groups[k].dwcount, remainders.data(), ecword + e, n);
}

} // namespace tessmaru::correction
#endif
