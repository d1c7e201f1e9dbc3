// SPDX-License-Identifier: MIT
// The function patterns and reserved areas of a version as bit planes, made once
// per version with what depends on them (the wide placement's deposits, the
// offsets of the format and version information). The same modules as
// PlaceFunctionPatterns.
#include "Encoder.h"
#include "PlaneBits.h"
#include "PlaneForms.h"
#include "Positions.h"

namespace tessmaru {
namespace {

using namespace planes;

bool testModule(const TQRPlane& plane, std::int32_t line, std::int32_t k) { return (plane[k >> 6][line] >> (k & 63)) & 1; }

// Gives the modules [column, column + width) of a row, width 1..64, the function
// colours of the low width bits of dark, as PlaceFunctionPatterns assigns them.
void assignSpan(TQRPackedSymbol& p, std::int32_t row, std::int32_t column, std::int32_t width, std::uint64_t dark)
{
    for (std::int32_t k = column >> 6; k <= (column + width - 1) >> 6; ++k) {
        const std::int32_t shift = column - 64 * k; // negative in the second word
        const std::uint64_t area = shift >= 0 ? spanMask(0, width) << shift : spanMask(0, width) >> -shift;
        const std::uint64_t bits = shift >= 0 ? dark << shift : dark >> -shift;
        p.reserved[k][row] |= area;
        p.patternDark[k][row] = (p.patternDark[k][row] & ~area) | (bits & area);
    }
}

void reserveModule(TQRPackedSymbol& p, std::int32_t row, std::int32_t column)
{
    p.reserved[column >> 6][row] |= bit(column & 63);
}

// Dark modules of the finder pattern rows and the alignment pattern rows.
constexpr std::uint64_t finderRows[7] = {0x7F, 0x41, 0x5D, 0x5D, 0x5D, 0x41, 0x7F};
constexpr std::uint64_t alignRows[5] = {0x1F, 0x11, 0x15, 0x11, 0x1F};

} // namespace

void TQREncoder::PlaceFunctionPlanes()
{
    // They and what is made from them depend on the version alone.
    if (planesVersion == FVersion) return;
    planesVersion = FVersion;
    const TQRVersionInfo& vi = vertable[FVersion];
    const std::int32_t n = vi.modules;
    TQRPackedSymbol& p = packed;
    p.side = n;
    p.words = (n + 63) / 64;
    clearLines(p.reserved, n, p.words);
    clearLines(p.patternDark, n, p.words);

    // The same assignments in the same order as PlaceFunctionPatterns, so that
    // overlaps end the same way.
    for (std::int32_t i = 0; i < 7; ++i) {
        assignSpan(p, i, 0, 7, finderRows[i]);
        assignSpan(p, i, n - 7, 7, finderRows[i]);
        assignSpan(p, n - 1 - i, 0, 7, finderRows[i]);
    }
    assignSpan(p, 7, 0, 8, 0);
    assignSpan(p, 7, n - 8, 8, 0);
    assignSpan(p, n - 8, 0, 8, 0);
    for (std::int32_t i = 0; i < 8; ++i) {
        assignSpan(p, i, 7, 1, 0);
        assignSpan(p, i, n - 8, 1, 0);
        assignSpan(p, n - 1 - i, 7, 1, 0);
    }
    for (std::int32_t ia = 0; ia < vi.aligncount; ++ia)
        for (std::int32_t ib = 0; ib < vi.aligncount; ++ib) {
            const std::int32_t a = vi.alignpos[ia], b = vi.alignpos[ib];
            if (testModule(p.reserved, a, b)) continue;
            for (std::int32_t k = 0; k < 5; ++k) assignSpan(p, a - 2 + k, b - 2, 5, alignRows[k]);
        }
    for (std::int32_t i = 7; i <= n - 9; ++i) assignSpan(p, i, 6, 1, i % 2 == 0);
    for (std::int32_t i = 7; i <= n - 9; i += 50) { // row 6 in spans of 50, even columns dark
        const std::int32_t width = n - 8 - i < 50 ? n - 8 - i : 50;
        assignSpan(p, 6, i, width, 0x5555555555555555u >> 1);
    }
    for (const auto& run : formatpos)
        for (const Pos& q : run) reserveModule(p, wrap(q.row, n), wrap(q.column, n));
    reserveModule(p, wrap(darkpos.row, n), wrap(darkpos.column, n));
    if (verinfo[FVersion] != -1)
        for (const auto& run : versionpos)
            for (const Pos& q : run) reserveModule(p, wrap(q.row, n), wrap(q.column, n));
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) PlanDeposits(p, vi.cwcount); // the wide placement's plan
#endif
    PlanInfoOffsets();
}

} // namespace tessmaru
