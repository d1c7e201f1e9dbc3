// SPDX-License-Identifier: MIT
// The wide form of the mask choice: the eight patterns at once, one to a lane of
// each register, in one scan of the planes (the lines as PackedMask.cpp has them).
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "MaskLines.h"
#include "PlaneForms.h"

#ifdef TESSMARU_WIDE
namespace tessmaru::planes {
namespace {

// ---- the wide form: the eight patterns at once

// Lane t of a Lanes value holds a line under pattern t, so each rule's count comes
// out per pattern with no sums across lanes, in one scan for all eight.

// maskLanes.rows[k][phase][t] = maskwords.rows[t][k][phase], columns and halves
// alike.
constexpr auto maskLanes = [] {
    struct Tables {
        alignas(64) std::uint64_t rows[PackedWords][maskPeriod][8];
        alignas(64) std::uint64_t columns[PackedWords][maskPeriod][8];
        alignas(64) std::uint64_t halves[maskPeriod][8];
    } m{};
    for (std::int32_t t = 0; t < 8; ++t)
        for (std::int32_t a = 0; a < maskPeriod; ++a) {
            for (std::int32_t k = 0; k < PackedWords; ++k) {
                m.rows[k][a][t] = maskwords.rows[t][k][a];
                m.columns[k][a][t] = maskwords.columns[t][k][a];
            }
            m.halves[a][t] = maskwords.halves[t][a];
        }
    return m;
}();

TESSMARU_WIDE inline Lanes popcounts(Lanes v)
{
    return reinterpret_cast<Lanes>(_mm512_popcnt_epi64(reinterpret_cast<__m512i>(v)));
}

// Line i of `lines` under every pattern of `patterns` (by phase).
template <class Lines>
[[gnu::always_inline]] TESSMARU_WIDE inline Lanes underPatterns(const Lines& lines, const std::uint64_t (*patterns)[8],
                                                                std::int32_t i, std::int32_t phase)
{
    Lanes v;
    std::memcpy(&v, patterns[phase], sizeof v);
    return lines.base(i) ^ (v & lines.free(i));
}

// Every rule's count, by pattern.
struct LaneCounts {
    Lanes windows{}, starts{}, finders{}, squares{}, dark{};
};

// ~(a ^ b) & c, which the compiler would make two instructions of.
TESSMARU_WIDE inline Lanes equalWithin(Lanes a, Lanes b, Lanes c)
{
    return reinterpret_cast<Lanes>(_mm512_ternarylogic_epi64(reinterpret_cast<__m512i>(a), reinterpret_cast<__m512i>(b),
                                                             reinterpret_cast<__m512i>(c), 0x82));
}

// LineScan for the eight patterns in the lanes. Two run starts in the same module
// of the lines lie at least five lines apart (a start has four sames after it,
// and the next start needs a module unlike the next one before it), and so do two
// finder-like patterns (the pattern does not match itself at a shift of 1 to 5):
// each is gathered by or over five lines and counted once for them, which spares
// a tenth of the scan's instructions.
template <bool Blocks>
struct LaneScan {
    Lanes valid, validPairs;
    LaneCounts& counts;
    Lanes r0{}, r1{}, r2{}, r3{}, r4{}, r5{}, r6{}, r7{};
    Lanes s1{}, s2{}, s3{};
    Lanes before{};
    Lanes alongBefore{};
    Lanes startsSeen{}, findersSeen{}; // of the last `pending` lines
    std::int32_t pending = 0;

    // following: the line shifted by one module, with the next word's first.
    template <bool Finders>
    [[gnu::always_inline]] TESSMARU_WIDE void enter(Lanes line, Lanes following)
    {
        const Lanes s = equalWithin(r7, line, valid);
        const Lanes window = s & s1 & s2 & s3;
        counts.windows += popcounts(window);
        startsSeen |= window & ~before;
        before = window;
        s3 = s2;
        s2 = s1;
        s1 = s;
        if constexpr (Finders) findersSeen |= r1 & r3 & r4 & r5 & r7 & ~(r0 | r2 | r6 | line);
        if (++pending == 5) count();
        if constexpr (Blocks) {
            const Lanes along = equalWithin(line, following, validPairs);
            counts.squares += popcounts(s & alongBefore & along);
            alongBefore = along;
        }
        r0 = r1;
        r1 = r2;
        r2 = r3;
        r3 = r4;
        r4 = r5;
        r5 = r6;
        r6 = r7;
        r7 = line;
    }

    [[gnu::always_inline]] TESSMARU_WIDE void count()
    {
        counts.starts += popcounts(startsSeen);
        counts.finders += popcounts(findersSeen);
        startsSeen = findersSeen = Lanes{};
        pending = 0;
    }
};

// scanLines for the eight patterns in the lanes. The words of the column plane
// are scanned from the last: with CarryOut the scan keeps each line's first
// module in bit 63 of firsts[i], where the scan of the word before reads it
// (CarryIn), at a store and a load a line.
template <bool Blocks, bool CarryIn, bool CarryOut, bool Dark, class Lines>
[[gnu::always_inline]] TESSMARU_WIDE inline void scanLanes(const Lines& lines, const std::uint64_t (*patterns)[8],
                                                           Lanes* firsts, std::int32_t n, std::uint64_t valid,
                                                           std::uint64_t validPairs, LaneCounts& counts)
{
    LaneScan<Blocks> scan{Lanes{} | valid, Lanes{} | validPairs, counts};
    Lanes line = underPatterns(lines, patterns, 0, 0);
    scan.template enter<false>(~line & valid, Lanes{});
    const auto step = [&](std::int32_t i, std::int32_t phase, auto finders) TESSMARU_WIDE {
        line = underPatterns(lines, patterns, i, phase);
        Lanes following = line >> 1;
        if constexpr (CarryIn) following |= firsts[i];
        if constexpr (CarryOut) firsts[i] = line << 63;
        if constexpr (Dark) counts.dark += popcounts(line);
        scan.template enter<decltype(finders)::value>(line, following);
    };
    std::int32_t i = 0, phase = 0;
    for (; i < 7; ++i, ++phase) step(i, phase, std::false_type{}); // the first finder ends at line 7
    for (; i < n; ++i, phase = phase == maskPeriod - 1 ? 0 : phase + 1) step(i, phase, std::true_type{});
    scan.template enter<true>(~line & valid, Lanes{});
    scan.count();
}

} // namespace

TESSMARU_WIDE void ScoreMasksWide(const TQRPackedSymbol& p, std::int32_t (&scores)[8])
{
    const std::int32_t n = p.side;
    LaneCounts c;
    std::int32_t halves = 1;
    if (n <= 32) {
        const RowAndColumn lines{p, upTo(n - 1, 0)};
        scanLanes<true, false, false, true>(lines, maskLanes.halves, nullptr, n, upTo(n - 1, 0) * 0x100000001u,
                                            upTo(n - 2, 0), c);
        halves = 2; // the dark modules counted in both
    } else {
        // The columns as lines give the rules along the rows, and the blocks; each
        // word hands its first modules to the word before it, scanned next.
        Lanes firsts[PlaneLines];
        for (std::int32_t k = p.words - 1; k >= 0; --k) {
            const PlaneWord lines{p.dataColumns[k], p.reserved[k], p.patternDark[k], upTo(n - 1, k)};
            const std::uint64_t valid = upTo(n - 1, k), validPairs = upTo(n - 2, k);
            const auto* patterns = maskLanes.columns[k];
            if (k == p.words - 1 && k > 0)
                scanLanes<true, false, true, false>(lines, patterns, firsts, n, valid, validPairs, c);
            else if (k == p.words - 1)
                scanLanes<true, false, false, false>(lines, patterns, firsts, n, valid, validPairs, c);
            else if (k > 0) scanLanes<true, true, true, false>(lines, patterns, firsts, n, valid, validPairs, c);
            else scanLanes<true, true, false, false>(lines, patterns, firsts, n, valid, validPairs, c);
        }
        for (std::int32_t k = 0; k < p.words; ++k) {
            const PlaneWord lines{p.dataRows[k], p.reserved[k], p.patternDark[k], upTo(n - 1, k)};
            scanLanes<false, false, false, true>(lines, maskLanes.rows[k], nullptr, n, upTo(n - 1, k), 0, c);
        }
    }
    for (std::int32_t t = 0; t < 8; ++t)
        scores[t] = static_cast<std::int32_t>(c.windows[t] + 2 * c.starts[t] + 40 * c.finders[t] + 3 * c.squares[t]) +
                    darkPenalty(static_cast<std::int32_t>(c.dark[t]) / halves, n);
}

namespace {

// Eight lines from line j of q; the lines after the last get values nobody reads.
TESSMARU_WIDE inline Lanes linesAt(const std::uint64_t* q, std::int32_t j)
{
    Lanes v;
    std::memcpy(&v, q + j, sizeof v);
    return v;
}

} // namespace

// The chosen pattern's rows 8 at a time.
TESSMARU_WIDE void MaskRowsWide(TQRPackedSymbol& p, std::int32_t t)
{
    const std::int32_t n = p.side;
    for (std::int32_t k = 0; k < p.words; ++k) {
        const std::uint64_t valid = upTo(n - 1, k);
        const std::uint64_t* mask = maskwords.rows[t][k];
        std::uint64_t* dark = p.darkRows[k];
        for (std::int32_t i = 0, phase = 0; i < n; i += 8, phase = (phase + 8) % maskPeriod) {
            const Lanes v = linesAt(p.patternDark[k], i) |
                            ((linesAt(p.dataRows[k], i) ^ linesAt(mask, phase)) & ~linesAt(p.reserved[k], i) & valid);
            std::memcpy(dark + 1 + i, &v, sizeof v);
        }
    }
}

} // namespace tessmaru::planes
#endif
