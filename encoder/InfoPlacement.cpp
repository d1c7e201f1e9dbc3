// SPDX-License-Identifier: MIT
// The format and version information of MakeSymbol: where their bits go in
// `symbol` is worked out once per version (PlanInfoOffsets), and each symbol only
// darkens its words' set bits there. The same modules as PlaceFormatInfo.
#include "Encoder.h"
#include "Positions.h"

namespace tessmaru {

void TQREncoder::PlanInfoOffsets()
{
    const std::int32_t n = Modules();
    std::int32_t* o = infoOffsets;
    auto offset = [n](const Pos& q) { return wrap(q.row, n) * MatrixSide + wrap(q.column, n); };
    for (const auto& run : formatpos)
        for (const Pos& q : run) *o++ = offset(q);
    *o++ = offset(darkpos);
    for (const auto& run : versionpos)
        for (const Pos& q : run) *o++ = offset(q);
}

void TQREncoder::PlaceInfoByOffsets()
{
    NoteExtent();
    const std::int32_t f = formatWord(FEclevel, FMasktypeR);
    for (std::int32_t k = 0; k < 15; ++k)
        if (f & (1 << k)) {
            symbol[infoOffsets[k]] |= flagDark;
            symbol[infoOffsets[15 + k]] |= flagDark;
        }
    symbol[infoOffsets[30]] |= flagDark;
    if (const std::int32_t word = verinfo[FVersion]; word != -1)
        for (std::int32_t k = 0; k < 18; ++k)
            if (word & (1 << k)) {
                symbol[infoOffsets[31 + k]] |= flagDark;
                symbol[infoOffsets[49 + k]] |= flagDark;
            }
}

} // namespace tessmaru
