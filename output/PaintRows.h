// SPDX-License-Identifier: MIT
// The bitmap painter's fast lane: the background and the dark modules of one
// symbol written straight into the rows of a 32-bit bitmap, each pixel row once,
// instead of one FillRect per run of dark modules.
//
// It writes exactly the pixels that the canvas would: FillRect(back) with the
// background colour, then, for every horizontal run of dark modules, FillRect of
// the run's rectangle with the symbol colour (the rectangles of the bitmap painter,
// clipped to the bitmap as FillRect clips). Pixels that neither covers keep what
// they held.
#pragma once

#include <cstdint>

#include "Bitmap.h"
#include "Graphics.h"

namespace tessmaru {

// The modules of one symbol and where they go.
struct TModuleLayout {
    const std::uint8_t* symbol; // the encoder's module flags; bit 1 is dark
    std::int32_t stride;        // bytes from one module row to the next
    std::int32_t modules;       // N: modules per side
    std::int32_t pxmag;         // pixels per module, 1..10
    std::int32_t x0, y0;        // pixel of module (0, 0), as the bitmap painter adds it up;
                                // run and row edges are added to it as 32-bit sums that wrap
};

// True for the bitmaps whose rows PaintRows writes: 32 bits a pixel, in the
// byte order B, G, R, X, and one bit a pixel (each colour the palette entry
// FillRect would take for it).
bool RowsPaintable(const TBitmap& bitmap);

// Paints as described above; back is null when no background is filled.
void PaintRows(TBitmap& bitmap, const TRect* back, TColor backColor, const TModuleLayout& layout, TColor symbolColor);

} // namespace tessmaru
