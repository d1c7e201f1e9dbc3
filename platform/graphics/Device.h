// SPDX-License-Identifier: MIT
// The reference device of a recording: the screen, which fixes the resolution
// (96 dots per inch) and measures text.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "Graphics.h"
#include "WinTypes.h"

namespace tessmaru {

// The box of a text in a font, in pixels: the advance width, the cell height
// (ascent plus descent) and the distance from the top of the cell down to the
// baseline.
struct TTextExtent {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Ascent = 0;
    bool operator==(const TTextExtent&) const = default;
};

// Measures UTF-8 text in a font.
using TTextMeasure = std::function<TTextExtent(const TFont& font, std::string_view utf8)>;

// A device context. The screen's size is chosen so that its size in millimetres
// is exact at 96 dots per inch (508 x 381 mm), which keeps the reference device
// of an enhanced metafile free of rounding.
struct TDeviceContext {
    std::int32_t Width = 1920;
    std::int32_t Height = 1440;
    std::int32_t PixelsPerInch = 96;
    // Empty: the screen's text engine measures.
    TTextMeasure MeasureText;
};

// The screen's device context, for any window (null: the screen itself, as the
// component asks). Never null, the same for every call, and valid for the whole
// process: a recording may keep using it after ReleaseDC, which only keeps the
// calls paired as the system wants them.
HDC GetDC(HWND window);
// Returns 1 for a device context that GetDC gave, 0 for any other.
int ReleaseDC(HWND window, HDC dc);

// Measures with dc's own function, or with the screen's text engine when dc is
// null or has none.
TTextExtent MeasureText(HDC dc, const TFont& font, std::string_view utf8);

} // namespace tessmaru
