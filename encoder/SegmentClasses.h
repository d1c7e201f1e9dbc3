// SPDX-License-Identifier: MIT
// The character classes and segment costs that both automatic cuts read: the
// classic scan (Segments.cpp) and the minimal cut (MinimalSplit.cpp). Internal to
// the encoder; not installed.
#pragma once

#include <array>
#include <cstdint>

#include "Encoder.h"
#include "WideForms.h"

namespace tessmaru {

// The class of every byte value. 0 numeric, 1 alphanumeric, 2 byte, 3 kanji lead
// byte (a kanji character only when a valid second byte follows).
using ClassTable = std::array<std::int8_t, 256>;

constexpr ClassTable MakeClassTable(bool kanji)
{
    ClassTable t{};
    for (auto& c : t) c = 2;
    for (int b = '0'; b <= '9'; ++b) t[b] = 0;
    for (int b = 'A'; b <= 'Z'; ++b) t[b] = 1;
    for (unsigned char b : {' ', '$', '%', '*', '+', '-', '.', '/', ':'}) t[b] = 1;
    if (!kanji) return t;
    for (int b = 0x81; b <= 0x9F; ++b) t[b] = 3;
    for (int b = 0xE0; b <= 0xEB; ++b) t[b] = 3;
    return t;
}

inline constexpr ClassTable classtable = MakeClassTable(true);
// The classes under an ECI other than Shift JIS: the lead bytes are plain bytes.
inline constexpr ClassTable classtableNoKanji = MakeClassTable(false);

constexpr const ClassTable& ClassesFor(std::int32_t eci)
{
    return eci == 0 || eci == eciShiftJIS ? classtable : classtableNoKanji;
}

// ClassifyChar for n >= 1, inline for the scans.
inline std::int32_t classAt(const ClassTable& classes, const std::uint8_t* p, std::int32_t n)
{
    const std::int32_t c = classes[*p];
    if (c != 3) return c;
    return n >= 2 && IsKanjiPair(p[0], p[1]) ? 3 : 2;
}

// SegmentBits with the version's count indicator lengths, inline for the scans.
inline std::int32_t segmentBits(const std::int32_t (&cilength)[4], std::int32_t mode, std::int32_t n)
{
    const std::int32_t bits = 4 + cilength[mode];
    switch (mode) {
    case modeNumeric: return bits + 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
    case modeAlnum: return bits + 11 * (n / 2) + (n % 2 ? 6 : 0);
    case modeByte: return bits + 8 * n;
    default: return bits + 13 * (n / 2);
    }
}

// The cut of fewest bits of the n bytes from p (MinimalSplit.cpp): the mode of every
// byte to cutmode, with cutfrom (n + 1 entries) as its work area; returns the bits of
// its segments. openingBits[m] is what opening a segment of mode m costs (mode and
// count indicators), or -1 where the symbol lacks the mode; a byte that no mode at
// hand holds makes the result at least 1 << 25.
std::int32_t MinimalCut(const std::uint8_t* p, std::int32_t n, const ClassTable& classes,
                        const std::int32_t (&openingBits)[4], std::uint8_t* cutmode, std::uint16_t* cutfrom);

#ifdef TESSMARU_WIDE
// The class of each of 64 bytes, from a class table in four registers.
TESSMARU_WIDE inline __m512i ClassesOf(const __m512i (&table)[4], __m512i bytes)
{
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), _mm512_permutex2var_epi8(table[0], bytes, table[1]),
                                  _mm512_permutex2var_epi8(table[2], bytes, table[3]));
}

// The 16-bit lanes of v from low to high.
TESSMARU_WIDE inline __mmask32 LanesWithin(__m512i v, std::int32_t low, std::int32_t high)
{
    return _mm512_cmple_epu16_mask(_mm512_sub_epi16(v, _mm512_set1_epi16(static_cast<short>(low))),
                                   _mm512_set1_epi16(static_cast<short>(high - low)));
}

// The 16-bit lanes of raw, the bytes of a character each (the lead byte first),
// that are kanji characters (IsKanjiPair).
TESSMARU_WIDE inline __mmask32 KanjiPairLanes(__m512i raw)
{
    const __m512i second = _mm512_srli_epi16(raw, 8);
    const __m512i code = _mm512_or_si512(_mm512_slli_epi16(raw, 8), second); // lead * 256 + second
    return (LanesWithin(code, 0x8140, 0x9FFC) | LanesWithin(code, 0xE040, 0xEBBF)) & LanesWithin(second, 0x40, 0xFC) &
           _mm512_cmpneq_epu16_mask(second, _mm512_set1_epi16(0x7F));
}
#endif

} // namespace tessmaru
