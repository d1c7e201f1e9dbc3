// SPDX-License-Identifier: MIT
// The transpose of a bit plane (columns to rows): 64 x 64 blocks by word swaps
// (portable), or by 8 x 8 tiles of affine maps and permutes (wide).
#include "PlaneForms.h"

namespace tessmaru::planes {
namespace {

// Transposes a 64 x 64 block of bits in place: bit c of word r goes to bit r of
// word c. Each round swaps the off-diagonal halves of every square of side 2j.
void transpose64(std::uint64_t a[64])
{
    std::uint64_t m = 0x00000000FFFFFFFFu;
    for (std::int32_t j = 32; j != 0; j >>= 1, m ^= m << j)
        for (std::int32_t k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
}

} // namespace

void TransposePlane(const TQRPlane& from, TQRPlane& to, std::int32_t n, std::int32_t words)
{
    std::uint64_t block[64];
    for (std::int32_t br = 0; br < words; ++br)
        for (std::int32_t bc = 0; bc < words; ++bc) {
            for (std::int32_t r = 0; r < 64; ++r) block[r] = 64 * br + r < n ? from[bc][64 * br + r] : 0;
            transpose64(block);
            for (std::int32_t c = 0; c < 64 && 64 * bc + c < n; ++c) to[br][64 * bc + c] = block[c];
        }
}

#ifdef TESSMARU_WIDE
namespace {

// The 64 x 64 transpose of eight registers of eight words: an 8 x 8 grid of 8 x 8
// tiles. Each register's bytes are regrouped tile by tile (byte order reversed for
// the affine map), each tile is transposed by one affine map that takes the tile
// as its matrix, and the tiles change places: a transpose of words between the
// registers and one of bytes within each.
TESSMARU_WIDE void transposeTiles(__m512i (&v)[8])
{
    alignas(64) static constexpr auto indices = [] {
        struct Table {
            std::uint8_t gather[64], bytes[64];
        } t{};
        for (std::int32_t w = 0; w < 8; ++w)
            for (std::int32_t c = 0; c < 8; ++c) {
                t.gather[8 * c + 7 - w] = static_cast<std::uint8_t>(8 * w + c);
                t.bytes[8 * c + w] = static_cast<std::uint8_t>(8 * w + c);
            }
        return t;
    }();
    const __m512i gather = _mm512_load_si512(indices.gather), bytes = _mm512_load_si512(indices.bytes);
    const __m512i unit = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201u));
    for (__m512i& x : v) x = _mm512_gf2p8affine_epi64_epi8(unit, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, gather, x), 0);
    // Word l of register i + d and word l + d of register i trade places, l & d == 0.
    alignas(64) static constexpr auto swaps = [] {
        struct Table {
            std::int64_t low[3][8], high[3][8];
        } t{};
        for (std::int32_t round = 0, d = 4; round < 3; ++round, d >>= 1)
            for (std::int32_t l = 0; l < 8; ++l) {
                t.low[round][l] = l & d ? 8 + l - d : l;
                t.high[round][l] = l & d ? 8 + l : l + d;
            }
        return t;
    }();
    for (std::int32_t round = 0, d = 4; round < 3; ++round, d >>= 1) {
        const __m512i lo = _mm512_load_si512(swaps.low[round]), hi = _mm512_load_si512(swaps.high[round]);
        for (std::int32_t i = 0; i < 8; ++i)
            if (!(i & d)) {
                const __m512i a = v[i], b = v[i + d];
                v[i] = _mm512_permutex2var_epi64(a, lo, b);
                v[i + d] = _mm512_permutex2var_epi64(a, hi, b);
            }
    }
    for (__m512i& x : v) x = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, bytes, x);
}

} // namespace

// TransposePlane by tiles; the lines at n and beyond read as 0.
TESSMARU_WIDE void TransposePlaneWide(const TQRPlane& from, TQRPlane& to, std::int32_t n, std::int32_t words)
{
    for (std::int32_t br = 0; br < words; ++br)
        for (std::int32_t bc = 0; bc < words; ++bc) {
            __m512i v[8];
            for (std::int32_t r = 0; r < 8; ++r) {
                const std::int32_t line = 64 * br + 8 * r, left = n - line;
                const auto in = static_cast<__mmask8>(left >= 8 ? 0xFF : left <= 0 ? 0 : (1u << left) - 1);
                v[r] = _mm512_maskz_loadu_epi64(in, &from[bc][line < n ? line : 0]);
            }
            transposeTiles(v);
            for (std::int32_t c = 0; c < 8; ++c) {
                const std::int32_t line = 64 * bc + 8 * c, left = n - line;
                if (left <= 0) break;
                _mm512_mask_storeu_epi64(&to[br][line], static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1), v[c]);
            }
        }
}
#endif

} // namespace tessmaru::planes
