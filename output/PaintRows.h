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
#include "ModuleMatrix.h"

namespace tessmaru {

// True for the bitmaps whose rows PaintRows writes: 32 bits a pixel, in the
// byte order B, G, R, X, and one bit a pixel (each colour the palette entry
// FillRect would take for it).
bool RowsPaintable(const TBitmap& bitmap);

// Paints as described above; back is null when no background is filled.
void PaintRows(TBitmap& bitmap, const TRect* back, TColor backColor, const TModuleLayout& layout, TColor symbolColor);

} // namespace tessmaru
