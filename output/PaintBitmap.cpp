// SPDX-License-Identifier: MIT
// Painting one symbol of a series, with its comment lines, on the bitmap. The
// module and comment drawing is shared with the metafile painter.
#include <algorithm>

#include "Bitmap.h"
#include "Int32Math.h"
#include "PaintRows.h"
#include "QRCode.h"

namespace tessmaru {

void TQRCode::PaintModules(TCanvas& canvas)
{
    // One rectangle per horizontal run of dark modules.
    canvas.Brush.Color = FSymbolColor;
    canvas.Brush.Style = bsSolid;
    const std::int32_t n = Modules(), p = FPxmag;
    const std::int32_t x0 = Add32(Add32(FSymbolLeft, FSymbolSpaceLeft), 4 * p);
    const std::int32_t y0 = Add32(Add32(FSymbolTop, FSymbolSpaceUp), 4 * p);
    for (std::int32_t r = 0; r < n; ++r) {
        const std::int32_t top = Add32(y0, r * p), bottom = Add32(top, p);
        for (std::int32_t c = 0; c < n;) {
            if (!IsDark(r, c)) {
                ++c;
                continue;
            }
            const std::int32_t s = c;
            while (c < n && IsDark(r, c)) ++c;
            canvas.FillRect({Add32(x0, s * p), top, Add32(x0, c * p), bottom});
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
        const std::int32_t room = Sub32(GetSymbolWidthS(), w);
        const std::int32_t o = loc == locCenter ? room / 2 : loc == locRight ? room : 0;
        return o < 0 ? 0 : o;
    };
    if (!FCommentUp.empty()) {
        const std::int32_t y = std::min(FSymbolTop, Sub32(Add32(FSymbolTop, FSymbolSpaceUp), hUp));
        canvas.TextOut(Add32(FSymbolLeft, offset(FCommentUpLoc, wUp)), y, FCommentUp);
    }
    if (!FCommentDown.empty()) {
        const std::int32_t y = std::max(Add32(Add32(FSymbolTop, FSymbolSpaceUp), GetSymbolHeight()),
                                        Sub32(Add32(FSymbolTop, GetSymbolHeightS()), hDown));
        canvas.TextOut(Add32(FSymbolLeft, offset(FCommentDownLoc, wDown)), y, FCommentDown);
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
        // The bitmap first: a size that it refuses leaves the control as it was, so
        // that the next series does not start from a size no bitmap can have.
        bitmap.SetSize(Add32(GetSymbolWidthA(), FSymbolLeft), Add32(GetSymbolHeightA(), FSymbolTop));
        SetWidth(bitmap.Width());
        SetHeight(bitmap.Height());
    }
    TCanvas& canvas = bitmap.Canvas();
    const bool background = !FTransparent && icount == 1;
    const std::int32_t right = Add32(FSymbolLeft, GetSymbolWidthA()), bottom = Add32(FSymbolTop, GetSymbolHeightA());
    const TRect back = FMatch ? TRect{0, 0, right, bottom} : TRect{FSymbolLeft, FSymbolTop, right, bottom};
    if (RowsPaintable(bitmap)) {
        // The same pixels as the fill and PaintModules below, each row written once.
        const std::int32_t p = FPxmag;
        const TModuleLayout layout{symbol, MatrixSide, Modules(), p, Add32(Add32(FSymbolLeft, FSymbolSpaceLeft), 4 * p),
                                   Add32(Add32(FSymbolTop, FSymbolSpaceUp), 4 * p)};
        PaintRows(bitmap, background ? &back : nullptr, FBackColor, layout, FSymbolColor);
        canvas.Brush = {FSymbolColor, bsSolid};
    } else {
        if (background) {
            canvas.Brush = {FBackColor, bsSolid};
            canvas.FillRect(back);
        }
        PaintModules(canvas);
    }
    PaintComments(canvas);
    FSymbolDisped = true;
}

} // namespace tessmaru
