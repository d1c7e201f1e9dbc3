// Masking and the penalty score on bit planes, as MakeSymbol runs them: the same
// score as EvaluateMask after ApplyMask, for every pattern, with each rule counted
// by word-wide logic over 64 lines at once.
//
// With the columns as lines, bit i of line j is module (i, j): the lines j and
// j + 1 side by side compare the modules of every row at once, so the rules along
// rows become plain and, or and popcount over neighbouring lines, and the same
// code over the rows as lines gives the rules along columns.
#include <bit>
#include <utility>

#include "Encoder.h"
#include "MaskPatterns.h"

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

// masklines.rows[t][i % 12]: the modules of row i that pattern t inverts where they
// hold data; masklines.columns[t][j % 12]: those of column j.
constexpr auto masklines = [] {
    struct Tables {
        TQRLine rows[8][maskPeriod];
        TQRLine columns[8][maskPeriod];
    } m{};
    for (std::int32_t t = 0; t < 8; ++t)
        for (std::int32_t a = 0; a < maskPeriod; ++a)
            for (std::int32_t b = 0; b < 64 * PackedWords; ++b) {
                const std::uint64_t bit = std::uint64_t{1} << (b % 64);
                if (maskCondition(t, a, b)) m.rows[t][a].w[b / 64] |= bit;
                if (maskCondition(t, b, a)) m.columns[t][a].w[b / 64] |= bit;
            }
    return m;
}();

// Bits of word k that stand for modules 0..last.
constexpr std::uint64_t upTo(std::int32_t last, std::int32_t k)
{
    const std::int32_t count = last + 1 - 64 * k;
    return count <= 0 ? 0 : count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// dark[i] = function colours, and the data under the mask line where free; K is
// the number of words in use. dark points at line 0 of a padded array: dark[-1]
// and dark[n] get the complements of the edge lines.
template <std::int32_t K>
void maskLines(const TQRLine* data, const TQRLine* reserved, const TQRLine* patternDark, const TQRLine (&mask)[maskPeriod],
               TQRLine* dark, std::int32_t n)
{
    // Unrolled over the words (a loop over them would go through memory), and by
    // phase of the mask, whose line then stays in registers.
    TQRLine valid{};
#pragma GCC unroll 3
    for (std::int32_t k = 0; k < K; ++k) valid.w[k] = upTo(n - 1, k);
    for (std::int32_t phase = 0; phase < maskPeriod && phase < n; ++phase) {
        const TQRLine m = mask[phase];
        for (std::int32_t i = phase; i < n; i += maskPeriod)
#pragma GCC unroll 3
            for (std::int32_t k = 0; k < K; ++k)
                dark[i].w[k] = patternDark[i].w[k] | ((data[i].w[k] ^ m.w[k]) & ~reserved[i].w[k] & valid.w[k]);
    }
#pragma GCC unroll 3
    for (std::int32_t k = 0; k < K; ++k) {
        dark[-1].w[k] = ~dark[0].w[k] & valid.w[k];
        dark[n].w[k] = ~dark[n - 1].w[k] & valid.w[k];
    }
}

// The rules across neighbouring lines for word k of K: runs of five or more and
// finder-like patterns, and with Blocks also the 2 x 2 blocks. For column lines
// these are the rules along the rows. One pass over the lines, the neighbours in
// registers; the padding lines beside the edges spare every edge test.
// Everything is inlined into the scoring, which may be built for another
// instruction set than its callees.
template <std::int32_t K, std::int32_t k, bool Blocks>
struct LineScan {
    const TQRLine* a; // line 0 of a padded array
    std::int32_t n;
    std::uint64_t valid, validPairs;
    std::int32_t windows = 0, starts = 0, finders = 0, squares = 0;
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, before = 0, left = 0;

    [[gnu::always_inline]] std::uint64_t line(std::int32_t j) const { return a[j].w[k]; }
    // The modules of line j that equal their neighbour in line j + 1 (none for
    // j = -1 and j = n - 1, where the neighbour is padding).
    [[gnu::always_inline]] std::uint64_t same(std::int32_t j) const { return ~(line(j) ^ line(j + 1)) & valid; }
    // The modules of line j that equal the next module of the same line.
    [[gnu::always_inline]] std::uint64_t along(std::int32_t j) const
    {
        const std::uint64_t next = line(j) >> 1 | (k + 1 < K ? a[j].w[k + 1] << 63 : 0);
        return ~(line(j) ^ next) & validPairs;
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
[[gnu::always_inline]] inline std::int32_t acrossWords(const TQRLine* a, std::int32_t n, std::integer_sequence<std::int32_t, k...>)
{
    return (LineScan<K, k, Blocks>{a, n, upTo(n - 1, k), upTo(n - 2, k)}.run() + ...);
}

template <std::int32_t K, bool Blocks>
[[gnu::always_inline]] inline std::int32_t acrossLines(const TQRLine* a, std::int32_t n)
{
    return acrossWords<K, Blocks>(a, n, std::make_integer_sequence<std::int32_t, K>{});
}

template <std::int32_t K>
[[gnu::always_inline]] inline std::int32_t scoreLines(const TQRPackedSymbol& p)
{
    const std::int32_t n = p.side;
    std::int32_t dark = 0;
    for (std::int32_t i = 1; i <= n; ++i)
#pragma GCC unroll 3
        for (std::int32_t k = 0; k < K; ++k) dark += std::popcount(p.darkRows[i].w[k]);
    const std::int32_t score = acrossLines<K, true>(p.darkColumns + 1, n) + acrossLines<K, false>(p.darkRows + 1, n);
    const std::int32_t percent = dark * 100 / (n * n);
    return score + 10 * ((percent > 50 ? percent - 50 : 50 - percent) / 5);
}

TESSMARU_POPCOUNT_CLONES std::int32_t scorePlanes(const TQRPackedSymbol& p)
{
    switch (p.words) {
    case 1: return scoreLines<1>(p);
    case 2: return scoreLines<2>(p);
    default: return scoreLines<3>(p);
    }
}

template <std::int32_t K>
void maskPlanes(TQRPackedSymbol& p, std::int32_t t, bool columns)
{
    maskLines<K>(p.dataRows, p.reserved, p.patternDark, masklines.rows[t], p.darkRows + 1, p.side);
    // The function planes are their own transpose and serve the columns too.
    if (columns) maskLines<K>(p.dataColumns, p.reserved, p.patternDark, masklines.columns[t], p.darkColumns + 1, p.side);
}

} // namespace

void TQREncoder::MaskPlanes(std::int32_t t, bool columns)
{
    switch (packed.words) {
    case 1: maskPlanes<1>(packed, t, columns); break;
    case 2: maskPlanes<2>(packed, t, columns); break;
    default: maskPlanes<3>(packed, t, columns); break;
    }
}

std::int32_t TQREncoder::ScoreMaskOnPlanes(std::int32_t t)
{
    MaskPlanes(t, true);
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
