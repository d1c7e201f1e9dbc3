// SPDX-License-Identifier: MIT
// A module matrix and where its modules go, as every painter reads them: the
// component's symbols, and any width x height matrix a caller brings (rectangular
// symbols included), at any scale and quiet zone.
#pragma once

#include <cstdint>

#include "Graphics.h"

namespace tessmaru {

// The widest matrix the painters take (the row painter keeps a row's dark flags in
// three 64-bit words); the tallest is not bounded.
constexpr std::int32_t maxMatrixWidth = 192;
// Pixels per module the painters take; the component's Pxmag stops at 10.
constexpr std::int32_t maxModuleScale = 100;
// Modules of quiet zone on each side.
constexpr std::int32_t maxMargin = 100;

// width x height modules, row by row; a module's byte has bit 1 set when it is
// dark (the encoder's flagDark), every other bit is ignored.
struct TModuleMatrix {
    const std::uint8_t* modules;
    std::int32_t stride;        // bytes from one module row to the next
    std::int32_t width, height; // width 1..maxMatrixWidth, height 1 or more
    bool Dark(std::int32_t row, std::int32_t column) const { return modules[row * stride + column] >> 1 & 1; }
};

// The matrix at scale pixels a module (1..maxModuleScale), module (0, 0) at
// pixel (x0, y0); run and row edges are added to it as 32-bit sums that wrap, as
// the component adds its positions up.
struct TModuleLayout {
    TModuleMatrix matrix;
    std::int32_t scale;
    std::int32_t x0, y0;
};

// One FillRect per horizontal run of dark modules, in the canvas's brush: what the
// bitmap's fast lane (PaintRows.h) writes, and what a metafile records.
void PaintModuleRuns(TCanvas& canvas, const TModuleLayout& layout);

} // namespace tessmaru
