// SPDX-License-Identifier: MIT
// The component's life cycle, its property writers and its notifications.
#include "QRCode.h"

#include "Bitmap.h"
#include "CodePage.h"
#include "Errors.h"
#include "Metafile.h"

namespace tessmaru {

TQRCode::TQRCode(void* /*AOwner*/)
{
    // The encoder base has filled vertable and set the encoder fields; the rest
    // starts at the initializers of the declaration.
    FWindowHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    // Needs the window handle from the line above, since the setter may register it. ClipWatch is
    // still off here, so the handler is only stored.
    SetOnClipChange([](TQRCode& self) { self.ClipChanged(); });
}

// Watching ends first, because leaving the viewer chain needs a window handle that is still valid.
TQRCode::~TQRCode()
{
    SetClipWatch(false);
    DeallocateHWnd(FWindowHandle);
}

// ---- notifications

void TQRCode::DoChangeCode()
{
    // Silent while the symbol is disabled, as is DoChangedCode; the two paint notifications do not
    // look at that flag.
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
    // The handler runs before FCode changes and so still sees the old code; DoChangedCode below
    // runs after the repaint and sees the new one.
    DoChangeCode();
    FCode = Value;
    // ParseCode must run before the paint, as it fills the data bytes and may switch
    // FBinaryOperation off.
    FLen = ParseCode();
    Paint();
    DoChangedCode();
}

// Reads the existing FCode again under the new setting, so the data bytes can change though the
// text does not. Turning it on does not hold if the text has a malformed escape: ParseCode
// switches it off again.
void TQRCode::SetBinaryOperation(bool Value)
{
    FBinaryOperation = Value;
    FLen = ParseCode();
    Paint();
}

// Moves the count into the range of the new mode before painting: a count of 40 becomes 16 under
// qrConnect, and a count of 1 becomes 2 under qrConnect or qrPlus. An unknown mode returns before
// anything changes.
bool TQRCode::SetMode(TQRMode Value)
{
    switch (Value) {
    case qrSingle: FCount = 1; break;
    case qrConnect: FCount = FCount < 2 ? 2 : FCount > 16 ? 16 : FCount; break;
    case qrPlus: FCount = FCount < 2 ? 2 : FCount > 1024 ? 1024 : FCount; break;
    default: return false;
    }
    FMode = Value;
    Paint();
    return true;
}

// Checks only the overall limit of 1024, which the offsets array is sized for; the narrower range
// of the current mode is not tested here.
bool TQRCode::SetCount(std::int32_t Value)
{
    if (Value < 1 || Value > 1024) return false;
    FCount = Value;
    Paint();
    return true;
}

bool TQRCode::SetColumn(std::int32_t Value)
{
    if (Value < 1 || Value > 1024) return false;
    FColumn = Value;
    Paint();
    return true;
}

bool TQRCode::SetNumbering(TNumbering Value)
{
    if (Value > nbrIfVoid) return false;
    FNumbering = Value;
    // A single symbol is not repainted for this; the value is kept for a later series.
    if (FCount > 1) Paint();
    return true;
}

void TQRCode::SetCommentUp(const std::string& Value)
{
    FCommentUp = Value;
    Paint();
}

// The location is stored even without a comment, but a repaint is worth its cost only when there
// is text to move.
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

bool TQRCode::SetCommentCodePage(const std::string& Value)
{
    try {
        // Converting an empty string is a trial of the name alone: an unknown one throws before
        // the field is touched. An empty name selects the ANSI code page and needs no trial.
        if (!Value.empty()) FromCodePage(Value, "");
    } catch (const Exception&) {
        return false;
    }
    FCommentCodePage = Value;
    // Only comments and numbers are affected, so without either the picture stays as it is.
    if (!FCommentUp.empty() || !FCommentDown.empty() || FNumbering != nbrNone) Paint();
    return true;
}

bool TQRCode::SetComFont(const TFont* Value)
{
    if (Value == nullptr || Value == &FComFont) return false;
    FComFont.Assign(*Value);
    Paint();
    return true;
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

bool TQRCode::SetVersion(std::int32_t Value)
{
    if (Value < 1 || Value > 40) return false;
    FVersion = Value;
    Paint();
    return true;
}

bool TQRCode::SetEmode(std::int32_t Value)
{
    if (Value < -1 || Value > 3) return false;
    // Both fields take the request, so an earlier value of FEmodeR does not linger in GetCapacity.
    FEmode = FEmodeR = Value;
    Paint();
    return true;
}

bool TQRCode::SetEclevel(std::int32_t Value)
{
    if (Value < 0 || Value > 3) return false;
    FEclevel = Value;
    Paint();
    return true;
}

bool TQRCode::SetMasktype(std::int32_t Value)
{
    if (Value < -1 || Value > 7) return false;
    FMasktype = FMasktypeR = Value;
    Paint();
    return true;
}

bool TQRCode::SetSplit(TQRSplit Value)
{
    if (Value != splitClassic && Value != splitMinimal) return false;
    FSplit = Value;
    Paint();
    return true;
}

bool TQRCode::SetEci(std::int32_t Value)
{
    if (Value < 0 || Value > MaxEci) return false;
    FEci = Value;
    Paint();
    return true;
}

// The text is encoded before any field changes, so an exception from EncodeText leaves Code and
// Eci as they were. FEci is written directly because SetEci would paint the old bytes under the
// new designator.
TQRText TQRCode::SetText(std::string_view Utf8)
{
    TQRText text = EncodeText(Utf8, "auto", FEmode, FSplit);
    FEci = text.eci; // painted with the code, below
    SetCode(text.bytes);
    return text;
}

bool TQRCode::SetPxmag(std::int32_t Value)
{
    if (Value < 1 || Value > 10) return false;
    // Overwrites an earlier module scale too: SetModuleScale(25) followed by SetPxmag(3) leaves
    // both values at 3.
    FPxmag = FScale = Value;
    Paint();
    return true;
}

bool TQRCode::SetModuleScale(std::int32_t Value)
{
    if (Value < 1 || Value > 100) return false;
    FScale = Value;
    Paint();
    return true;
}

bool TQRCode::SetMargin(std::int32_t Value)
{
    if (Value < 0 || Value > 100) return false;
    FMargin = Value;
    Paint();
    return true;
}

bool TQRCode::SetAngle(std::int32_t Value)
{
    if (Value != 0 && Value != 90 && Value != 180 && Value != 270) return false;
    FAngle = Value;
    Paint();
    return true;
}

void TQRCode::SetReverse(bool Value)
{
    FReverse = Value;
    Paint();
}

// Match and Transparent exclude each other, so turning one on turns the other off. Metafile
// pictures need Match, so losing it puts the format back to picBMP.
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

// Without Match the format is forced to picBMP and nothing is painted; the result is true only if
// picBMP was what the caller asked for.
bool TQRCode::SetSymbolPicture(TPictures Value)
{
    if (!FMatch) {
        FSymbolPicture = picBMP;
        return Value == picBMP;
    }
    FSymbolPicture = Value;
    Paint();
    return true;
}

// Turning it on paints once, which brings in the properties written while it was off. Turning it
// off leaves the present picture standing.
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
    // Turning the option on clears a picture left over from before if no symbol is displayed now;
    // a displayed symbol stays.
    if (!FSymbolDisped) Clear();
}

// The flag and the picture are reset together so that SymbolDisped does not report a symbol that
// is gone. Code and the data bytes are kept, so RepaintSymbol can start from them again.
void TQRCode::Clear()
{
    FSymbolDisped = false;
    Picture.Clear();
}

void TQRCode::RepaintSymbol() { Paint(); }

} // namespace tessmaru
