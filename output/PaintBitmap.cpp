// SPDX-License-Identifier: MIT
// Painting one symbol of a series, with its comment lines, on the bitmap. The
// module and comment drawing is shared with the metafile painter.
#include <algorithm>

#include "Bitmap.h"
#include "Int32Math.h"
#include "PaintRows.h"
#include "QRCode.h"

namespace tessmaru {

TModuleLayout TQRCode::CellLayout() const
{
    return {{symbol, MatrixSide, Modules(), Modules()},
            FScale,
            Add32(Add32(FSymbolLeft, FSymbolSpaceLeft), GetQuietZone()),
            Add32(Add32(FSymbolTop, FSymbolSpaceUp), GetQuietZone())};
}

void TQRCode::PaintModules(TCanvas& canvas)
{
    canvas.Brush.Color = FSymbolColor;
    canvas.Brush.Style = bsSolid;
    PaintModuleRuns(canvas, CellLayout());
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
        PaintRows(bitmap, background ? &back : nullptr, FBackColor, CellLayout(), FSymbolColor);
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
