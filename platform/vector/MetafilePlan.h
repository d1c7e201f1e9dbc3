// SPDX-License-Identifier: MIT
// The drawing of a metafile as the writers paint it. Consecutive fills of one
// colour (a text's box included) become one run of rectangles, which a writer puts
// into one path; texts are then drawn transparently over their filled box. Runs
// keep the painting order, so a later fill still covers an earlier one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "Metafile.h"

namespace tessmaru {

struct TFillRun {
    TColor Color = clBlack;
    std::vector<TRect> Rects;
};

// Points into the metafile's records; texts without characters are left out.
using TPaintStep = std::variant<TFillRun, const TTextRecord*>;

// Runs hold at most maxRun rectangles, so that no record grows beyond what
// readers take.
std::vector<TPaintStep> PaintSteps(const TMetafile& metafile, std::size_t maxRun);

// The Windows character set that the bytes of the font's code page (the ANSI one
// when it names none) are written in, for a font whose Charset is the default one
// (1); other charsets are kept.
std::uint8_t CharsetForCodePage(std::uint8_t fontCharset, const std::string& fontCodePage = {});

// The rectangle's corners in the 16-bit coordinates of WMF and the short EMF
// records.
bool Fits16(const TRect& r);

} // namespace tessmaru
