// SPDX-License-Identifier: MIT
// Character classes, segment costs and the greedy segment scan of automatic mode.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "Encoder.h"
#include "SegmentClasses.h"
#include "WideForms.h"

namespace tessmaru {
namespace {

// The end of the run of class c from offset q: the first offset whose character
// is of another class, going a kanji character (two bytes) or a byte at a time.
// Outside kanji the table decides alone, except at lead bytes. The scan looks no
// further than `to` (n or less; a kanji run may end one past it), where it stops
// as if the run went on.
inline std::int32_t runEnd(const ClassTable& classes, const std::uint8_t* p, std::int32_t q, std::int32_t to, std::int32_t n,
                           std::int32_t c)
{
    if (c == modeKanji) {
        while (q < to && classAt(classes, p + q, n - q) == c) q += 2;
        return q;
    }
    if (c == modeNumeric)
        for (; q + 8 <= to; q += 8) { // eight digits at a time while they last
            std::uint64_t x;
            std::memcpy(&x, p + q, 8);
            const bool digits = (x & 0xF0F0F0F0F0F0F0F0u) == 0x3030303030303030u &&
                                (((x & 0x0F0F0F0F0F0F0F0Fu) + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) == 0;
            if (!digits) break;
        }
    for (; q < to; ++q) {
        const std::int32_t t = classes[p[q]];
        if (t != c && (t != modeKanji || classAt(classes, p + q, n - q) != c)) break;
    }
    return q;
}

// How ScanSegment extends a byte-mode segment from q: a run of numeric or
// alphanumeric characters (class t) shorter than shortest[t] always costs more as a
// segment of its own than in the byte segment, so it is taken in; the run stops
// before a kanji character or at the start of a longer run, where the full rules
// decide. The step scans up to `to` (n or less): true with q where the segment's
// bytes end, or false with q at `to` and the narrow run that ends there, its class
// `run` (modeByte: none) and where it began, which the next step takes on.
inline bool byteRunStep(const ClassTable& classes, const std::uint8_t* p, std::int32_t& q, std::int32_t to, std::int32_t n,
                        const std::int32_t (&shortest)[2], std::int32_t& run, std::int32_t& start)
{
    for (; q < to; ++q) {
        std::int32_t t = classes[p[q]];
        if (t == modeKanji) {
            if (classAt(classes, p + q, n - q) == modeKanji) return true;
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
        if (q - start + 1 >= shortest[t]) {
            q = start;
            return true;
        }
    }
    return false;
}

inline std::int32_t byteRunEnd(const ClassTable& classes, const std::uint8_t* p, std::int32_t q, std::int32_t n,
                               const std::int32_t (&shortest)[2])
{
    std::int32_t run = modeByte, start = q;
    byteRunStep(classes, p, q, n, n, shortest, run, start);
    return q;
}

// ScanSegment's wide form runs the plain runEnd on this many bytes first: most runs
// of mixed text end within a few, where it is quicker (a third on runs of four).
// Kanji runs, whose plain check costs more, go wide at once.
constexpr std::int32_t headBytes = 16;

#ifdef TESSMARU_WIDE
// The class table in four registers, for ClassesOf.
struct WideTable {
    __m512i v[4];
};

TESSMARU_WIDE inline WideTable wideTable(const ClassTable& classes)
{
    WideTable t;
    for (std::int32_t k = 0; k < 4; ++k) t.v[k] = _mm512_loadu_si512(classes.data() + 64 * k);
    return t;
}

TESSMARU_WIDE inline __mmask64 blockFrom(std::int32_t q, std::int32_t n)
{
    return n - q >= 64 ? ~0ull : _bzhi_u64(~0ull, static_cast<std::uint32_t>(n - q));
}

// runEnd 64 bytes at a time, or 32 kanji characters, for runs longer than
// headBytes; a block of a byte run with a kanji lead byte goes on in runEnd.
TESSMARU_WIDE std::int32_t runEndWide(const ClassTable& classes, const std::uint8_t* p, std::int32_t q, std::int32_t n,
                                      std::int32_t c)
{
    if (c == modeKanji) {
        for (; q + 2 <= n; q += 64) {
            const std::int32_t chars = std::min<std::int32_t>(32, (n - q) / 2);
            const __m512i raw = _mm512_maskz_loadu_epi8(blockFrom(q, q + 2 * chars), p + q);
            if (const __mmask32 other = _bzhi_u32(~0u, static_cast<std::uint32_t>(chars)) & ~KanjiPairLanes(raw))
                return q + 2 * std::countr_zero(other);
            if (chars < 32) return q + 2 * chars;
        }
        return q;
    }
    const WideTable table = wideTable(classes);
    for (; q < n; q += 64) {
        const __mmask64 inside = blockFrom(q, n);
        const __m512i c64 = ClassesOf(table.v, _mm512_maskz_loadu_epi8(inside, p + q));
        if (c == modeByte && (inside & _mm512_cmpeq_epi8_mask(c64, _mm512_set1_epi8(modeKanji))))
            return runEnd(classes, p, q, n, n, c);
        if (const __mmask64 other = inside & ~_mm512_cmpeq_epi8_mask(c64, _mm512_set1_epi8(static_cast<char>(c))))
            return q + std::countr_zero(other);
    }
    return n;
}

// byteRunEnd 64 bytes at a time, while no byte of a block is a kanji lead byte (a
// block with one goes on in byteRunEnd). The bytes of each narrow class are a bit
// mask; a run reaches shortest[t] where the mask and its shorter shifts (with the
// block before) are all set, and the first such place in the block decides.
TESSMARU_WIDE std::int32_t byteRunEndWide(const ClassTable& classes, const std::uint8_t* p, std::int32_t q, std::int32_t n,
                                          const std::int32_t (&shortest)[2])
{
    std::uint64_t before[2] = {0, 0}; // the class masks of the block before
    const WideTable table = wideTable(classes);
    for (; q < n; q += 64) {
        const __mmask64 inside = blockFrom(q, n);
        const __m512i c64 = ClassesOf(table.v, _mm512_maskz_loadu_epi8(inside, p + q));
        if (inside & _mm512_cmpeq_epi8_mask(c64, _mm512_set1_epi8(modeKanji))) break;
        std::uint64_t mask[2], reached[2];
        std::int32_t first = 64, firstClass = 0;
        for (std::int32_t t = 0; t < 2; ++t) {
            mask[t] = inside & _mm512_cmpeq_epi8_mask(c64, _mm512_set1_epi8(static_cast<char>(t)));
            reached[t] = mask[t];
            for (std::int32_t j = 1; j < shortest[t]; ++j) reached[t] &= mask[t] << j | before[t] >> (64 - j);
            if (reached[t] != 0 && std::countr_zero(reached[t]) < first) {
                first = std::countr_zero(reached[t]);
                firstClass = t;
            }
        }
        if (first < 64) return q + first - shortest[firstClass] + 1;
        before[0] = mask[0];
        before[1] = mask[1];
    }
    if (q >= n) return n;
    // The narrow run at the end so far, which the plain scan takes on.
    std::int32_t run = modeByte, start = q;
    for (std::int32_t t = 0; t < 2; ++t)
        if (const std::int32_t k = std::countl_one(before[t])) {
            run = t;
            start = q - k;
        }
    byteRunStep(classes, p, q, n, n, shortest, run, start);
    return q;
}
#endif

} // namespace

std::int32_t TQREncoder::ClassifyChar(const std::uint8_t* p, std::int32_t n) const
{
    if (p == nullptr || n < 1) return -1;
    return classAt(ClassesFor(FEci), p, n);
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
    const ClassTable& classes = ClassesFor(FEci);
    auto classOf = [&classes](const std::uint8_t* at, std::int32_t left) { return classAt(classes, at, left); };
    const std::int32_t a = classOf(p, n);
    // In a byte segment, the shortest numeric and alphanumeric runs that may be
    // cheaper on their own: split < merged below can hold for them only.
    std::int32_t shortest[2] = {1, 1};
    if (a == modeByte)
        for (std::int32_t b = modeNumeric; b <= modeAlnum; ++b)
            while (bitsOf(b, shortest[b]) >= 8 * shortest[b]) ++shortest[b];
    std::int32_t length = 0;
    std::int32_t q = 0; // offset from p
    // The runs in the encoder's form: the wide scans take the 40-L byte text in a
    // sixth of the plain scan's time.
    [[maybe_unused]] const bool wide = form == TQRForm::wide;
    auto runOf = [&](std::int32_t from, std::int32_t c) {
        const std::int32_t to = !wide ? n : c == modeKanji ? from : std::min(n, from + headBytes);
        const std::int32_t end = runEnd(classes, p, from, to, n, c);
#ifdef TESSMARU_WIDE
        if (end == to && end < n) return runEndWide(classes, p, end, n, c);
#endif
        return end;
    };
    auto byteRunOf = [&](std::int32_t from) {
#ifdef TESSMARU_WIDE
        if (wide) return byteRunEndWide(classes, p, from, n, shortest);
#endif
        return byteRunEnd(classes, p, from, n, shortest);
    };
    for (;;) {
        q = length = a == modeByte ? byteRunOf(q) : runOf(q, a);
        if (q >= n) break;
        const std::int32_t b = classOf(p + q, n - q);
        if (a == modeKanji || b == modeKanji) break;

        const std::int32_t from = q;
        q = runOf(q, b);
        const std::int32_t run = q - from;
        if (b < a) {
            std::int32_t split = bitsOf(a, length) + bitsOf(b, run);
            if (q < n && classOf(p + q, n - q) == a) split += bitsOf(a, 0);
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
