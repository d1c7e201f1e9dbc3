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
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Encoder.h"
#include "MaskPatterns.h"
#include "WideForms.h"

// The scoring is popcount-bound: on x86-64, whose baseline lacks the instruction,
// it is also built for processors that have it (and and-not) and chosen when the
// program loads.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TESSMARU_POPCOUNT_CLONES __attribute__((target_clones("arch=x86-64-v3", "popcnt", "default")))
#endif
#endif
#ifndef TESSMARU_POPCOUNT_CLONES
#define TESSMARU_POPCOUNT_CLONES
#endif

namespace tessmaru {
namespace {

// maskwords.rows[t][k][i % 12]: word k of the modules of row i that pattern t
// inverts where they hold data; maskwords.columns[t][k][j % 12]: those of column
// j. Each period is there twice, so that 8 lines from any phase lie in a row.
// maskwords.halves[t][i % 12], for sides of at most 32 modules: row i in the low
// half, column i in the high half (see RowAndColumn).
constexpr auto maskwords = [] {
    struct Tables {
        std::uint64_t rows[8][PackedWords][2 * maskPeriod];
        std::uint64_t columns[8][PackedWords][2 * maskPeriod];
        std::uint64_t halves[8][maskPeriod];
    } m{};
    for (std::int32_t t = 0; t < 8; ++t) {
        for (std::int32_t a = 0; a < 2 * maskPeriod; ++a)
            for (std::int32_t b = 0; b < 64 * PackedWords; ++b) {
                const std::uint64_t bit = std::uint64_t{1} << (b % 64);
                if (maskCondition(t, a, b)) m.rows[t][b / 64][a] |= bit;
                if (maskCondition(t, b, a)) m.columns[t][b / 64][a] |= bit;
            }
        for (std::int32_t a = 0; a < maskPeriod; ++a)
            m.halves[t][a] = (m.rows[t][0][a] & 0xFFFFFFFFu) | m.columns[t][0][a] << 32;
    }
    return m;
}();

// Bits of word k that stand for modules 0..last.
constexpr std::uint64_t upTo(std::int32_t last, std::int32_t k)
{
    const std::int32_t count = last + 1 - 64 * k;
    return count <= 0 ? 0 : count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The last rule: 10 points for every full 5 % of distance from half dark, the
// percentage truncated first.
constexpr std::int32_t darkPenalty(std::int32_t dark, std::int32_t n)
{
    const std::int32_t percent = dark * 100 / (n * n);
    return 10 * ((percent > 50 ? percent - 50 : 50 - percent) / 5);
}

// ---- the lines the scans read

// A line under a pattern is base ^ (pattern & free): base the function colours
// and the unmasked data, free the data modules. (The dark function modules are
// reserved, so the pattern never reaches them.)

// Word k of the lines of one plane.
struct PlaneWord {
    const std::uint64_t* data;
    const std::uint64_t* reserved;
    const std::uint64_t* patternDark;
    std::uint64_t valid; // the modules of the word

    [[gnu::always_inline]] std::uint64_t free(std::int32_t i) const { return ~reserved[i] & valid; }
    [[gnu::always_inline]] std::uint64_t base(std::int32_t i) const { return patternDark[i] | (data[i] & free(i)); }
};

// Sides of at most 32 modules: line i holds row i in its low half and column i in
// its high half, so that one scan covers the rules along both, in half the steps
// of two scans. The function planes are their own transpose and serve both halves.
struct RowAndColumn {
    const TQRPackedSymbol& p;
    std::uint64_t valid; // the modules of one half

    [[gnu::always_inline]] std::uint64_t free(std::int32_t i) const
    {
        const std::uint64_t f = ~p.reserved[0][i] & valid;
        return f | f << 32;
    }
    [[gnu::always_inline]] std::uint64_t base(std::int32_t i) const
    {
        const std::uint64_t f = ~p.reserved[0][i] & valid, dark = p.patternDark[0][i];
        return (dark | (p.dataRows[0][i] & f)) | (dark | (p.dataColumns[0][i] & f)) << 32;
    }
};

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

TESSMARU_POPCOUNT_CLONES std::int32_t scorePlanes(const TQRPackedSymbol& p, std::int32_t t)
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

#ifdef TESSMARU_WIDE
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

TESSMARU_WIDE void scoreWide(const TQRPackedSymbol& p, std::int32_t (&scores)[8])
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

// The chosen pattern's rows 8 at a time; the lines after the last get values
// nobody reads.
TESSMARU_WIDE inline Lanes linesAt(const std::uint64_t* q, std::int32_t j)
{
    Lanes v;
    std::memcpy(&v, q + j, sizeof v);
    return v;
}

TESSMARU_WIDE void maskRowsWide(TQRPackedSymbol& p, std::int32_t t)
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

#endif

} // namespace

void TQREncoder::MaskPlanes(std::int32_t t)
{
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        maskRowsWide(packed, t);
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
        scoreWide(packed, scores);
        return scores[t];
    }
#endif
    return scorePlanes(packed, t);
}

void TQREncoder::ScoreMasksOnPlanes(std::int32_t (&scores)[8])
{
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        scoreWide(packed, scores);
        return;
    }
#endif
    for (std::int32_t t = 0; t < 8; ++t) scores[t] = scorePlanes(packed, t);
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
