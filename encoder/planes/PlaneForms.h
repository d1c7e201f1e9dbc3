// SPDX-License-Identifier: MIT
// The steps on bit planes that one file of planes/ makes and another calls, in
// their portable and wide forms (the wide ones need the features of WideForms.h).
#pragma once

#include <cstdint>

#include "PackedSymbol.h"
#include "WideForms.h"

namespace tessmaru::planes {

// to = the transpose of the n x n square of from (PlaneTranspose.cpp); the lines
// at n and beyond are not written.
void TransposePlane(const TQRPlane& from, TQRPlane& to, std::int32_t n, std::int32_t words);

#ifdef TESSMARU_WIDE
TESSMARU_WIDE void TransposePlaneWide(const TQRPlane& from, TQRPlane& to, std::int32_t n, std::int32_t words);

// The wide placement (WidePlacement.cpp): the deposits of p's version, made with
// its function planes for count codewords, and the placement of the codewords by
// them into p.dataColumns.
TESSMARU_WIDE void PlanDeposits(TQRPackedSymbol& p, std::int32_t count);
TESSMARU_WIDE void DepositCodewords(TQRPackedSymbol& p, const std::uint8_t* codewords);

// The wide mask choice (WideMask.cpp): the penalty score of every pattern on p's
// planes, and the chosen pattern's rows into p.darkRows.
TESSMARU_WIDE void ScoreMasksWide(const TQRPackedSymbol& p, std::int32_t (&scores)[8]);
TESSMARU_WIDE void MaskRowsWide(TQRPackedSymbol& p, std::int32_t t);
#endif

} // namespace tessmaru::planes
