// SPDX-License-Identifier: MIT
// The reference form of the module matrix, which the tests hold MakeSymbol's bit
// planes to (no product runs it): function patterns, reserved areas and the zigzag
// placement of the codeword bits, one module at a time.
#include <cstring>

#include "Encoder.h"
#include "Positions.h"

namespace tessmaru {
namespace {

// 6 = dark and reserved, 4 = light and reserved.
constexpr std::uint8_t finderpattern[7][7] = {
    {6, 6, 6, 6, 6, 6, 6}, {6, 4, 4, 4, 4, 4, 6}, {6, 4, 6, 6, 6, 4, 6}, {6, 4, 6, 6, 6, 4, 6},
    {6, 4, 6, 6, 6, 4, 6}, {6, 4, 4, 4, 4, 4, 6}, {6, 6, 6, 6, 6, 6, 6},
};
constexpr std::uint8_t alignpattern[5][5] = {
    {6, 6, 6, 6, 6}, {6, 4, 4, 4, 6}, {6, 4, 6, 4, 6}, {6, 4, 4, 4, 6}, {6, 6, 6, 6, 6},
};

} // namespace

// Must run before PlaceCodewords and the mask steps: it clears the matrix, and the reserved flags
// it sets are what NextModule and ApplyMask skip.
void TQREncoder::PlaceFunctionPatterns()
{
    const TQRVersionInfo& vi = vertable[FVersion];
    const std::int32_t n = vi.modules;
    std::memset(symbol, 0, sizeof symbol);
    symbolExtent = n;
    familyPlan.writtenRows = familyPlan.writtenColumns = 0;

    // The pattern is symmetric, so the mirrored indices still draw it correctly in the other two
    // corners.
    for (std::int32_t i = 0; i < 7; ++i)
        for (std::int32_t j = 0; j < 7; ++j) {
            at(i, j) = finderpattern[i][j];
            at(i, n - 1 - j) = finderpattern[i][j];
            at(n - 1 - i, j) = finderpattern[i][j];
        }
    for (std::int32_t i = 0; i < 8; ++i) {
        at(i, 7) = at(7, i) = at(i, n - 8) = at(n - 8, i) = flagReserved;
        at(n - 1 - i, 7) = at(7, n - 1 - i) = flagReserved;
    }
    for (std::int32_t ia = 0; ia < vi.aligncount; ++ia)
        for (std::int32_t ib = 0; ib < vi.aligncount; ++ib) {
            const std::int32_t a = vi.alignpos[ia], b = vi.alignpos[ib];
            // A centre already reserved lies on a finder pattern. The timing lines must come
            // later: drawn first, they would reserve row and column 6 and suppress the alignment
            // patterns centred there.
            if (IsReserved(a, b)) continue;
            for (std::int32_t k = 0; k < 5; ++k)
                for (std::int32_t l = 0; l < 5; ++l) at(a - 2 + k, b - 2 + l) = alignpattern[k][l];
        }
    for (std::int32_t i = 7; i <= n - 9; ++i) {
        const std::uint8_t v = i % 2 == 0 ? flagReserved | flagDark : flagReserved;
        at(i, 6) = v;
        at(6, i) = v;
    }
    // Only reserved here; PlaceFormatInfo sets the dark bits once the mask is known.
    for (const auto& run : formatpos)
        for (const Pos& p : run) at(wrap(p.row, n), wrap(p.column, n)) |= flagReserved;
    at(wrap(darkpos.row, n), wrap(darkpos.column, n)) |= flagReserved;
    if (verinfo[FVersion] != -1)
        for (const auto& run : versionpos)
            for (const Pos& p : run) at(wrap(p.row, n), wrap(p.column, n)) |= flagReserved;
}

void TQREncoder::InitCursor()
{
    xpos = ypos = Modules() - 1;
    xdir = -1;
    ydir = -1;
}

// Zigzags through column pairs: at n = 21 the cursor goes from row 20, column 20 to column 19,
// then to row 19, column 20. It moves before testing, so the starting module is never checked.
void TQREncoder::NextModule()
{
    const std::int32_t n = Modules();
    do {
        xpos += xdir;
        if (xdir > 0) ypos += ydir;
        xdir = -xdir;
        // Past an edge, step back into the matrix, reverse, and take the right column of the next
        // pair. From column 8 that gives 6, the vertical timing line, so the pair becomes 5 and 4.
        if (ypos < 0 || ypos >= n) {
            ypos -= ydir;
            ydir = -ydir;
            xpos -= 2;
            if (xpos == 6) xpos = 5;
        }
    } while (IsReserved(ypos, xpos));
}

void TQREncoder::PlaceCodewords()
{
    NoteExtent();
    InitCursor();
    const std::int32_t count = vertable[FVersion].cwcount;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t byte = codeword[i];
        for (std::int32_t bit = 7; bit >= 0; --bit) {
            // Kept apart from flagDark so that ApplyMask can derive each trial mask from the
            // unmasked bit.
            if ((byte >> bit) & 1) at(ypos, xpos) |= flagData;
            NextModule();
        }
    }
}

} // namespace tessmaru
