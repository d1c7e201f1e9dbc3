// SPDX-License-Identifier: MIT
#include "Device.h"

#include "Text.h"

namespace tessmaru {
namespace {

// Hands out one static device context for every window, and measures text with a context's own
// function or, when the context is null or has none, with the screen's text engine.
TDeviceContext& screen()
{
    static TDeviceContext dc;
    return dc;
}

TTextExtent screenMeasure(const TFont& font, std::string_view utf8)
{
    return TTextEngine::Screen().Measure(font, utf8);
}

} // namespace

HDC GetDC(HWND)
{
    return &screen();
}

int ReleaseDC(HWND, HDC dc)
{
    return dc == &screen() ? 1 : 0;
}

TTextExtent MeasureText(HDC dc, const TFont& font, std::string_view utf8)
{
    if (dc && dc->MeasureText) return dc->MeasureText(font, utf8);
    return screenMeasure(font, utf8);
}

} // namespace tessmaru
