// SPDX-License-Identifier: MIT
// The series driver: cut, check, and make and paint every symbol of the series in
// its cell of the grid, with numbering, the turn and the mirror.
#include <cstring>
#include <string>

#include "Bitmap.h"
#include "Errors.h"
#include "Int32Math.h"
#include "QRCode.h"

namespace tessmaru {
namespace {

// The comment of symbol k under a numbering.
std::string numbered(TNumbering numbering, const std::string& comment, std::int32_t k)
{
    const std::string s = std::to_string(k);
    switch (numbering) {
    case nbrHead: return comment.empty() ? s : s + " " + comment;
    case nbrTail: return comment.empty() ? s : comment + " " + s;
    case nbrIfVoid: return comment.empty() ? s : comment;
    default: return comment;
    }
}

} // namespace

void TQRCode::PaintSeries()
{
    TFont savedFont;
    if (FSymbolPicture == picBMP) {
        TCanvas& canvas = Picture.Bitmap().Canvas();
        savedFont = canvas.Font;
        canvas.Font.Assign(FComFont);
        canvas.Font.CodePage = FCommentCodePage;
    }
    const std::int32_t L1 = FSymbolLeft, T1 = FSymbolTop;
    const std::string U0 = FCommentUp, D0 = FCommentDown;
    for (std::int32_t k = 1; k <= FCount; ++k) {
        // Set for every symbol: a handler's nested repaint (OnPaintSymbol) leaves
        // icount at the end of its own series.
        icount = k;
        FSymbolDisped = false;
        FSymbolLeft = Add32(L1, Mul32((k - 1) % FColumn, GetSymbolWidthS()));
        FSymbolTop = Add32(T1, Mul32((k - 1) / FColumn, GetSymbolHeightS()));
        if (FCount > 1 && FNumbering != nbrNone) {
            FCommentUp = numbered(FNumbering, U0, k);
            FCommentDown = numbered(FNumbering, D0, k);
        }
        srclen = offsets[k] - offsets[k - 1];
        // A handler that wrote Count or the data with painting off leaves the cut of
        // other data: a piece outside the data ends the series as one too long does.
        if (srclen < 0 || srclen > MaxSource || offsets[k] > FLen) {
            NoteShortfall(k, -2);
            break;
        }
        if (srclen > 0) std::memcpy(source, FMemory.data() + offsets[k - 1], static_cast<std::size_t>(srclen));
        if (FSymbolPicture == picBMP) PaintSymbolBitmap();
        else PaintSymbolMetafile();
        if (!FSymbolDisped) {
            NoteFailedPiece(k);
            break;
        }
        icount = k + 1;
    }
    // A metafile series that ended on a piece too long for a symbol still closes
    // its recording, so the picture shows the symbols drawn so far.
    if (FMfCanvas) CloseMetafile(false);
    if (FSymbolPicture == picBMP) Picture.Bitmap().Canvas().Font.Assign(savedFont);
}

void TQRCode::PaintSymbolCode()
{
    if (!FSymbolEnabled) return;
    FSymbolDisped = false;
    FFailReason = {};
    SplitCode();
    CheckParameters();
    icount = 1;
    DoPaintSymbol();

    // A recording left open by a series that an exception ended is closed before
    // its picture is replaced.
    FMfCanvas.reset();

    TBitmap& bitmap = Picture.Bitmap();
    if (FOneBitPicture && !FTransparent) {
        bitmap.SetPixelFormat(pf1bit);
        bitmap.SetPalette({FBackColor, FSymbolColor});
    } else {
        bitmap.SetPixelFormat(pf32bit);
    }
    if (bitmap.Empty()) {
        // Under Match the painter sizes the picture at the first symbol, so a control
        // that a metafile series left at a size no bitmap can have does not stop it.
        try {
            bitmap.SetSize(Width(), Height());
        } catch (const Exception&) {
            if (!FMatch) throw;
        }
    }

    const std::int32_t L0 = FSymbolLeft, T0 = FSymbolTop;
    if (!FMatch) {
        // Into the frame of the unturned picture, then turn the picture back.
        const std::int32_t W = Width(), H = Height();
        switch (FAngle) {
        case 90:
            FSymbolLeft = T0;
            FSymbolTop = Sub32(Sub32(W, L0), GetSymbolHeightA());
            break;
        case 180:
            FSymbolLeft = Sub32(Sub32(W, L0), GetSymbolWidthA());
            FSymbolTop = Sub32(Sub32(H, T0), GetSymbolHeightA());
            break;
        case 270:
            FSymbolLeft = Sub32(Sub32(H, T0), GetSymbolWidthA());
            FSymbolTop = L0;
            break;
        default: break;
        }
        RotatePicture(360 - FAngle);
    }

    {
        // The caller's corner, comments and control settings come back at the end of
        // the series, also when a painter throws.
        struct Restore {
            TQRCode& q;
            const std::int32_t left, top;
            const std::string up, down;
            const bool autoSize, stretch;
            ~Restore()
            {
                q.FCommentDown = down;
                q.FCommentUp = up;
                q.FSymbolTop = top;
                q.FSymbolLeft = left;
                q.Stretch = stretch;
                q.AutoSize = autoSize;
            }
        } restore{*this, L0, T0, FCommentUp, FCommentDown, AutoSize, Stretch};
        AutoSize = Stretch = false;
        PaintSeries();
    }
    if (!FMatch || FSymbolDisped) RotatePicture(FAngle);
    DoPaintedSymbol();
    if (!FSymbolDisped && FClearOption && !FSymbolDebug) Clear();
}

} // namespace tessmaru
