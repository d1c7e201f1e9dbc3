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
// The same rules 8 lines at a time: a lane stands for line j + lane; lanes beyond
// a rule's last line are masked off.

TESSMARU_WIDE inline Lanes linesAt(const std::uint64_t* q, std::int32_t j)
{
    Lanes v;
    std::memcpy(&v, q + j, sizeof v);
    return v;
}

TESSMARU_WIDE inline Lanes countIn(Lanes sum, __mmask8 lanes, Lanes bits)
{
    return sum + reinterpret_cast<Lanes>(_mm512_maskz_popcnt_epi64(lanes, reinterpret_cast<__m512i>(bits)));
}

TESSMARU_WIDE inline __mmask8 upToLine(Lanes line, std::int32_t last)
{
    return _mm512_cmple_epi64_mask(reinterpret_cast<__m512i>(line), _mm512_set1_epi64(last));
}

TESSMARU_WIDE inline std::int32_t total(Lanes v)
{
    std::uint64_t sum = 0;
    for (int i = 0; i < 8; ++i) sum += v[i];
    return static_cast<std::int32_t>(sum);
}

// The masking 8 lines at a time; the lines after the last get values nobody reads.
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

TESSMARU_WIDE std::int32_t scoreWide(const TQRPackedSymbol& p)
{
    const std::int32_t n = p.side;
    const Lanes lane = {0, 1, 2, 3, 4, 5, 6, 7};
    Lanes windows{}, starts{}, finders{}, squares{}, dark{};
    for (const bool blocks : {true, false}) {
        const auto& plane = blocks ? p.darkColumns : p.darkRows;
        for (std::int32_t k = 0; k < p.words; ++k) {
            const std::uint64_t* a = plane[k] + 1;
            const std::uint64_t* next = k + 1 < p.words ? plane[k + 1] + 1 : nullptr;
            const std::uint64_t valid = upTo(n - 1, k), validPairs = upTo(n - 2, k);
            for (std::int32_t j = 0; j + 1 < n; j += 8) {
                const Lanes lm1 = linesAt(a, j - 1), l0 = linesAt(a, j), l1 = linesAt(a, j + 1), l2 = linesAt(a, j + 2);
                const Lanes l3 = linesAt(a, j + 3), l4 = linesAt(a, j + 4), l5 = linesAt(a, j + 5), l6 = linesAt(a, j + 6);
                const Lanes l7 = linesAt(a, j + 7);
                // same: the modules that equal those of the next line.
                const Lanes sm1 = ~(lm1 ^ l0) & valid, s0 = ~(l0 ^ l1) & valid, s1 = ~(l1 ^ l2) & valid;
                const Lanes s2 = ~(l2 ^ l3) & valid, s3 = ~(l3 ^ l4) & valid;
                const Lanes window = s0 & s1 & s2 & s3, before = sm1 & s0 & s1 & s2;
                const Lanes line = lane + static_cast<std::uint64_t>(j);
                const __mmask8 runs = upToLine(line, n - 5);
                windows = countIn(windows, runs, window);
                starts = countIn(starts, runs, window & ~before);
                finders = countIn(finders, upToLine(line, n - 7), l0 & l2 & l3 & l4 & l6 & ~(lm1 | l1 | l5 | l7));
                if (!blocks) continue;
                // along: the modules that equal the next module of their line, whose
                // word k + 1 carries in.
                const Lanes c0 = next ? linesAt(next, j) : Lanes{}, c1 = next ? linesAt(next, j + 1) : Lanes{};
                const Lanes along0 = ~(l0 ^ (l0 >> 1 | c0 << 63)) & validPairs;
                const Lanes along1 = ~(l1 ^ (l1 >> 1 | c1 << 63)) & validPairs;
                squares = countIn(squares, upToLine(line, n - 2), s0 & along0 & along1);
            }
        }
    }
    for (std::int32_t k = 0; k < p.words; ++k)
        for (std::int32_t i = 0; i < n; i += 8)
            dark =
                countIn(dark, static_cast<__mmask8>(n - i >= 8 ? 0xFF : (1u << (n - i)) - 1), linesAt(p.darkRows[k] + 1, i));
    return total(windows) + 2 * total(starts) + 40 * total(finders) + 3 * total(squares) + darkPenalty(total(dark), n);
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

std::int32_t TQREncoder::ScoreMaskOnPlanes(std::int32_t t)
{
    MaskPlanes(t, true);
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) return scoreWide(packed);
#endif
    return scorePlanes(packed);
}

void TQREncoder::SelectMaskOnPlanes()
{
    if (FMasktype >= 0) {
        MaskPlanes(FMasktype, false);
        return;
    }
    std::int32_t best = 0, bestScore = -1;
    for (std::int32_t t = 0; t < 8; ++t) {
        const std::int32_t s = ScoreMaskOnPlanes(t);
        if (bestScore == -1 || s < bestScore) {
            best = t;
            bestScore = s;
        }
    }
    FMasktypeR = best;
    MaskPlanes(best, false);
}

} // namespace tessmaru
