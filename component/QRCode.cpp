// SPDX-License-Identifier: MIT
// The component's life cycle, its property writers and its notifications.
#include "QRCode.h"

#include "Bitmap.h"
#include "Metafile.h"

namespace tessmaru {

TQRCode::TQRCode(void* /*AOwner*/)
{
    // The encoder base has filled vertable and set the encoder fields; the rest
    // starts at the initializers of the declaration.
    FWindowHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    SetOnClipChange([](TQRCode& self) { self.ClipChanged(); });
}

TQRCode::~TQRCode()
{
    SetClipWatch(false);
    DeallocateHWnd(FWindowHandle);
}

// ---- notifications

void TQRCode::DoChangeCode()
{
    if (OnChangeCode && FSymbolEnabled) OnChangeCode(*this, FWatch);
}

void TQRCode::DoPaintSymbol()
{
    if (OnPaintSymbol) OnPaintSymbol(*this, FWatch);
}

void TQRCode::DoPaintedSymbol()
{
    if (OnPaintedSymbol) OnPaintedSymbol(*this, FWatch);
}

void TQRCode::DoChangedCode()
{
    if (OnChangedCode && FSymbolEnabled) OnChangedCode(*this, FWatch);
}

void TQRCode::DoClipChange()
{
    if (FOnClipChange) FOnClipChange(*this);
}

// ---- writers

void TQRCode::SetCode(const std::string& Value)
{
    DoChangeCode();
    FCode = Value;
    FLen = ParseCode();
    Paint();
    DoChangedCode();
}

void TQRCode::SetBinaryOperation(bool Value)
{
    FBinaryOperation = Value;
    FLen = ParseCode();
    Paint();
}

void TQRCode::SetMode(TQRMode Value)
{
    switch (Value) {
    case qrSingle: FCount = 1; break;
    case qrConnect: FCount = FCount < 2 ? 2 : FCount > 16 ? 16 : FCount; break;
    case qrPlus: FCount = FCount < 2 ? 2 : FCount > 1024 ? 1024 : FCount; break;
    default: return;
    }
    FMode = Value;
    Paint();
}

void TQRCode::SetCount(std::int32_t Value)
{
    if (Value < 1 || Value > 1024) return;
    FCount = Value;
    Paint();
}

void TQRCode::SetColumn(std::int32_t Value)
{
    if (Value < 1 || Value > 1024) return;
    FColumn = Value;
    Paint();
}

void TQRCode::SetNumbering(TNumbering Value)
{
    if (Value > nbrIfVoid) return;
    FNumbering = Value;
    if (FCount > 1) Paint();
}

void TQRCode::SetCommentUp(const std::string& Value)
{
    FCommentUp = Value;
    Paint();
}

void TQRCode::SetCommentUpLoc(TLocation Value)
{
    FCommentUpLoc = Value;
    if (!FCommentUp.empty()) Paint();
}

void TQRCode::SetCommentDown(const std::string& Value)
{
    FCommentDown = Value;
    Paint();
}

void TQRCode::SetCommentDownLoc(TLocation Value)
{
    FCommentDownLoc = Value;
    if (!FCommentDown.empty()) Paint();
}

void TQRCode::SetComFont(const TFont* Value)
{
    if (Value == nullptr || Value == &FComFont) return;
    FComFont.Assign(*Value);
    Paint();
}

void TQRCode::SetSymbolLeft(std::int32_t Value)
{
    FSymbolLeft = Value;
    Paint();
}
void TQRCode::SetSymbolTop(std::int32_t Value)
{
    FSymbolTop = Value;
    Paint();
}
void TQRCode::SetSymbolSpaceUp(std::int32_t Value)
{
    FSymbolSpaceUp = Value;
    Paint();
}
void TQRCode::SetSymbolSpaceDown(std::int32_t Value)
{
    FSymbolSpaceDown = Value;
    Paint();
}
void TQRCode::SetSymbolSpaceLeft(std::int32_t Value)
{
    FSymbolSpaceLeft = Value;
    Paint();
}
void TQRCode::SetSymbolSpaceRight(std::int32_t Value)
{
    FSymbolSpaceRight = Value;
    Paint();
}

void TQRCode::SetVersion(std::int32_t Value)
{
    if (Value < 1 || Value > 40) return;
    FVersion = Value;
    Paint();
}

void TQRCode::SetEmode(std::int32_t Value)
{
    if (Value < -1 || Value > 3) return;
    FEmode = FEmodeR = Value;
    Paint();
}

void TQRCode::SetEclevel(std::int32_t Value)
{
    if (Value < 0 || Value > 3) return;
    FEclevel = Value;
    Paint();
}

void TQRCode::SetMasktype(std::int32_t Value)
{
    if (Value < -1 || Value > 7) return;
    FMasktype = FMasktypeR = Value;
    Paint();
}

void TQRCode::SetSplit(TQRSplit Value)
{
    if (Value != splitClassic && Value != splitMinimal) return;
    FSplit = Value;
    Paint();
}

void TQRCode::SetEci(std::int32_t Value)
{
    if (Value < 0 || Value > MaxEci) return;
    FEci = Value;
    Paint();
}

void TQRCode::SetPxmag(std::int32_t Value)
{
    if (Value < 1 || Value > 10) return;
    FPxmag = FScale = Value;
    Paint();
}

void TQRCode::SetModuleScale(std::int32_t Value)
{
    if (Value < 1 || Value > 100) return;
    FScale = Value;
    Paint();
}

void TQRCode::SetMargin(std::int32_t Value)
{
    if (Value < 0 || Value > 100) return;
    FMargin = Value;
    Paint();
}

void TQRCode::SetAngle(std::int32_t Value)
{
    if (Value != 0 && Value != 90 && Value != 180 && Value != 270) return;
    FAngle = Value;
    Paint();
}

void TQRCode::SetReverse(bool Value)
{
    FReverse = Value;
    Paint();
}

void TQRCode::SetMatch(bool Value)
{
    FMatch = Value;
    if (Value && FTransparent) FTransparent = false;
    if (!Value) FSymbolPicture = picBMP;
    Paint();
}

void TQRCode::SetOneBitPicture(bool Value)
{
    FOneBitPicture = Value;
    Paint();
}

void TQRCode::SetTransparent(bool Value)
{
    FTransparent = Value;
    if (Value) {
        FMatch = false;
        FSymbolPicture = picBMP;
    }
    Paint();
}

void TQRCode::SetSymbolColor(TColor Value)
{
    FSymbolColor = Value;
    Paint();
}
void TQRCode::SetBackColor(TColor Value)
{
    FBackColor = Value;
    Paint();
}

void TQRCode::SetSymbolPicture(TPictures Value)
{
    if (!FMatch) {
        FSymbolPicture = picBMP;
        return;
    }
    FSymbolPicture = Value;
    Paint();
}

void TQRCode::SetSymbolEnabled(bool Value)
{
    if (Value == FSymbolEnabled) return;
    FSymbolEnabled = Value;
    if (Value) Paint();
}

void TQRCode::SetSymbolDebug(bool Value) { FSymbolDebug = Value; }

void TQRCode::SetClearOption(bool Value)
{
    if (!Value) {
        FClearOption = false;
        return;
    }
    if (FClearOption) return;
    FClearOption = true;
    if (!FSymbolDisped) Clear();
}

void TQRCode::Clear()
{
    FSymbolDisped = false;
    Picture.Clear();
}

void TQRCode::RepaintSymbol() { Paint(); }

} // namespace tessmaru
