// SPDX-License-Identifier: MIT
// Masking and the penalty score on bit planes, as MakeSymbol runs them: the same
// score as EvaluateMask after ApplyMask, for every pattern, with each rule counted
// by word-wide logic over 64 modules of a line at once.
//
// With the columns as lines, bit i of line j is module (i, j): the lines j and
// j + 1 side by side compare the modules of every row at once, so the rules along
// rows become plain and, or and popcount over neighbouring lines, and the same
// code over the rows as lines gives the rules along columns. The scans make each
// masked line as they reach it, from the unmasked planes, and keep the lines a
// rule spans in registers; only the chosen pattern's rows are stored.
//
// This file holds the portable form, one pattern at a time, and the choice
// between the forms; WideMask.cpp the wide form, all eight patterns at once.
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Encoder.h"
#include "MaskLines.h"
#include "PlaneForms.h"
#include "ProcessorFeatures.h"

namespace tessmaru {
using namespace planes;
namespace {

// ---- the portable form: one pattern at a time

// A plane's lines under one pattern, word by word, lines[k][i + 1] = word k of
// line i. Beside the edge lines (index 0 and N + 1) lie their complements, which
// no run continues into and which are light where a finder-like pattern needs
// light beyond the edge; the lines after them are room for reading ahead.
using PaddedPlane = std::uint64_t[PackedWords][PaddedLines];

// out[i + 1] = line i of `lines` under the pattern words `pattern` (by phase).
template <class Lines>
[[gnu::always_inline]] inline void maskWord(const Lines& lines, const std::uint64_t* pattern, std::uint64_t* out,
                                            std::int32_t n, std::uint64_t valid)
{
    // By whole periods, which the compiler can turn into vector code.
    for (std::int32_t from = 0; from < n; from += maskPeriod) {
        const std::int32_t count = n - from < maskPeriod ? n - from : maskPeriod;
        for (std::int32_t phase = 0; phase < count; ++phase)
            out[from + phase + 1] = lines.base(from + phase) ^ (pattern[phase] & lines.free(from + phase));
    }
    out[0] = ~out[1] & valid;
    out[n + 1] = ~out[n] & valid;
}

// The rules across neighbouring lines for word k of K of a padded plane: runs of
// five or more and finder-like patterns, and with Blocks also the 2 x 2 blocks.
// For column lines these are the rules along the rows. One pass over the lines,
// the neighbours in registers; the padding lines beside the edges spare every
// edge test. Everything is inlined into the scoring, which may be built for
// another instruction set than its callees.
template <std::int32_t K, std::int32_t k, bool Blocks>
struct LineScan {
    const std::uint64_t* a;    // word k of line 0 of a padded plane
    const std::uint64_t* next; // word k + 1 of line 0 (unread for the last word)
    std::int32_t n;
    std::uint64_t valid, validPairs; // validPairs: the modules with a next one in the line
    std::int32_t windows = 0, starts = 0, finders = 0, squares = 0;
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, before = 0, left = 0;

    [[gnu::always_inline]] std::uint64_t line(std::int32_t j) const { return a[j]; }
    // The modules of line j that equal their neighbour in line j + 1 (none for
    // j = -1 and j = n - 1, where the neighbour is padding).
    [[gnu::always_inline]] std::uint64_t same(std::int32_t j) const { return ~(line(j) ^ line(j + 1)) & valid; }
    // The modules of line j that equal the next module of the same line.
    [[gnu::always_inline]] std::uint64_t along(std::int32_t j) const
    {
        const std::uint64_t following = line(j) >> 1 | (k + 1 < K ? next[j] << 63 : 0);
        return ~(line(j) ^ following) & validPairs;
    }

    // Step j: the runs for j <= n - 5, the finders for j <= n - 7, the blocks for
    // j <= n - 2.
    template <bool Runs, bool Finders>
    [[gnu::always_inline]] void step(std::int32_t j)
    {
        const std::uint64_t here = s0; // same(j)
        if constexpr (Runs) {
            // A run of L >= 5 is L - 1 sames in a row: L - 4 windows of four sames,
            // and one window where it starts; together its L - 2 points.
            const std::uint64_t s3 = same(j + 3);
            const std::uint64_t window = s0 & s1 & s2 & s3;
            windows += std::popcount(window);
            starts += std::popcount(window & ~before);
            before = window;
            s0 = s1;
            s1 = s2;
            s2 = s3;
        } else {
            s0 = s1;
            s1 = s2;
        }
        if constexpr (Finders) {
            const std::uint64_t f = line(j) & line(j + 2) & line(j + 3) & line(j + 4) & line(j + 6) &
                                    ~(line(j - 1) | line(j + 1) | line(j + 5) | line(j + 7));
            finders += std::popcount(f);
        }
        if constexpr (Blocks) {
            const std::uint64_t right = along(j + 1);
            squares += std::popcount(here & left & right);
            left = right;
        }
    }

    [[gnu::always_inline]] std::int32_t run()
    {
        s0 = same(0);
        s1 = same(1);
        s2 = same(2);
        if (Blocks) left = along(0);
        std::int32_t j = 0;
        for (; j + 7 <= n; ++j) step<true, true>(j);
        for (; j + 5 <= n; ++j) step<true, false>(j);
        if constexpr (Blocks)
            for (; j + 2 <= n; ++j) step<false, false>(j);
        return windows + 2 * starts + 40 * finders + 3 * squares;
    }
};

template <std::int32_t K, bool Blocks, std::int32_t... k>
[[gnu::always_inline]] inline std::int32_t acrossWords(const PaddedPlane& plane, std::int32_t n,
                                                       std::integer_sequence<std::int32_t, k...>)
{
    return (LineScan<K, k, Blocks>{plane[k] + 1, plane[k + 1 < K ? k + 1 : k] + 1, n, upTo(n - 1, k), upTo(n - 2, k)}.run() +
            ...);
}

template <std::int32_t K>
[[gnu::always_inline]] inline std::int32_t scoreLines(const TQRPackedSymbol& p, std::int32_t t, PaddedPlane& rows,
                                                      PaddedPlane& columns)
{
    const std::int32_t n = p.side;
    std::int32_t dark = 0;
    for (std::int32_t k = 0; k < K; ++k) {
        const std::uint64_t valid = upTo(n - 1, k);
        maskWord(PlaneWord{p.dataRows[k], p.reserved[k], p.patternDark[k], valid}, maskwords.rows[t][k], rows[k], n, valid);
        maskWord(PlaneWord{p.dataColumns[k], p.reserved[k], p.patternDark[k], valid}, maskwords.columns[t][k], columns[k], n,
                 valid);
        for (std::int32_t i = 1; i <= n; ++i) dark += std::popcount(rows[k][i]);
    }
    const auto words = std::make_integer_sequence<std::int32_t, K>{};
    return acrossWords<K, true>(columns, n, words) + acrossWords<K, false>(rows, n, words) + darkPenalty(dark, n);
}

[[gnu::always_inline]] inline std::int32_t scorePlanes(const TQRPackedSymbol& p, std::int32_t t)
{
    PaddedPlane rows, columns;
    const std::int32_t n = p.side;
    if (n <= 32) {
        const std::uint64_t half = upTo(n - 1, 0);
        std::uint64_t* both = columns[0];
        maskWord(RowAndColumn{p, half}, maskwords.halves[t], both, n, half * 0x100000001u);
        std::int32_t dark = 0;
        for (std::int32_t i = 1; i <= n; ++i) dark += std::popcount(both[i]);
        // The blocks are counted in one half, the dark modules in both.
        return LineScan<1, 0, true>{both + 1, both + 1, n, half * 0x100000001u, upTo(n - 2, 0)}.run() +
               darkPenalty(dark / 2, n);
    }
    switch (p.words) {
    case 1: return scoreLines<1>(p, t, rows, columns);
    case 2: return scoreLines<2>(p, t, rows, columns);
    default: return scoreLines<3>(p, t, rows, columns);
    }
}

// The scoring is popcount-bound: on x86-64, whose baseline lacks the instruction,
// it is also built for processors that have it, and for the x86-64-v3 level (and-not,
// 256-bit registers); the first score asks which this processor runs.
using Scorer = std::int32_t (*)(const TQRPackedSymbol&, std::int32_t);

std::int32_t scoreBaseline(const TQRPackedSymbol& p, std::int32_t t) { return scorePlanes(p, t); }

#ifdef TESSMARU_X86_64
[[gnu::target("popcnt")]] std::int32_t scorePopcount(const TQRPackedSymbol& p, std::int32_t t) { return scorePlanes(p, t); }

[[gnu::target("arch=x86-64-v3")]] std::int32_t scoreV3(const TQRPackedSymbol& p, std::int32_t t)
{
    return scorePlanes(p, t);
}
#endif

Scorer portableScorer()
{
#ifdef TESSMARU_X86_64
    static const Scorer chosen = ProcessorFeatures().v3         ? scoreV3
                                 : ProcessorFeatures().popcount ? scorePopcount
                                                                : scoreBaseline;
    return chosen;
#else
    return scoreBaseline;
#endif
}

// The chosen pattern's rows: darkRows[k][i + 1] = word k of row i.
void maskRows(TQRPackedSymbol& p, std::int32_t t)
{
    const std::int32_t n = p.side;
    for (std::int32_t k = 0; k < p.words; ++k) {
        const PlaneWord lines{p.dataRows[k], p.reserved[k], p.patternDark[k], upTo(n - 1, k)};
        std::uint64_t* dark = p.darkRows[k];
        for (std::int32_t i = 0, phase = 0; i < n; ++i, phase = phase == maskPeriod - 1 ? 0 : phase + 1)
            dark[i + 1] = lines.base(i) ^ (maskwords.rows[t][k][phase] & lines.free(i));
    }
}

} // namespace

void TQREncoder::MaskPlanes(std::int32_t t)
{
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        MaskRowsWide(packed, t);
        return;
    }
#endif
    maskRows(packed, t);
}

std::int32_t TQREncoder::ScoreMaskOnPlanes(std::int32_t t)
{
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        std::int32_t scores[8];
        ScoreMasksWide(packed, scores);
        return scores[t];
    }
#endif
    return portableScorer()(packed, t);
}

void TQREncoder::ScoreMasksOnPlanes(std::int32_t (&scores)[8])
{
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        ScoreMasksWide(packed, scores);
        return;
    }
#endif
    const Scorer score = portableScorer();
    for (std::int32_t t = 0; t < 8; ++t) scores[t] = score(packed, t);
}

void TQREncoder::SelectMaskOnPlanes()
{
    if (FMasktype >= 0) {
        MaskPlanes(FMasktype);
        return;
    }
    std::int32_t scores[8];
    ScoreMasksOnPlanes(scores);
    std::int32_t best = 0;
    for (std::int32_t t = 1; t < 8; ++t)
        if (scores[t] < scores[best]) best = t;
    FMasktypeR = best;
    MaskPlanes(best);
}

} // namespace tessmaru
