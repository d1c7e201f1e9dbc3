// SPDX-License-Identifier: MIT
// The reference form of the masks, which the tests hold MakeSymbol's bit planes to
// (no product runs it): each data mask, the penalty score that chooses one, and the
// format and version information, module by module.
#include "Encoder.h"
#include "MaskPatterns.h"
#include "Positions.h"

namespace tessmaru {

void TQREncoder::ApplyMask(std::int32_t t)
{
    NoteExtent();
    const std::int32_t n = Modules();
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j) {
            std::uint8_t& m = at(i, j);
            if (m & flagReserved) continue;
            const bool dark = (m & flagData) != maskCondition(t, i, j);
            m = static_cast<std::uint8_t>(dark ? m | flagDark : m & ~flagDark);
        }
}

std::int32_t TQREncoder::EvaluateMask() const
{
    const std::int32_t n = Modules();
    std::int32_t score = 0;
    std::int32_t dark = 0;

    // Runs of five or more, in rows (transposed = false) and columns.
    for (const bool transposed : {false, true})
        for (std::int32_t a = 0; a < n; ++a) {
            std::int32_t run = 0;
            bool colour = false;
            for (std::int32_t b = 0; b < n; ++b) {
                const bool d = transposed ? IsDark(b, a) : IsDark(a, b);
                if (b > 0 && d == colour) {
                    ++run;
                } else {
                    if (run >= 5) score += run - 2;
                    colour = d;
                    run = 1;
                }
            }
            if (run >= 5) score += run - 2;
        }

    // 2 x 2 blocks of one colour.
    for (std::int32_t i = 0; i + 1 < n; ++i)
        for (std::int32_t j = 0; j + 1 < n; ++j) {
            const bool d = IsDark(i, j);
            if (IsDark(i, j + 1) == d && IsDark(i + 1, j) == d && IsDark(i + 1, j + 1) == d) score += 3;
        }

    // 1:1:3:1:1 at one module per unit, light module or edge on both sides.
    constexpr bool finder[7] = {true, false, true, true, true, false, true};
    for (const bool transposed : {false, true})
        for (std::int32_t a = 0; a < n; ++a)
            for (std::int32_t b = 0; b + 7 <= n; ++b) {
                auto darkAt = [&](std::int32_t k) { return transposed ? IsDark(b + k, a) : IsDark(a, b + k); };
                bool match = (b == 0 || !darkAt(-1)) && (b + 7 == n || !darkAt(7));
                for (std::int32_t k = 0; match && k < 7; ++k) match = darkAt(k) == finder[k];
                if (match) score += 40;
            }

    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j) dark += IsDark(i, j);
    const std::int32_t p = dark * 100 / (n * n);
    return score + 10 * ((p > 50 ? p - 50 : 50 - p) / 5);
}

void TQREncoder::SelectMask()
{
    if (FMasktype >= 0) {
        ApplyMask(FMasktype);
        return;
    }
    std::int32_t best = 0, bestScore = -1;
    for (std::int32_t t = 0; t < 8; ++t) {
        ApplyMask(t);
        const std::int32_t s = EvaluateMask();
        if (bestScore == -1 || s < bestScore) {
            best = t;
            bestScore = s;
        }
    }
    FMasktypeR = best;
    ApplyMask(best);
}

void TQREncoder::PlaceFormatInfo()
{
    NoteExtent();
    const std::int32_t n = Modules();
    const std::int32_t f = formatWord(FEclevel, FMasktypeR);
    for (const auto& run : formatpos)
        for (std::int32_t k = 0; k < 15; ++k)
            if (f & (1 << k)) at(wrap(run[k].row, n), wrap(run[k].column, n)) |= flagDark;
    at(wrap(darkpos.row, n), wrap(darkpos.column, n)) |= flagDark;
    if (const std::int32_t word = verinfo[FVersion]; word != -1)
        for (const auto& run : versionpos)
            for (std::int32_t k = 0; k < 18; ++k)
                if (word & (1 << k)) at(wrap(run[k].row, n), wrap(run[k].column, n)) |= flagDark;
}

} // namespace tessmaru
