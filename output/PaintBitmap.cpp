// Painting one symbol of a series, with its comment lines, on the bitmap. The
// module and comment drawing is shared with the metafile painter.
#include <algorithm>

#include "Bitmap.h"
#include "QRCode.h"

namespace tessmaru {

void TQRCode::PaintModules(TCanvas& canvas)
{
    // One rectangle per horizontal run of dark modules.
    canvas.Brush.Color = FSymbolColor;
    canvas.Brush.Style = bsSolid;
    const std::int32_t n = Modules(), p = FPxmag;
    const std::int32_t x0 = FSymbolLeft + FSymbolSpaceLeft + 4 * p;
    const std::int32_t y0 = FSymbolTop + FSymbolSpaceUp + 4 * p;
    for (std::int32_t r = 0; r < n; ++r) {
        const std::int32_t top = y0 + r * p, bottom = top + p;
        for (std::int32_t c = 0; c < n;) {
            if (!IsDark(r, c)) {
                ++c;
                continue;
            }
            const std::int32_t s = c;
            while (c < n && IsDark(r, c)) ++c;
            canvas.FillRect({x0 + s * p, top, x0 + c * p, bottom});
        }
    }
}

void TQRCode::PaintComments(TCanvas& canvas)
{
    canvas.Brush.Color = FBackColor;
    canvas.Brush.Style = bsSolid;
    const std::int32_t wUp = FCommentUp.empty() ? 0 : canvas.TextWidth(FCommentUp);
    const std::int32_t hUp = FCommentUp.empty() ? 0 : canvas.TextHeight(FCommentUp);
    const std::int32_t wDown = FCommentDown.empty() ? 0 : canvas.TextWidth(FCommentDown);
    const std::int32_t hDown = FCommentDown.empty() ? 0 : canvas.TextHeight(FCommentDown);
    // Centred or right-aligned over the whole cell, spaces included; never left of it.
    auto offset = [this](TLocation loc, std::int32_t w) {
        const std::int32_t o = loc == locCenter ? (GetSymbolWidthS() - w) / 2 : loc == locRight ? GetSymbolWidthS() - w : 0;
        return o < 0 ? 0 : o;
    };
    if (!FCommentUp.empty()) {
        const std::int32_t y = std::min(FSymbolTop, FSymbolTop + FSymbolSpaceUp - hUp);
        canvas.TextOut(FSymbolLeft + offset(FCommentUpLoc, wUp), y, FCommentUp);
    }
    if (!FCommentDown.empty()) {
        const std::int32_t y = std::max(FSymbolTop + FSymbolSpaceUp + GetSymbolHeight(), FSymbolTop + GetSymbolHeightS() - hDown);
        canvas.TextOut(FSymbolLeft + offset(FCommentDownLoc, wDown), y, FCommentDown);
    }
}

void TQRCode::PaintSymbolBitmap()
{
    if (MakeSymbol() == -1) return;
    if (FSymbolDebug) {
        FSymbolDisped = true;
        return;
    }
    TBitmap& bitmap = Picture.Bitmap();
    if (FMatch && icount == 1) {
        SetWidth(GetSymbolWidthA() + FSymbolLeft);
        SetHeight(GetSymbolHeightA() + FSymbolTop);
        bitmap.SetSize(Width(), Height());
    }
    TCanvas& canvas = bitmap.Canvas();
    if (!FTransparent && icount == 1) {
        canvas.Brush.Color = FBackColor;
        canvas.Brush.Style = bsSolid;
        if (FMatch) canvas.FillRect({0, 0, GetSymbolWidthA() + FSymbolLeft, GetSymbolHeightA() + FSymbolTop});
        else canvas.FillRect({FSymbolLeft, FSymbolTop, FSymbolLeft + GetSymbolWidthA(), FSymbolTop + GetSymbolHeightA()});
    }
    PaintModules(canvas);
    PaintComments(canvas);
    FSymbolDisped = true;
}

} // namespace tessmaru
