// SPDX-License-Identifier: MIT
// The forms of the error correction beside the portable one (TQREncoder's
// MakeECWordsByTable and InterleaveByBlocks), for CorrectAndInterleave to choose
// from. The wide ones need the processor features of WideForms.h.
#pragma once

#include <cstdint>

#include "VersionTable.h"
#include "WideForms.h"

namespace tessmaru::correction {

// Where the blocks of a level lie: `blocks` of them, the first `shortBlocks` with m
// data codewords, the others with m + 1, and n error-correction codewords each.
struct BlockLayout {
    std::int32_t blocks, shortBlocks, m, n;
    std::int32_t start(std::int32_t b) const { return b * m + (b > shortBlocks ? b - shortBlocks : 0); }
};

// The layout of a level's blocks.
inline BlockLayout LayoutOf(const TQRLevelInfo& level)
{
    const std::int32_t shortBlocks = level.groups[0].blocks;
    return {shortBlocks + (level.groupcount == 2 ? level.groups[1].blocks : 0), shortBlocks, level.groups[0].dwcount,
            level.groups[0].cwcount - level.groups[0].dwcount};
}

#ifdef TESSMARU_WIDE
// The codewords of the blocks of L, block by block from data, in the final order
// to out (RowInterleave.cpp).
TESSMARU_WIDE void InterleaveWide(const BlockLayout& L, const std::uint8_t* data, std::uint8_t* out);

// The divisions of all blocks side by side from the interleaved data rows
// (RowDivision.cpp): the remainders interleaved to ec and block by block to
// blockwise.
TESSMARU_WIDE void DivideRows(const BlockLayout& L, const std::uint8_t* rows, std::uint8_t* ec, std::uint8_t* blockwise);

// Each block's remainder as the sum of its codewords' shares (PlaceDivision.cpp),
// block by block to ecword.
TESSMARU_WIDE void DivideByPlaces(const BlockLayout& L, const std::uint8_t* dataword, std::uint8_t* ecword);
#endif

} // namespace tessmaru::correction
