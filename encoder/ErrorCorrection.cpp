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
    // Rows when there is at least one block for every three error-correction
    // codewords, places below: measured over every version and level, each wins on
    // its side (by up to a third of MakeSymbol), and they cross at 3 * blocks = n.
    if (form == TQRForm::wide && 3 * L.blocks >= L.n) {
        // Interleave the data first: then every division step of every block is one
        // row of codewords, and the remainders come out interleaved.
        if (L.blocks == 1) std::memcpy(codeword, dataword, static_cast<std::size_t>(L.m));
        else correction::InterleaveDataWide(L, dataword, codeword);
        correction::DivideRows(L, codeword, codeword + level.dwcount, ecword);
    } else if (form == TQRForm::wide) {
        correction::DivideByPlaces(level, dataword, ecword);
        InterleaveByBlocks();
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
