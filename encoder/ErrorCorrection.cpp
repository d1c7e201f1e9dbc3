// SPDX-License-Identifier: MIT
// The error correction of MakeSymbol: the Reed-Solomon remainder of every block
// and the interleaving of the blocks, in the form that suits the level. The forms
// live in correction/; each gives what MakeECWords and InterleaveCodewords give.
#include <cstring>

#include "CorrectionForms.h"
#include "Encoder.h"

namespace tessmaru {

void TQREncoder::CorrectAndInterleave()
{
    const TQRLevelInfo& level = Level();
    const correction::BlockLayout L = correction::LayoutOf(level);
#ifdef TESSMARU_WIDE
    // Rows when there are at least five blocks for every eight error-correction
    // codewords, places below: measured over every version and level, they cross
    // near 8 * blocks = 5 * n (the rows' division costs about n a step for up to 32
    // blocks, the places' about one a data codeword, with less around it); each
    // wins on its side, the rows by up to a third of the places' time, the places
    // by up to two thirds of the rows'.
    if (form == TQRForm::wide && 8 * L.blocks >= 5 * L.n) {
        // Interleave the data first: then every division step of every block is one
        // row of codewords, and the remainders come out interleaved.
        correction::InterleaveWide(L, dataword, codeword);
        correction::DivideRows(L, codeword, codeword + level.dwcount, ecword);
    } else if (form == TQRForm::wide) {
        correction::DivideByPlaces(L, dataword, ecword);
        if (L.blocks == 1) { // the data codewords, then the error-correction codewords
            std::memcpy(codeword, dataword, static_cast<std::size_t>(L.m));
            std::memcpy(codeword + L.m, ecword, static_cast<std::size_t>(L.n));
        } else {
            correction::InterleaveWide(L, dataword, codeword);
            correction::InterleaveWide({L.blocks, L.blocks, L.n, L.n}, ecword, codeword + level.dwcount);
        }
    } else
#endif
    {
        MakeECWordsByTable();
        InterleaveByBlocks();
    }
    // rswork as MakeECWords leaves it: the last block's remainder, then zeros.
    std::memset(rswork, 0, sizeof rswork);
    std::memcpy(rswork, ecword + (L.blocks - 1) * L.n, static_cast<std::size_t>(L.n));
}

} // namespace tessmaru
