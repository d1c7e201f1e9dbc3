// Character classes, segment costs and the greedy segment scan of automatic mode.
#include <array>
#include <cstring>

#include "Encoder.h"

namespace tessmaru {
namespace {

// classtable: the class of every byte value. 0 numeric, 1 alphanumeric, 2 byte,
// 3 kanji lead byte (a kanji character only when a valid second byte follows).
constexpr std::array<std::int8_t, 256> makeClassTable()
{
    std::array<std::int8_t, 256> t{};
    for (auto& c : t) c = 2;
    for (int b = '0'; b <= '9'; ++b) t[b] = 0;
    for (int b = 'A'; b <= 'Z'; ++b) t[b] = 1;
    for (unsigned char b : {' ', '$', '%', '*', '+', '-', '.', '/', ':'}) t[b] = 1;
    for (int b = 0x81; b <= 0x9F; ++b) t[b] = 3;
    for (int b = 0xE0; b <= 0xEB; ++b) t[b] = 3;
    return t;
}
constexpr auto classtable = makeClassTable();

} // namespace

namespace {

// ClassifyChar for n >= 1, inline for the scans.
inline std::int32_t classAt(const std::uint8_t* p, std::int32_t n)
{
    const std::int32_t c = classtable[*p];
    if (c != 3) return c;
    return n >= 2 && IsKanjiPair(p[0], p[1]) ? 3 : 2;
}

// The end of the run of class c from offset q: the first offset whose character
// is of another class, going a kanji character (two bytes) or a byte at a time.
// Outside kanji the table decides alone, except at lead bytes.
inline std::int32_t runEnd(const std::uint8_t* p, std::int32_t q, std::int32_t n, std::int32_t c)
{
    if (c == modeKanji) {
        while (q < n && classAt(p + q, n - q) == c) q += 2;
        return q;
    }
    if (c == modeNumeric)
        for (; q + 8 <= n; q += 8) { // eight digits at a time while they last
            std::uint64_t x;
            std::memcpy(&x, p + q, 8);
            const bool digits = (x & 0xF0F0F0F0F0F0F0F0u) == 0x3030303030303030u &&
                                (((x & 0x0F0F0F0F0F0F0F0Fu) + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) == 0;
            if (!digits) break;
        }
    for (; q < n; ++q) {
        const std::int32_t t = classtable[p[q]];
        if (t != c && (t != modeKanji || classAt(p + q, n - q) != c)) break;
    }
    return q;
}

// SegmentBits with the version's count indicator lengths, inline for the scan.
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

// How ScanSegment extends a byte-mode segment from q: a run of numeric or
// alphanumeric characters (class t) shorter than shortest[t] always costs more as a
// segment of its own than in the byte segment, so it is taken in; the run stops
// before a kanji character or at the start of a longer run, where the full rules
// decide.
inline std::int32_t byteRunEnd(const std::uint8_t* p, std::int32_t q, std::int32_t n, const std::int32_t (&shortest)[2])
{
    std::int32_t start = q, run = modeByte; // the narrower run at the end so far, from start
    for (; q < n; ++q) {
        std::int32_t t = classtable[p[q]];
        if (t == modeKanji) {
            if (classAt(p + q, n - q) == modeKanji) break;
            t = modeByte;
        }
        if (t == modeByte) {
            run = modeByte;
            continue;
        }
        if (t != run) {
            run = t;
            start = q;
        }
        if (q - start + 1 >= shortest[t]) return start;
    }
    return q;
}

} // namespace

std::int32_t TQREncoder::ClassifyChar(const std::uint8_t* p, std::int32_t n) const
{
    if (p == nullptr || n < 1) return -1;
    return classAt(p, n);
}

std::int32_t TQREncoder::SegmentBits(std::int32_t mode, std::int32_t n) const
{
    return segmentBits(vertable[FVersion].cilength, mode, n);
}

std::int32_t TQREncoder::ScanSegment(const std::uint8_t* p, std::int32_t n, std::int32_t& mode) const
{
    if (n == 0) return 0;
    const auto& cilength = vertable[FVersion].cilength;
    auto bitsOf = [&cilength](std::int32_t m, std::int32_t count) { return segmentBits(cilength, m, count); };
    const std::int32_t a = classAt(p, n);
    // In a byte segment, the shortest numeric and alphanumeric runs that may be
    // cheaper on their own: split < merged below can hold for them only.
    std::int32_t shortest[2] = {1, 1};
    if (a == modeByte)
        for (std::int32_t b = modeNumeric; b <= modeAlnum; ++b)
            while (bitsOf(b, shortest[b]) >= 8 * shortest[b]) ++shortest[b];
    std::int32_t length = 0;
    std::int32_t q = 0; // offset from p
    for (;;) {
        q = length = a == modeByte ? byteRunEnd(p, q, n, shortest) : runEnd(p, q, n, a);
        if (q >= n) break;
        const std::int32_t b = classAt(p + q, n - q);
        if (a == modeKanji || b == modeKanji) break;

        const std::int32_t from = q;
        q = runEnd(p, q, n, b);
        const std::int32_t run = q - from;
        if (b < a) {
            std::int32_t split = bitsOf(a, length) + bitsOf(b, run);
            if (q < n && classAt(p + q, n - q) == a) split += bitsOf(a, 0);
            if (split < bitsOf(a, length + run)) break; // the run opens the next segment
            length += run;
            continue;
        }
        // A wider run: either cut before it, or take it and everything so far as one
        // segment of the wider mode and stop.
        if (bitsOf(a, length) + bitsOf(b, run) >= bitsOf(b, length + run)) {
            mode = b;
            return length + run;
        }
        break;
    }
    mode = a;
    return length;
}

} // namespace tessmaru
