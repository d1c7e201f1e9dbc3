// SPDX-License-Identifier: MIT
// The wide division of many blocks: up to 32 blocks side by side, one in each
// byte lane, a division step for all of them at once from a row of the
// interleaved data.
#include "CorrectionForms.h"
#include "Encoder.h"
#include "GeneratorTables.h"

#ifdef TESSMARU_WIDE
namespace tessmaru::correction {
namespace {

// The multiplications by the coefficients of g_N as producttable orders them,
// each matrix repeated over a register: the division reads them from memory, as
// the affine instruction's operand, where broadcasting them again at every step
// took as many instructions as the multiplications themselves.
template <std::int32_t N>
alignas(32) constexpr auto laneMatrices = [] {
    std::array<std::array<std::uint64_t, 4>, N> t{};
    for (std::int32_t i = 0; i < N; ++i) t[i].fill(productMatrix(gf::exptable[gf::gentable[N][i]]));
    return t;
}();

// f times coefficient i of g_N, lane by lane.
template <std::int32_t N>
TESSMARU_WIDE inline __m256i times(std::int32_t i, __m256i f)
{
    return _mm256_gf2p8affine_epi64_epi8(f, _mm256_load_si256(reinterpret_cast<const __m256i*>(laneMatrices<N>[i].data())),
                                         0);
}

// a ^ b ^ c
TESSMARU_WIDE inline __m256i xor3(__m256i a, __m256i b, __m256i c) { return _mm256_ternarylogic_epi32(a, b, c, 0x96); }

// The divisions of up to 32 blocks from block b0 side by side, a block in each
// byte lane, reading the data from the interleaved rows: step s takes codeword s
// of the longer blocks and codeword s - 1 of the shorter ones, which start with a
// zero (it changes no remainder). Each multiplication by a coefficient of g_N is
// one affine map. Writes the remainders interleaved to ec (codeword i of block b
// at i * blocks + b) and block by block to blockwise (codeword i of block b at
// b * N + i).
template <std::int32_t N>
TESSMARU_WIDE void divideLanes(const BlockLayout& L, std::int32_t b0, const std::uint8_t* rows, std::uint8_t* ec,
                               std::uint8_t* blockwise)
{
    const std::int32_t lanes = L.blocks - b0 < 32 ? L.blocks - b0 : 32;
    const auto all = static_cast<__mmask32>(lanes == 32 ? ~0u : (1u << lanes) - 1);
    const std::int32_t shortLanes = L.shortBlocks - b0 <= 0 ? 0 : L.shortBlocks - b0 >= lanes ? lanes : L.shortBlocks - b0;
    const auto shorter = static_cast<__mmask32>(shortLanes == 32 ? ~0u : (1u << shortLanes) - 1), longer = all & ~shorter;
    const std::int32_t steps = longer != 0 ? L.m + 1 : L.m;
    const std::uint8_t* last = rows + L.m * L.blocks - L.shortBlocks; // the longer blocks' last codewords
    auto row = [&](std::int32_t s) TESSMARU_WIDE {
        if (longer == 0) return _mm256_maskz_loadu_epi8(all, rows + s * L.blocks + b0);
        __m256i d = s < L.m ? _mm256_maskz_loadu_epi8(longer, rows + s * L.blocks + b0)
                            : _mm256_maskz_loadu_epi8(longer, last + b0);
        if (s > 0) d = _mm256_or_si256(d, _mm256_maskz_loadu_epi8(shorter, rows + (s - 1) * L.blocks + b0));
        return d;
    };
    __m256i r[N];
#pragma GCC unroll 32
    for (std::int32_t i = 0; i < N; ++i) r[i] = _mm256_setzero_si256();
    // Two steps at a time: after steps f and g, r[i] is r[i + 2] + c[i + 1] f +
    // c[i] g, one three-way sum where two steps took two sums each.
    std::int32_t s = 0;
    for (; s + 2 <= steps; s += 2) {
        const __m256i f = _mm256_xor_si256(row(s), r[0]);
        const __m256i g = xor3(row(s + 1), r[1], times<N>(0, f));
#pragma GCC unroll 32
        for (std::int32_t i = 0; i + 2 < N; ++i) r[i] = xor3(times<N>(i + 1, f), times<N>(i, g), r[i + 2]);
        r[N - 2] = _mm256_xor_si256(times<N>(N - 1, f), times<N>(N - 2, g));
        r[N - 1] = times<N>(N - 1, g);
    }
    if (s < steps) {
        const __m256i f = _mm256_xor_si256(row(s), r[0]);
#pragma GCC unroll 32
        for (std::int32_t i = 0; i + 1 < N; ++i) r[i] = _mm256_xor_si256(r[i + 1], times<N>(i, f));
        r[N - 1] = times<N>(N - 1, f);
    }
#pragma GCC unroll 32
    for (std::int32_t i = 0; i < N; ++i) _mm256_mask_storeu_epi8(ec + i * L.blocks + b0, all, r[i]);
    // And block by block, two blocks a store: byte i of block l + t (t = 0, 1) is
    // lane l + t of r[i], picked from the four remainder bytes of its group of
    // rows by one two-register permute.
    static constexpr std::int32_t G = (N + 3) / 4;
    alignas(64) static constexpr auto picks = [] {
        struct Table {
            std::uint8_t index[G][64];
            std::uint64_t mask[G];
        } t{};
        for (std::int32_t b = 0; b < 2; ++b)
            for (std::int32_t i = 0; i < N; ++i) {
                t.index[i / 4][b * N + i] = static_cast<std::uint8_t>(32 * (i % 4) + b);
                t.mask[i / 4] |= std::uint64_t{1} << (b * N + i);
            }
        return t;
    }();
    __m512i groups[2 * G];
    const __m512i zero = _mm512_setzero_si512();
#pragma GCC unroll 16
    for (std::int32_t j = 0; j < 2 * G; ++j) {
        const __m512i low = 2 * j < N ? _mm512_maskz_inserti64x4(0xFF, zero, r[2 * j], 0) : zero;
        groups[j] = 2 * j + 1 < N ? _mm512_maskz_inserti64x4(0xFF, low, r[2 * j + 1], 1) : low;
    }
    for (std::int32_t l = 0; l < lanes; l += 2) {
        __m512i out = _mm512_setzero_si512();
        const __m512i lane = _mm512_set1_epi8(static_cast<char>(l));
#pragma GCC unroll 8
        for (std::int32_t g = 0; g < G; ++g)
            out =
                _mm512_or_si512(out, _mm512_maskz_permutex2var_epi8(picks.mask[g], groups[2 * g],
                                                                    _mm512_add_epi8(_mm512_load_si512(picks.index[g]), lane),
                                                                    groups[2 * g + 1]));
        const std::int32_t bytes = (l + 1 < lanes ? 2 : 1) * N;
        _mm512_mask_storeu_epi8(blockwise + (b0 + l) * N, (__mmask64{1} << bytes) - 1, out);
    }
}

using DivideLanes = void (*)(const BlockLayout&, std::int32_t, const std::uint8_t*, std::uint8_t*, std::uint8_t*);

// divideLanes for each slot of eclengths.
constexpr DivideLanes dividers[slotCount] = {divideLanes<7>,  divideLanes<10>, divideLanes<13>, divideLanes<15>,
                                             divideLanes<16>, divideLanes<17>, divideLanes<18>, divideLanes<20>,
                                             divideLanes<22>, divideLanes<24>, divideLanes<26>, divideLanes<28>,
                                             divideLanes<30>};

} // namespace

TESSMARU_WIDE void DivideRows(const BlockLayout& L, const std::uint8_t* rows, std::uint8_t* ec, std::uint8_t* blockwise)
{
    const std::int32_t slot = slotOf(L.n);
    for (std::int32_t b0 = 0; b0 < L.blocks; b0 += 32) dividers[slot](L, b0, rows, ec, blockwise);
}

} // namespace tessmaru::correction
#endif
