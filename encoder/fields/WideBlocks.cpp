// SPDX-License-Identifier: MIT
// The wide writers of whole segments for the fields' most common runs. Each checks
// the characters as it goes, and tells whether all of them hold in the mode.
//
// A run of whole blocks (48 digits, 64 alphanumeric or 32 kanji characters) fills
// whole bytes, so it keeps the writer's bit offset: the big-endian bytes of a block
// are made in a register, each beside the byte before it in a 16-bit lane, shifted
// right by the offset at once and stored. The pending bits stand before the first
// block's first byte; after the last block, its last byte holds the new ones.
#include "FieldForms.h"

#ifdef TESSMARU_WIDE
#include "SegmentClasses.h"

namespace tessmaru::fields {
namespace {

struct Table {
    std::uint8_t v[64];
};

// The index of each 16-bit lane's bytes, for count bytes from byte `first` of a
// block whose byte k is byte at(k) of a register: the byte itself, and the byte
// before it, of the block before (the register after 64) for byte 0.
template <class At>
constexpr Table pairIndex(At at, std::int32_t first, std::int32_t count, std::int32_t blockBytes)
{
    Table t{};
    for (std::int32_t k = 0; k < count; ++k) {
        t.v[2 * k] = static_cast<std::uint8_t>(at(first + k));
        t.v[2 * k + 1] = static_cast<std::uint8_t>(first + k ? at(first + k - 1) : 64 + at(blockBytes - 1));
    }
    return t;
}

// The bytes of the lanes pairIndex made, at the bit offset, to `bytes` at out.
TESSMARU_WIDE inline void storeShifted(std::uint8_t* out, __m512i block, __m512i before, const Table& index, __m128i offset,
                                       __mmask32 bytes)
{
    const __m512i pairs = _mm512_permutex2var_epi8(block, _mm512_load_si512(index.v), before);
    _mm256_mask_storeu_epi8(out, bytes, _mm512_maskz_cvtepi16_epi8(~0u, _mm512_srl_epi16(pairs, offset)));
}

// The fields of `width` bits in the 64-bit lanes joined in pairs, the first the
// higher, 2 * width bits in each 128-bit lane.
template <int width>
TESSMARU_WIDE inline __m512i joinedPairs(__m512i fields)
{
    const __m512i swapped = _mm512_maskz_shuffle_epi32(0xFFFF, fields, _MM_PERM_BADC); // the other field of each pair
    return _mm512_mask_blend_epi64(0xAA, _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, fields, width), swapped),
                                   _mm512_maskz_srli_epi64(0xFF, swapped, 64 - width));
}

// The writer's pending bits as the last byte of a block before (byte 48 of the
// register), and back.
TESSMARU_WIDE inline __m512i pendingAsBlock(const FieldWriter& w)
{
    return _mm512_set1_epi64(static_cast<long long>(w.acc));
}
TESSMARU_WIDE inline std::uint64_t pendingOfBlock(__m512i block)
{
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_maskz_extracti32x4_epi32(0xF, block, 3)));
}

} // namespace

// The numeric groups of `blocks` runs of 48 digits from p, 20 bytes each. The four
// 40-bit fields of a block come from each group's three digits in a 32-bit lane,
// weighted and summed by two multiply-adds, the lanes joined in pairs and the pairs
// in pairs; byte k of the block is byte 4 - k % 5 of field k / 5, in 64-bit lane
// 2 * (k / 5).
TESSMARU_WIDE bool NumericBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w)
{
    alignas(64) static constexpr Table spread = [] {
        Table t{};
        for (std::int32_t g = 0; g < 16; ++g)
            for (std::int32_t b = 0; b < 3; ++b) t.v[4 * g + b] = static_cast<std::uint8_t>(3 * g + b);
        return t;
    }();
    alignas(64) static constexpr Table join = pairIndex([](std::int32_t k) { return 16 * (k / 5) + 4 - k % 5; }, 0, 20, 20);
    constexpr __mmask64 inBlock = 0xFFFFFFFFFFFFu;
    const __m512i spreadIndex = _mm512_load_si512(spread.v);
    const __m128i offset = _mm_cvtsi32_si128(w.bits);
    __m512i before = pendingAsBlock(w);
    __mmask64 other = 0;
    for (std::int32_t b = 0; b < blocks; ++b, p += 48, w.out += 20) {
        const __m512i digits = _mm512_sub_epi8(_mm512_maskz_loadu_epi8(inBlock, p), _mm512_set1_epi8('0'));
        other |= _mm512_mask_cmpgt_epu8_mask(inBlock, digits, _mm512_set1_epi8(9));
        const __m512i lanes = _mm512_maskz_permutexvar_epi8(0x7777777777777777u, spreadIndex, digits);
        const __m512i weighted = _mm512_maddubs_epi16(lanes, _mm512_set1_epi32(0x00010A64)); // 100, 10, 1, 0
        const __m512i groups = _mm512_madd_epi16(weighted, _mm512_set1_epi16(1));
        const __m512i pairs = _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, groups, _mm512_set1_epi64(1 << 10)),
                                               _mm512_maskz_srli_epi64(0xFF, groups, 32));
        const __m512i fields = _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, pairs, 20), _mm512_bsrli_epi128(pairs, 8));
        storeShifted(w.out, fields, before, join, offset, 0xFFFFF);
        before = fields;
    }
    w.acc = pendingOfBlock(before);
    return other == 0;
}

namespace {

// The kanji characters of a register of 16-bit lanes (the lead byte first), as
// 13-bit fields four to a 64-bit lane, the first the highest; `lanes` says which
// lanes hold characters (the others give 0, whose bits would run into theirs).
TESSMARU_WIDE inline __m512i kanjiFieldLanes(__m512i raw, __mmask32 lanes)
{
    const __m512i code = _mm512_or_si512(_mm512_slli_epi16(raw, 8), _mm512_srli_epi16(raw, 8)); // lead * 256 + second
    const __mmask32 high = _mm512_cmpgt_epu16_mask(code, _mm512_set1_epi16(static_cast<short>(0x9FFF)));
    const __m512i rel = _mm512_sub_epi16(code, _mm512_mask_blend_epi16(high, _mm512_set1_epi16(static_cast<short>(0x8140)),
                                                                       _mm512_set1_epi16(static_cast<short>(0xC140))));
    const __m512i value = _mm512_maskz_add_epi16(lanes,
                                                 _mm512_mullo_epi16(_mm512_srli_epi16(rel, 8), _mm512_set1_epi16(0xC0)),
                                                 _mm512_and_si512(rel, _mm512_set1_epi16(0xFF)));
    const __m512i pairs = _mm512_madd_epi16(value, _mm512_set1_epi32(0x00012000)); // first * 2^13 + second
    return _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, pairs, _mm512_set1_epi64(1 << 26)),
                            _mm512_maskz_srli_epi64(0xFF, pairs, 32));
}

} // namespace

// The kanji fields of `blocks` runs of 32 characters from p, 52 bytes each, in two
// halves of 26. The 52-bit lanes are joined in pairs, 13 bytes in each 128-bit
// lane: byte k of the block is byte 12 - k % 13 of 128-bit lane k / 13.
TESSMARU_WIDE bool KanjiBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w)
{
    constexpr auto at = [](std::int32_t k) { return 16 * (k / 13) + 12 - k % 13; };
    alignas(64) static constexpr Table firstHalf = pairIndex(at, 0, 26, 52);
    alignas(64) static constexpr Table secondHalf = pairIndex(at, 26, 26, 52);
    const __m128i offset = _mm_cvtsi32_si128(w.bits);
    __m512i before = pendingAsBlock(w);
    __mmask32 other = 0;
    for (std::int32_t b = 0; b < blocks; ++b, p += 64, w.out += 52) {
        const __m512i raw = _mm512_loadu_si512(p);
        other |= ~KanjiPairLanes(raw);
        const __m512i joined = joinedPairs<52>(kanjiFieldLanes(raw, ~0u));
        storeShifted(w.out, joined, before, firstHalf, offset, 0x3FFFFFF);
        storeShifted(w.out + 26, joined, before, secondHalf, offset, 0x3FFFFFF);
        before = joined;
    }
    w.acc = pendingOfBlock(before);
    return other == 0;
}

// The alphanumeric fields of `blocks` runs of 64 characters from p, 44 bytes each,
// in two halves of 22: the values of each pair weighted by a multiply-add, the
// pairs joined in pairs and so on, 11 bytes in each 128-bit lane: byte k of the
// block is byte 10 - k % 11 of 128-bit lane k / 11.
TESSMARU_WIDE bool AlnumBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w)
{
    constexpr auto at = [](std::int32_t k) { return 16 * (k / 11) + 10 - k % 11; };
    alignas(64) static constexpr Table firstHalf = pairIndex(at, 0, 22, 44);
    alignas(64) static constexpr Table secondHalf = pairIndex(at, 22, 22, 44);
    const __m512i values0 = _mm512_loadu_si512(alnumtable.v), values64 = _mm512_loadu_si512(alnumtable.v + 64);
    const __m128i offset = _mm_cvtsi32_si128(w.bits);
    __m512i before = pendingAsBlock(w);
    __mmask64 other = 0;
    for (std::int32_t b = 0; b < blocks; ++b, p += 64, w.out += 44) {
        const __m512i raw = _mm512_loadu_si512(p);
        const __m512i values = _mm512_permutex2var_epi8(values0, raw, values64);
        other |= _mm512_movepi8_mask(raw) | _mm512_movepi8_mask(values); // bytes from 0x80, and 0xFF: no character
        const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi16(0x012D)); // 45 * first + second
        const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010800)); // 2^11 * first + second
        const __m512i joined =
            joinedPairs<44>(_mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, quads, _mm512_set1_epi64(1 << 22)),
                                             _mm512_maskz_srli_epi64(0xFF, quads, 32)));
        storeShifted(w.out, joined, before, firstHalf, offset, 0x3FFFFF);
        storeShifted(w.out + 22, joined, before, secondHalf, offset, 0x3FFFFF);
        before = joined;
    }
    w.acc = pendingOfBlock(before);
    return other == 0;
}

// The kanji characters of the 2 * chars bytes from p (chars 1..31), as 13-bit
// fields four to a 64-bit lane of q, the first the highest; true when all are kanji
// characters (IsKanjiPair).
TESSMARU_WIDE bool KanjiLanes(const std::uint8_t* p, std::int32_t chars, std::uint64_t (&q)[8])
{
    const __m512i raw = _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, 2u * chars), p);
    const __mmask32 lanes = _bzhi_u32(~0u, static_cast<std::uint32_t>(chars));
    _mm512_storeu_si512(q, kanjiFieldLanes(raw, lanes));
    return (~KanjiPairLanes(raw) & lanes) == 0;
}

// PutBytes's loop, 64 bytes at a time: out[i] = p[i - 1] << (8 - used) | p[i] >> used
// for i from 1 to n - 1 (used 1..7), the last bytes under a mask.
TESSMARU_WIDE void ShiftedBytes(const std::uint8_t* p, std::int32_t n, std::uint8_t* out, std::int32_t used)
{
    const __m128i left = _mm_cvtsi32_si128(8 - used), right = _mm_cvtsi32_si128(used);
    const __m512i keepLeft = _mm512_set1_epi8(static_cast<char>(0xFF << (8 - used))),
                  keepRight = _mm512_set1_epi8(static_cast<char>(0xFF >> used));
    for (std::int32_t i = 1; i < n; i += 64) {
        const __mmask64 m = n - i >= 64 ? ~0ull : _bzhi_u64(~0ull, static_cast<std::uint32_t>(n - i));
        const __m512i start = _mm512_and_si512(_mm512_srl_epi16(_mm512_maskz_loadu_epi8(m, p + i), right), keepRight);
        const __m512i end = _mm512_sll_epi16(_mm512_maskz_loadu_epi8(m, p + i - 1), left);
        _mm512_mask_storeu_epi8(out + i, m, _mm512_ternarylogic_epi32(end, keepLeft, start, 0xEA)); // end & keepLeft | start
    }
}

} // namespace tessmaru::fields
#endif
