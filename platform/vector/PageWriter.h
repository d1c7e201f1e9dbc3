// SPDX-License-Identifier: MIT
// The metafile written as a page for print: Encapsulated PostScript (EPS, level 2)
// and PDF (1.4). As in the SVG, each run of fills is one path of rectangles; texts
// are their glyphs' outlines (TTextEngine::Outline), so that any viewer shows them
// without the fonts. The page is the drawing's size: a pixel a point, or at dpi
// pixels an inch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Metafile.h"
#include "MetafilePlan.h"

namespace tessmaru {

struct TPageStyle {
    std::int32_t width = 0, height = 0; // the drawing, in pixels
    std::int32_t dpi = 0;               // pixels an inch; 0: 72, a pixel a point
    bool cmyk = false;                  // DeviceCMYK colours, black as K alone; else DeviceRGB
    // The background left out: the first fill of the drawing, when it covers the
    // whole page, and the boxes behind the texts.
    bool transparent = false;
    // Alpha (0 clear .. 255 opaque) of the fills and texts of the colour dark and
    // of every other colour; PDF alone draws it (an ExtGState), EPS is opaque.
    TColor dark = clBlack;
    std::uint8_t darkAlpha = 255, lightAlpha = 255;
};

// The metafile's paint steps (MetafilePlan.h) in one run each, without the
// background when the style is transparent: the first fill, and every later fill
// of its colour (the boxes behind the texts).
std::vector<TPaintStep> PageSteps(const TMetafile& metafile, const TPageStyle& style);

// The page's size in points, as the file states it.
double PagePoints(std::int32_t pixels, std::int32_t dpi);

std::string EpsText(const TMetafile& metafile, const TPageStyle& style);
std::vector<std::uint8_t> PdfBytes(const TMetafile& metafile, const TPageStyle& style);

} // namespace tessmaru
