// The character classes and segment costs that both automatic cuts read: the
// classic scan (Segments.cpp) and the minimal cut (MinimalSplit.cpp). Internal to
// the encoder; not installed.
#pragma once

#include <array>
#include <cstdint>

#include "Encoder.h"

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

} // namespace tessmaru
