// Masking and the penalty score on bit planes, as MakeSymbol runs them: the same
// score as EvaluateMask after ApplyMask, for every pattern, with each rule counted
// by word-wide logic over 64 lines at once.
//
// With the columns as lines, bit i of line j is module (i, j): the lines j and
// j + 1 side by side compare the modules of every row at once, so the rules along
// rows become plain and, or and popcount over neighbouring lines, and the same
// code over the rows as lines gives the rules along columns.
#include <bit>
#include <cstring>
#include <initializer_list>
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
constexpr auto maskwords = [] {
    struct Tables {
        std::uint64_t rows[8][PackedWords][2 * maskPeriod];
        std::uint64_t columns[8][PackedWords][2 * maskPeriod];
    } m{};
    for (std::int32_t t = 0; t < 8; ++t)
        for (std::int32_t a = 0; a < 2 * maskPeriod; ++a)
            for (std::int32_t b = 0; b < 64 * PackedWords; ++b) {
                const std::uint64_t bit = std::uint64_t{1} << (b % 64);
                if (maskCondition(t, a, b)) m.rows[t][b / 64][a] |= bit;
                if (maskCondition(t, b, a)) m.columns[t][b / 64][a] |= bit;
            }
    return m;
}();

// Bits of word k that stand for modules 0..last.
constexpr std::uint64_t upTo(std::int32_t last, std::int32_t k)
{
    const std::int32_t count = last + 1 - 64 * k;
    return count <= 0 ? 0 : count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// dark[k][i + 1] = function colours, and the data under the mask where free; K is
// the number of words in use. The padding lines dark[k][0] and dark[k][n + 1] get
// the complements of the edge lines.
template <std::int32_t K>
void maskLines(const TQRPlane& data, const TQRPlane& reserved, const TQRPlane& patternDark,
               const std::uint64_t (&mask)[PackedWords][2 * maskPeriod], std::uint64_t (&dark)[PackedWords][PaddedLines],
               std::int32_t n)
{
    for (std::int32_t k = 0; k < K; ++k) {
        const std::uint64_t valid = upTo(n - 1, k);
        for (std::int32_t i = 0, phase = 0; i < n; ++i, phase = phase == maskPeriod - 1 ? 0 : phase + 1)
            dark[k][i + 1] = patternDark[k][i] | ((data[k][i] ^ mask[k][phase]) & ~reserved[k][i] & valid);
        dark[k][0] = ~dark[k][1] & valid;
        dark[k][n + 1] = ~dark[k][n] & valid;
    }
}

// The last rule: 10 points for every full 5 % of distance from half dark, the
// percentage truncated first.
constexpr std::int32_t darkPenalty(std::int32_t dark, std::int32_t n)
{
    const std::int32_t percent = dark * 100 / (n * n);
    return 10 * ((percent > 50 ? percent - 50 : 50 - percent) / 5);
}

// The rules across neighbouring lines for word k of K: runs of five or more and
// finder-like patterns, and with Blocks also the 2 x 2 blocks. For column lines
// these are the rules along the rows. One pass over the lines, the neighbours in
// registers; the padding lines beside the edges spare every edge test.
// Everything is inlined into the scoring, which may be built for another
// instruction set than its callees.
template <std::int32_t K, std::int32_t k, bool Blocks>
struct LineScan {
    const std::uint64_t* a;    // word k of line 0 of a padded plane
    const std::uint64_t* next; // word k + 1 of line 0 (unread for the last word)
    std::int32_t n;
    std::uint64_t valid, validPairs;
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
[[gnu::always_inline]] inline std::int32_t acrossWords(const std::uint64_t (&plane)[PackedWords][PaddedLines],
                                                       std::int32_t n, std::integer_sequence<std::int32_t, k...>)
{
    return (LineScan<K, k, Blocks>{plane[k] + 1, plane[k + 1 < K ? k + 1 : k] + 1, n, upTo(n - 1, k), upTo(n - 2, k)}.run() +
            ...);
}

template <std::int32_t K, bool Blocks>
[[gnu::always_inline]] inline std::int32_t acrossLines(const std::uint64_t (&plane)[PackedWords][PaddedLines],
                                                       std::int32_t n)
{
    return acrossWords<K, Blocks>(plane, n, std::make_integer_sequence<std::int32_t, K>{});
}

template <std::int32_t K>
[[gnu::always_inline]] inline std::int32_t scoreLines(const TQRPackedSymbol& p)
{
    const std::int32_t n = p.side;
    std::int32_t dark = 0;
    for (std::int32_t k = 0; k < K; ++k)
        for (std::int32_t i = 1; i <= n; ++i) dark += std::popcount(p.darkRows[k][i]);
    return acrossLines<K, true>(p.darkColumns, n) + acrossLines<K, false>(p.darkRows, n) + darkPenalty(dark, n);
}

TESSMARU_POPCOUNT_CLONES std::int32_t scorePlanes(const TQRPackedSymbol& p)
{
    switch (p.words) {
    case 1: return scoreLines<1>(p);
    case 2: return scoreLines<2>(p);
    default: return scoreLines<3>(p);
    }
}

#ifdef TESSMARU_WIDE
// The wide form scores the eight patterns at once: lane t of a Lanes value holds a
// line under pattern t. Each rule's count then comes out per pattern with no sums
// across lanes, and the masked lines are made as the scan reaches them, one after
// the other, instead of being stored and read back for each pattern.

// maskLanes.rows[k][phase][t] = maskwords.rows[t][k][phase], columns alike.
// halves[phase][t]: for sides of at most 32 modules, where a line holds a row in
// its low half and the column of the same number in its high half, the pattern's
// row in the one and its column in the other.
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
            m.halves[a][t] = (maskwords.rows[t][0][a] & 0xFFFFFFFFu) | maskwords.columns[t][0][a] << 32;
        }
    return m;
}();

TESSMARU_WIDE inline Lanes patternsAt(const std::uint64_t (&lanes)[8])
{
    Lanes v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

TESSMARU_WIDE inline Lanes popcounts(Lanes v)
{
    return reinterpret_cast<Lanes>(_mm512_popcnt_epi64(reinterpret_cast<__m512i>(v)));
}

// The colours of a line under every pattern: the function colours, and the data
// under the pattern where free. The dark function modules are reserved, so the
// line is base ^ (pattern & free).
TESSMARU_WIDE inline Lanes underPatterns(std::uint64_t base, std::uint64_t free, const std::uint64_t (&patterns)[8])
{
    return base ^ (patternsAt(patterns) & free);
}

// Word k of line i of a plane, under every pattern.
struct PlaneWord {
    const std::uint64_t* data;
    const std::uint64_t* reserved;
    const std::uint64_t* patternDark;
    const std::uint64_t (*patterns)[8];
    std::uint64_t valid;

    TESSMARU_WIDE [[gnu::always_inline]] Lanes operator()(std::int32_t i, std::int32_t phase) const
    {
        const std::uint64_t free = ~reserved[i] & valid;
        return underPatterns(patternDark[i] | (data[i] & free), free, patterns[phase]);
    }
};

// Sides of at most 32 modules: line i holds row i in its low half and column i in
// its high half, so that one scan covers the rules along both. The function planes
// are their own transpose and serve both halves.
struct RowAndColumn {
    const TQRPackedSymbol& p;
    std::uint64_t valid; // of one half

    TESSMARU_WIDE [[gnu::always_inline]] Lanes operator()(std::int32_t i, std::int32_t phase) const
    {
        const std::uint64_t free = ~p.reserved[0][i] & valid, dark = p.patternDark[0][i];
        const std::uint64_t base = (dark | (p.dataRows[0][i] & free)) | (dark | (p.dataColumns[0][i] & free)) << 32;
        return underPatterns(base, free | free << 32, maskLanes.halves[phase]);
    }
};

// Every rule's count, by pattern.
struct LaneCounts {
    Lanes windows{}, starts{}, finders{}, squares{}, dark{};
};

// The rules across neighbouring lines, as LineScan counts them, fed one line after
// the other, from the padding line before the first to the one after the last
// (the complements of the edge lines). Each rule is counted where its last line
// enters; the padding lines make the counts of the rules that reach past an edge
// zero, so that only the finders need the nine lines from the first padding line.
template <bool Blocks>
struct LaneScan {
    std::uint64_t valid, validPairs;
    LaneCounts& counts;
    Lanes r0{}, r1{}, r2{}, r3{}, r4{}, r5{}, r6{}, r7{}; // lines e - 8 .. e - 1 when line e enters
    Lanes s1{}, s2{}, s3{};                               // same(e - 2), same(e - 3), same(e - 4)
    Lanes before{};                                       // window(e - 5)
    Lanes alongBefore{};                                  // along(e - 1)

    // carry: the first module of the line's next word, in bit 63.
    template <bool Finders>
    TESSMARU_WIDE [[gnu::always_inline]] void enter(Lanes line, Lanes carry)
    {
        const Lanes s = ~(r7 ^ line) & valid;  // same(e - 1)
        const Lanes window = s & s1 & s2 & s3; // window(e - 4)
        counts.windows += popcounts(window);
        counts.starts += popcounts(window & ~before);
        before = window;
        s3 = s2;
        s2 = s1;
        s1 = s;
        if constexpr (Finders) // the pattern of lines e - 8 .. e
            counts.finders += popcounts(r1 & r3 & r4 & r5 & r7 & ~(r0 | r2 | r6 | line));
        if constexpr (Blocks) {
            const Lanes along = ~(line ^ (line >> 1 | carry)) & validPairs;
            counts.squares += popcounts(s & alongBefore & along); // the blocks of lines e - 1, e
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
};

// One word of one plane through the scan: lines(i, phase) gives line i under
// every pattern, carries(i, phase) the line of the next word (Carry only). With
// Dark the dark modules are counted too.
template <bool Blocks, bool Carry, bool Dark, class Lines>
TESSMARU_WIDE [[gnu::always_inline]] inline void scanPlaneWord(const Lines& lines, const Lines& carries, std::int32_t n,
                                                               std::uint64_t valid, std::uint64_t validPairs,
                                                               LaneCounts& counts)
{
    LaneScan<Blocks> scan{valid, validPairs, counts};
    const Lanes first = lines(0, 0);
    scan.template enter<false>(~first & valid, Lanes{});
    Lanes line = first;
    std::int32_t i = 0, phase = 0;
    for (; i < n; ++i, phase = phase == maskPeriod - 1 ? 0 : phase + 1) {
        line = lines(i, phase);
        const Lanes carry = Carry ? carries(i, phase) << 63 : Lanes{};
        if constexpr (Dark) counts.dark += popcounts(line);
        if (i < 7) scan.template enter<false>(line, carry);
        else scan.template enter<true>(line, carry);
    }
    scan.template enter<true>(~line & valid, Lanes{});
}

TESSMARU_WIDE void scoreWide(const TQRPackedSymbol& p, std::int32_t (&scores)[8])
{
    const std::int32_t n = p.side;
    LaneCounts c;
    std::int32_t halves = 1;
    if (n <= 32) {
        const RowAndColumn lines{p, upTo(n - 1, 0)};
        scanPlaneWord<true, false, true>(lines, lines, n, upTo(n - 1, 0) * 0x100000001u, upTo(n - 2, 0), c);
        halves = 2; // the dark modules counted in both
    } else {
        // The columns as lines give the rules along the rows, and the blocks.
        for (std::int32_t k = 0; k < p.words; ++k) {
            const PlaneWord lines{p.dataColumns[k], p.reserved[k], p.patternDark[k], maskLanes.columns[k], upTo(n - 1, k)};
            const std::uint64_t valid = upTo(n - 1, k), validPairs = upTo(n - 2, k);
            if (k + 1 < p.words) {
                const PlaneWord next{p.dataColumns[k + 1], p.reserved[k + 1], p.patternDark[k + 1], maskLanes.columns[k + 1],
                                     upTo(n - 1, k + 1)};
                scanPlaneWord<true, true, false>(lines, next, n, valid, validPairs, c);
            } else {
                scanPlaneWord<true, false, false>(lines, lines, n, valid, validPairs, c);
            }
        }
        for (std::int32_t k = 0; k < p.words; ++k) {
            const PlaneWord lines{p.dataRows[k], p.reserved[k], p.patternDark[k], maskLanes.rows[k], upTo(n - 1, k)};
            scanPlaneWord<false, false, true>(lines, lines, n, upTo(n - 1, k), 0, c);
        }
    }
    for (std::int32_t t = 0; t < 8; ++t)
        scores[t] = static_cast<std::int32_t>(c.windows[t] + 2 * c.starts[t] + 40 * c.finders[t] + 3 * c.squares[t]) +
                    darkPenalty(static_cast<std::int32_t>(c.dark[t]) / halves, n);
}

// The masking of one pattern, 8 lines at a time; the lines after the last get
// values nobody reads.
TESSMARU_WIDE inline Lanes linesAt(const std::uint64_t* q, std::int32_t j)
{
    Lanes v;
    std::memcpy(&v, q + j, sizeof v);
    return v;
}

TESSMARU_WIDE void maskLinesWide(const TQRPlane& data, const TQRPlane& reserved, const TQRPlane& patternDark,
                                 const std::uint64_t (&mask)[PackedWords][2 * maskPeriod],
                                 std::uint64_t (&dark)[PackedWords][PaddedLines], std::int32_t n, std::int32_t words)
{
    for (std::int32_t k = 0; k < words; ++k) {
        const std::uint64_t valid = upTo(n - 1, k);
        for (std::int32_t i = 0, phase = 0; i < n; i += 8, phase = (phase + 8) % maskPeriod) {
            const Lanes v = linesAt(patternDark[k], i) |
                            ((linesAt(data[k], i) ^ linesAt(mask[k], phase)) & ~linesAt(reserved[k], i) & valid);
            std::memcpy(dark[k] + 1 + i, &v, sizeof v);
        }
        dark[k][0] = ~dark[k][1] & valid;
        dark[k][n + 1] = ~dark[k][n] & valid;
    }
}

#endif

template <std::int32_t K>
void maskPlanes(TQRPackedSymbol& p, std::int32_t t, bool columns)
{
    maskLines<K>(p.dataRows, p.reserved, p.patternDark, maskwords.rows[t], p.darkRows, p.side);
    // The function planes are their own transpose and serve the columns too.
    if (columns) maskLines<K>(p.dataColumns, p.reserved, p.patternDark, maskwords.columns[t], p.darkColumns, p.side);
}

} // namespace

void TQREncoder::MaskPlanes(std::int32_t t, bool columns)
{
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        TQRPackedSymbol& p = packed;
        maskLinesWide(p.dataRows, p.reserved, p.patternDark, maskwords.rows[t], p.darkRows, p.side, p.words);
        if (columns)
            maskLinesWide(p.dataColumns, p.reserved, p.patternDark, maskwords.columns[t], p.darkColumns, p.side, p.words);
        return;
    }
#endif
    switch (packed.words) {
    case 1: maskPlanes<1>(packed, t, columns); break;
    case 2: maskPlanes<2>(packed, t, columns); break;
    default: maskPlanes<3>(packed, t, columns); break;
    }
}

void TQREncoder::ScoreMasksOnPlanes(std::int32_t (&scores)[8])
{
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        scoreWide(packed, scores);
        return;
    }
#endif
    for (std::int32_t t = 0; t < 8; ++t) scores[t] = ScoreMaskOnPlanes(t);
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
    MaskPlanes(t, true);
    return scorePlanes(packed);
}

void TQREncoder::SelectMaskOnPlanes()
{
    if (FMasktype >= 0) {
        MaskPlanes(FMasktype, false);
        return;
    }
    std::int32_t scores[8];
    ScoreMasksOnPlanes(scores);
    std::int32_t best = 0;
    for (std::int32_t t = 1; t < 8; ++t)
        if (scores[t] < scores[best]) best = t;
    FMasktypeR = best;
    MaskPlanes(best, false);
}

} // namespace tessmaru
