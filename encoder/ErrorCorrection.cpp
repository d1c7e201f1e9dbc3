// Reed-Solomon error-correction codewords per block, and the interleaving of data
// and error-correction codewords into the final sequence.
#include <array>
#include <cstring>

#include "Encoder.h"
#include "GaloisField.h"
#include "WideForms.h"

namespace tessmaru {
namespace {

// The error-correction lengths the version table uses, and the slot of each in
// producttable.
constexpr std::int32_t eclengths[] = {7, 10, 13, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30};
constexpr std::int32_t slotCount = sizeof eclengths / sizeof eclengths[0];

constexpr std::int32_t slotOf(std::int32_t n)
{
    for (std::int32_t s = 0; s < slotCount; ++s)
        if (eclengths[s] == n) return s;
    return -1;
}

// One register of up to 32 bytes, byte k in bits 8 (k mod 8) of word k / 8.
struct Register {
    std::uint64_t w[4];
};

// producttable[slot][t]: the product of t with the coefficients of g_n below its
// leading 1, highest degree first, as a register (n = eclengths[slot]). One table
// look-up then does the n multiplications of a division step.
constexpr auto producttable = [] {
    std::array<std::array<Register, 256>, slotCount> t{};
    for (std::int32_t s = 0; s < slotCount; ++s) {
        const std::int32_t n = eclengths[s];
        for (std::int32_t v = 1; v < 256; ++v)
            for (std::int32_t i = 0; i < n; ++i) {
                const std::uint8_t product = gf::mul(static_cast<std::uint8_t>(v), gf::exptable[gf::gentable[n][i]]);
                t[s][v].w[i / 8] |= std::uint64_t{product} << (8 * (i % 8));
            }
    }
    return t;
}();
// g_7 has the exponents 87, 229, 146, 149, 238, 102, 21: 7F 7A 9A A4 0B 44 75.
static_assert(producttable[slotOf(7)][1].w[0] == 0x75440BA49A7A7Fu);

// placetable[slot][k]: x^(n + k) mod g_n (n = eclengths[slot]), the remainder of a
// block whose only nonzero data codeword is a 1 with k after it, as the division's
// register holds it: one division step from the 1, then k steps with no data.
alignas(32) constexpr auto placetable = [] {
    std::array<std::array<std::array<std::uint8_t, 32>, TQREncoder::MaxBlockData + 1>, slotCount> t{};
    for (std::int32_t s = 0; s < slotCount; ++s) {
        Register r = producttable[static_cast<std::size_t>(s)][1];
        for (auto& place : t[static_cast<std::size_t>(s)]) {
            for (std::int32_t i = 0; i < 32; ++i) place[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r.w[i / 8] >> (8 * (i % 8)));
            const Register& add = producttable[static_cast<std::size_t>(s)][r.w[0] & 0xFF];
            for (std::int32_t w = 0; w < 4; ++w) r.w[w] = ((r.w[w] >> 8) | (w < 3 ? r.w[w + 1] << 56 : 0)) ^ add.w[w];
        }
    }
    return t;
}();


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

#ifdef TESSMARU_WIDE
// The bit matrix of multiplication by c for the affine instruction: byte 7 - i
// picks the bits of the factor whose products have bit i set.
constexpr std::uint64_t productMatrix(std::uint8_t c)
{
    std::uint64_t m = 0;
    for (std::int32_t i = 0; i < 8; ++i)
        for (std::int32_t j = 0; j < 8; ++j)
            if ((gf::mul(c, static_cast<std::uint8_t>(1u << j)) >> i) & 1) m |= std::uint64_t{1} << (8 * (7 - i) + j);
    return m;
}

// matrixtable[slot][i]: multiplication by coefficient i of g_n as producttable
// orders them.
constexpr auto matrixtable = [] {
    std::array<std::array<std::uint64_t, 30>, slotCount> t{};
    for (std::int32_t s = 0; s < slotCount; ++s)
        for (std::int32_t i = 0; i < eclengths[s]; ++i) t[s][i] = productMatrix(gf::exptable[gf::gentable[eclengths[s]][i]]);
    return t;
}();

// Where the blocks of a level lie: `blocks` of them, the first `shortBlocks` with m
// data codewords, the others with m + 1, and n error-correction codewords each.
struct BlockLayout {
    std::int32_t blocks, shortBlocks, m, n;
    std::int32_t start(std::int32_t b) const { return b * m + (b > shortBlocks ? b - shortBlocks : 0); }
};

// The data codewords in the final order: row j holds codeword j of every block,
// then the longer blocks' last ones. Sixteen blocks at a time, four codewords of
// each by one gather, regrouped row by row.
TESSMARU_WIDE void interleaveDataWide(const BlockLayout& L, const std::uint8_t* data, std::uint8_t* out)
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
            const __m512i four = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in, _mm512_add_epi32(from, _mm512_set1_epi32(j)),
                                                             data, 1);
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

// The divisions of up to 32 blocks from block b0 side by side, a block in each
// byte lane, reading the data from the interleaved rows: step s takes codeword s
// of the longer blocks and codeword s - 1 of the shorter ones, which start with a
// zero (it changes no remainder). Each multiplication by a coefficient of g_N is
// one affine map. Writes the remainders interleaved to ec (codeword i of block b
// at i * blocks + b) and block by block to blockwise (codeword i of block b at
// b * N + i).
template <std::int32_t N>
TESSMARU_WIDE void divideLanes(const BlockLayout& L, std::int32_t b0, const std::uint8_t* rows, const std::uint64_t* matrices,
                               std::uint8_t* ec, std::uint8_t* blockwise)
{
    const std::int32_t lanes = L.blocks - b0 < 32 ? L.blocks - b0 : 32;
    const auto all = static_cast<__mmask32>(lanes == 32 ? ~0u : (1u << lanes) - 1);
    const std::int32_t shortLanes = L.shortBlocks - b0 <= 0 ? 0 : L.shortBlocks - b0 >= lanes ? lanes : L.shortBlocks - b0;
    const auto shorter = static_cast<__mmask32>(shortLanes == 32 ? ~0u : (1u << shortLanes) - 1), longer = all & ~shorter;
    const std::int32_t steps = longer != 0 ? L.m + 1 : L.m;
    const std::uint8_t* last = rows + L.m * L.blocks - L.shortBlocks; // the longer blocks' last codewords
    __m256i r[N];
#pragma GCC unroll 32
    for (std::int32_t i = 0; i < N; ++i) r[i] = _mm256_setzero_si256();
    for (std::int32_t s = 0; s < steps; ++s) {
        __m256i d;
        if (longer == 0) {
            d = _mm256_maskz_loadu_epi8(all, rows + s * L.blocks + b0);
        } else {
            d = s < L.m ? _mm256_maskz_loadu_epi8(longer, rows + s * L.blocks + b0) : _mm256_maskz_loadu_epi8(longer, last + b0);
            if (s > 0) d = _mm256_or_si256(d, _mm256_maskz_loadu_epi8(shorter, rows + (s - 1) * L.blocks + b0));
        }
        const __m256i f = _mm256_xor_si256(d, r[0]);
#pragma GCC unroll 32
        for (std::int32_t i = 0; i + 1 < N; ++i)
            r[i] = _mm256_xor_si256(r[i + 1], _mm256_gf2p8affine_epi64_epi8(f, _mm256_set1_epi64x(static_cast<long long>(matrices[i])), 0));
        r[N - 1] = _mm256_gf2p8affine_epi64_epi8(f, _mm256_set1_epi64x(static_cast<long long>(matrices[N - 1])), 0);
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
            out = _mm512_or_si512(out, _mm512_maskz_permutex2var_epi8(picks.mask[g], groups[2 * g],
                                                                      _mm512_add_epi8(_mm512_load_si512(picks.index[g]), lane),
                                                                      groups[2 * g + 1]));
        const std::int32_t bytes = (l + 1 < lanes ? 2 : 1) * N;
        _mm512_mask_storeu_epi8(blockwise + (b0 + l) * N, (__mmask64{1} << bytes) - 1, out);
    }
}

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

TESSMARU_WIDE void divideByPlaces(const std::uint8_t* data, std::int32_t m, const std::array<std::uint8_t, 32>* rem, std::uint8_t* out,
                                  std::int32_t n)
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

using DivideLanes = void (*)(const BlockLayout&, std::int32_t, const std::uint8_t*, const std::uint64_t*, std::uint8_t*,
                             std::uint8_t*);

// divideLanes for each slot of eclengths.
constexpr DivideLanes dividers[slotCount] = {divideLanes<7>,  divideLanes<10>, divideLanes<13>, divideLanes<15>, divideLanes<16>,
                                             divideLanes<17>, divideLanes<18>, divideLanes<20>, divideLanes<22>, divideLanes<24>,
                                             divideLanes<26>, divideLanes<28>, divideLanes<30>};
#endif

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
    // rswork as MakeECWords leaves it: the last block's remainder, then zeros.
    std::memset(rswork, 0, sizeof rswork);
    std::memcpy(rswork, ecword + e - n, static_cast<std::size_t>(n));
}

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

void TQREncoder::CorrectAndInterleave()
{
#ifdef TESSMARU_WIDE
    const TQRLevelInfo& level = Level();
    const std::int32_t blockCount = level.groups[0].blocks + (level.groupcount == 2 ? level.groups[1].blocks : 0);
    if (form_ == TQRForm::wide && 3 * blockCount >= level.groups[0].cwcount - level.groups[0].dwcount) {
        // Interleave the data first: then every division step of every block is one
        // row of codewords, and the remainders come out interleaved.
        const BlockLayout L{blockCount, level.groups[0].blocks,
                            level.groups[0].dwcount, level.groups[0].cwcount - level.groups[0].dwcount};
        const std::int32_t slot = slotOf(L.n);
        if (L.blocks == 1) std::memcpy(codeword, dataword, static_cast<std::size_t>(L.m));
        else interleaveDataWide(L, dataword, codeword);
        for (std::int32_t b0 = 0; b0 < L.blocks; b0 += 32)
            dividers[slot](L, b0, codeword, matrixtable[static_cast<std::size_t>(slot)].data(), codeword + level.dwcount, ecword);
        std::memset(rswork, 0, sizeof rswork);
        std::memcpy(rswork, ecword + (L.blocks - 1) * L.n, static_cast<std::size_t>(L.n));
        return;
    }
    if (form_ == TQRForm::wide) {
        // Few blocks: each codeword's share of the remainder at once, by the
        // remainders of the places.
        const TQRBlockGroup& last = level.groups[level.groupcount - 1];
        const std::int32_t n = last.cwcount - last.dwcount;
        const auto& remainders = placetable[static_cast<std::size_t>(slotOf(n))];
        std::int32_t d = 0, e = 0;
        for (std::int32_t k = 0; k < level.groupcount; ++k)
            for (std::int32_t b = 0; b < level.groups[k].blocks; ++b, d += level.groups[k].dwcount, e += n)
                divideByPlaces(dataword + d, level.groups[k].dwcount, remainders.data(), ecword + e, n);
        std::memset(rswork, 0, sizeof rswork);
        std::memcpy(rswork, ecword + e - n, static_cast<std::size_t>(n));
        InterleaveByBlocks();
        return;
    }
#endif
    MakeECWordsByTable();
    InterleaveByBlocks();
}

} // namespace tessmaru
