// SPDX-License-Identifier: MIT
// TQRCode: the QR Code component. It turns its data bytes into one symbol or a
// series of up to 1024 symbols and paints them on its own picture (a bitmap or a
// metafile), writes them as PBM text, copies the picture to the clipboard and can
// follow the clipboard.
//
// Every property writer that changes what the symbol looks like remakes and
// repaints the whole series (PaintSymbolCode). Writers ignore out-of-range values
// silently and return false (true: the value was taken). Inconsistent series parameters raise Exception("Illegal <name> :
// <v>") out of the writer that painted; Data[] and Offset[] raise ERangeError. Data that does not fit a version is no error:
// SymbolDisped() is false afterwards, and FailReason() tells why.
//
// The smallest version that holds the series comes from FindSmallestVersion, which
// measures the pieces without making a symbol; writing it paints once:
//
//     qr.SetSymbolEnabled(false);
//     qr.SetCode(text);
//     qr.SetVersion(qr.FindSmallestVersion());  // 0, refused, when no version holds it
//     qr.SetSymbolEnabled(true);
//
// Byte strings (Code, the comments) are in the ANSI code page (CodePage.h).
// Single-threaded: everything runs on the thread of the message loop, and event
// handlers that write properties start a nested repaint.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Encoder.h"
#include "Graphics.h"
#include "ImageFile.h" // SavePng and SaveBmp for the pictures it paints
#include "Messages.h"
#include "Metafile.h"
#include "Picture.h"
#include "TextEntry.h"

namespace tessmaru {

class TQRCode;
struct TModuleLayout; // ModuleMatrix.h

enum TLocation : std::uint8_t { locLeft, locCenter, locRight };
enum TNumbering : std::uint8_t { nbrNone, nbrHead, nbrTail, nbrIfVoid };
enum TPictures : std::uint8_t { picBMP, picEMF, picWMF };

// Why a series was not made (TQRCode::FailReason).
enum TQRFault : std::uint8_t {
    faultNone,       // the last paint made its series (or none was asked for since)
    faultBits,       // a symbol's stream needs more bits than its version and level hold
    faultCharacters, // the fixed Emode cannot take a character of the data
    faultLength,     // a piece of the series is longer than any symbol holds (7089 bytes)
};

struct TQRFailReason {
    TQRFault code = faultNone;
    std::int32_t symbol = 0;  // the symbol (1..count) that failed
    std::int32_t count = 0;   // symbols in the series as cut
    std::int32_t version = 0; // the version and level it was measured at
    std::int32_t level = 0;
    std::int32_t needed = 0; // faultBits: the bits its stream needs; faultLength: its bytes
    std::int32_t held = 0;   // faultBits: the bits the version and level hold; faultLength: 7089
    std::int32_t at = -1;    // faultCharacters: the offset in the data of the first byte refused
    std::string message;     // for a person: "symbol 2 of 3 needs 1210 bits, 5-M holds 864"
};

// Watch: the change was started by the clipboard watcher.
using TNotifyWatchEvent = std::function<void(TQRCode& sender, bool watch)>;
using TNotifyEvent = std::function<void(TQRCode& sender)>;

class TQRCode : public TImage, protected TQREncoder {
public:
    // Owner is kept for symmetry with the platform's components; the owner frees
    // the component (here: whoever holds it).
    explicit TQRCode(void* AOwner = nullptr);
    ~TQRCode() override;
    TQRCode(const TQRCode&) = delete;
    TQRCode& operator=(const TQRCode&) = delete;

    // ---- overridable operations
    virtual void PaintSymbolCode();
    virtual void Clear();
    virtual void CopyToClipboard();
    virtual void PasteFromClipboard();
    virtual void RepaintSymbol();

    // ---- data
    const std::string& Code() const { return FCode; }
    void SetCode(const std::string& Value);
    std::int32_t Len() const { return FLen; }
    bool Binary() const { return FBinary; }
    bool BinaryOperation() const { return FBinaryOperation; }
    void SetBinaryOperation(bool Value);
    // Len bytes followed by four zero bytes; null before the first intake.
    const std::uint8_t* Memory() const { return FMemory.empty() ? nullptr : FMemory.data(); }
    std::uint8_t Data(std::int32_t Index) const; // Index 0..Len-1, else ERangeError
    void SetData(std::int32_t Index, std::uint8_t Value);
    std::int32_t Offset(std::int32_t Index) const; // Index 0..Count, else ERangeError
    std::int32_t GetCapacity() const;
    // A missing file is ignored; an unreadable one raises EFileError, changing nothing.
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const; // EFileError on failure
    void LoadFromMemory(const void* Ptr, std::int32_t Count);

    // ---- series
    TQRMode Mode() const { return FMode; }
    bool SetMode(TQRMode Value);
    std::int32_t Count() const { return FCount; }
    bool SetCount(std::int32_t Value);
    std::int32_t Column() const { return FColumn; }
    bool SetColumn(std::int32_t Value);
    std::int32_t Parity() const { return FParity; }
    TNumbering Numbering() const { return FNumbering; }
    bool SetNumbering(TNumbering Value);

    // ---- comments
    const std::string& CommentUp() const { return FCommentUp; }
    void SetCommentUp(const std::string& Value);
    TLocation CommentUpLoc() const { return FCommentUpLoc; }
    void SetCommentUpLoc(TLocation Value);
    const std::string& CommentDown() const { return FCommentDown; }
    void SetCommentDown(const std::string& Value);
    TLocation CommentDownLoc() const { return FCommentDownLoc; }
    void SetCommentDownLoc(TLocation Value);
    // The code page of the comments' bytes: empty (the default) for the ANSI code
    // page, a name as SetAnsiCodePage takes them otherwise ("utf-8"). The data is
    // not affected. A name iconv does not know is refused: false, nothing changes.
    const std::string& CommentCodePage() const { return FCommentCodePage; }
    bool SetCommentCodePage(const std::string& Value);
    const TFont& ComFont() const { return FComFont; }
    // Null, or the component's own font, changes nothing; otherwise copies and paints.
    bool SetComFont(const TFont* Value);

    // ---- geometry, in pixels (computed on every read)
    std::int32_t GetQuietZone() const;
    std::int32_t GetSymbolWidth() const;
    std::int32_t GetSymbolHeight() const;
    std::int32_t GetSymbolWidthS() const;
    std::int32_t GetSymbolHeightS() const;
    std::int32_t GetSymbolWidthA() const;
    std::int32_t GetSymbolHeightA() const;
    std::int32_t SymbolLeft() const { return FSymbolLeft; }
    void SetSymbolLeft(std::int32_t Value);
    std::int32_t SymbolTop() const { return FSymbolTop; }
    void SetSymbolTop(std::int32_t Value);
    std::int32_t SymbolSpaceUp() const { return FSymbolSpaceUp; }
    void SetSymbolSpaceUp(std::int32_t Value);
    std::int32_t SymbolSpaceDown() const { return FSymbolSpaceDown; }
    void SetSymbolSpaceDown(std::int32_t Value);
    std::int32_t SymbolSpaceLeft() const { return FSymbolSpaceLeft; }
    void SetSymbolSpaceLeft(std::int32_t Value);
    std::int32_t SymbolSpaceRight() const { return FSymbolSpaceRight; }
    void SetSymbolSpaceRight(std::int32_t Value);

    // ---- symbol
    std::int32_t Version() const { return FVersion; }
    bool SetVersion(std::int32_t Value); // 1..40; paints also when unchanged
    std::int32_t Emode() const { return FEmode; }
    bool SetEmode(std::int32_t Value); // -1 automatic, 0..3
    std::int32_t EmodeR() const { return FEmodeR; }
    std::int32_t Eclevel() const { return FEclevel; }
    bool SetEclevel(std::int32_t Value); // 0 L, 1 M, 2 Q, 3 H
    std::int32_t Masktype() const { return FMasktype; }
    bool SetMasktype(std::int32_t Value); // -1 automatic, 0..7
    std::int32_t MasktypeR() const { return FMasktypeR; }
    // How automatic mode cuts the data: splitClassic (the default) or splitMinimal,
    // the cut of fewest bits, which fits whatever any cut fits.
    TQRSplit Split() const { return FSplit; }
    bool SetSplit(TQRSplit Value);
    // The ECI designator at the head of every symbol's data, after the structured
    // append header: 0 none (the default), 1..999999. Under one other than 20 (Shift
    // JIS) automatic mode writes no kanji, and a series cuts between the characters
    // of that encoding (UTF-8, 26: never inside a character) instead of the code
    // page's.
    std::int32_t Eci() const { return FEci; }
    bool SetEci(std::int32_t Value);
    // Code and Eci from a text typed in UTF-8, by the code page rule of EncodeText
    // (TextEntry.h) under "auto" at the current Emode and Split: the bytes and the
    // designator readers need to give the text back as typed, with one paint.
    // Returns how the text was written.
    TQRText SetText(std::string_view Utf8);
    // Symbol k (1..Count, else ERangeError; so is a piece longer than 7089 bytes) of
    // the series as cut last, at Version:
    // the segments MakeSymbol writes for it, and the bits its stream needs (headers
    // counted, terminator not; -1 when a fixed Emode cannot hold its characters).
    // It fits exactly when SymbolBits(k) <= SymbolDataBits().
    std::vector<TQRSegment> SymbolSegments(std::int32_t k);
    std::int32_t SymbolBits(std::int32_t k);
    std::int32_t SymbolDataBits() const { return DataBits(); }
    // The finished module of the symbol made last (painted, or by reading PBM).
    bool ModuleDark(std::int32_t row, std::int32_t column) const { return IsDark(row, column); }

    // ---- fitting (Fitting.cpp): measured by the encoder's length measures, which
    // make no symbol; neither paints nor fires an event.
    //
    // The smallest version 1..40 at which every piece of the series fits at Eclevel,
    // Emode, Split and Eci: the version that writing Version 1, 2, ... 40 in a dry run
    // (SymbolDebug) until SymbolDisped would stop at. 0 when none does; FailReason
    // then tells why at version 40. Cuts the series as a paint does (Count and Mode
    // may change; the exception of an inconsistent series comes out); Version stays.
    std::int32_t FindSmallestVersion();
    // The smallest Count in the range of the current Mode (qrSingle 1, qrConnect
    // 2..16, qrPlus 2..1024) whose pieces all fit `version` (1..40); 0 when none
    // does, or for a version out of range. Count, Mode and the cut stay as they were.
    std::int32_t FindSmallestCount(std::int32_t version);
    // Why the last paint did not make its series, or why FindSmallestVersion found
    // no version; code faultNone after a series that was made.
    const TQRFailReason& FailReason() const { return FFailReason; }

    // ---- picture
    std::int32_t Pxmag() const { return FPxmag; }
    bool SetPxmag(std::int32_t Value); // 1..10
    // Beyond the component's own properties: the quiet zone, in modules on each side
    // of every symbol, 0..100 (default 4, the width the standard asks for). The
    // pictures, the geometry and the PBM text all take it.
    std::int32_t Margin() const { return FMargin; }
    bool SetMargin(std::int32_t Value);
    // Likewise beyond them: the pixels per module the pictures, the geometry and the
    // PBM text are made at, 1..100. SetPxmag sets it to its own value; only this
    // writer goes past Pxmag's 10, and Pxmag() stays what SetPxmag was given.
    std::int32_t ModuleScale() const { return FScale; }
    bool SetModuleScale(std::int32_t Value);
    std::int32_t Angle() const { return FAngle; }
    bool SetAngle(std::int32_t Value); // 0, 90, 180, 270
    bool Reverse() const { return FReverse; }
    void SetReverse(bool Value);
    bool Match() const { return FMatch; }
    void SetMatch(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TColor SymbolColor() const { return FSymbolColor; }
    void SetSymbolColor(TColor Value);
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);
    // A bitmap picture of one bit a pixel, its palette BackColor then SymbolColor,
    // instead of 32 bits: for pictures that hold nothing but those two colours (no
    // comment or number drawn; comments would be drawn without their grey edges), a
    // 32nd of the memory and the rows a one-bit file is written from. A Transparent
    // picture stays at 32 bits.
    bool OneBitPicture() const { return FOneBitPicture; }
    void SetOneBitPicture(bool Value);
    TPictures SymbolPicture() const { return FSymbolPicture; }
    bool SetSymbolPicture(TPictures Value);
    bool SymbolEnabled() const { return FSymbolEnabled; }
    void SetSymbolEnabled(bool Value);
    bool SymbolDebug() const { return FSymbolDebug; }
    void SetSymbolDebug(bool Value);
    bool SymbolDisped() const { return FSymbolDisped; }
    bool ClearOption() const { return FClearOption; }
    void SetClearOption(bool Value);

    // ---- PBM text: rebuilt on every read
    const std::vector<std::string>& GetPBM();

    // ---- clipboard watching
    bool ClipWatch() const { return FClipWatch; }
    void SetClipWatch(bool Value);
    const TNotifyEvent& OnClipChange() const { return FOnClipChange; }
    void SetOnClipChange(TNotifyEvent Handler);

    // ---- events; the handlers are stored as they are
    TNotifyWatchEvent OnChangeCode;
    TNotifyWatchEvent OnPaintSymbol;
    TNotifyWatchEvent OnPaintedSymbol;
    TNotifyWatchEvent OnChangedCode;

protected:
    virtual void DoChangeCode();
    virtual void DoPaintSymbol();
    virtual void DoPaintedSymbol();
    virtual void DoChangedCode();
    virtual void DoClipChange();

    // Intake (CodeIntake.cpp)
    std::int32_t ParseCode();
    std::int32_t ComposeCode();
    static std::int32_t CharPosFrom(char c, const std::string& s, std::int32_t from);
    // Series (SeriesSplit.cpp)
    void SplitCode();
    void CheckParameters();
    // Painters (output/)
    void PaintSymbolBitmap();
    void PaintSymbolMetafile();
    TModuleLayout CellLayout() const;    // the current symbol where its cell puts it
    void PaintModules(TCanvas& canvas);  // the dark modules of the current cell
    void PaintComments(TCanvas& canvas); // measured and drawn in the canvas's font
    void RotatePicture(std::int32_t angle);
    void ReversePicture();
    void MakePBM();
    void AddPBMSymbol();
    void CopyWMFToClipboard(TMetafile& metafile);
    // Ends the metafile recording of the series; grow adds the extra pixel of size
    // that a complete series gets.
    void CloseMetafile(bool grow);
    // Clipboard watching (ClipboardWatch.cpp)
    void UpdateClipboardViewer();
    void WndProc(TMessage& Message);
    void ClipChanged();

    // Fields beyond the encoder's (FVersion, FEclevel, FEmode, FEmodeR, FMasktype,
    // FMasktypeR, FMode, FCount, FParity, icount, FSplit, FEci and the work buffers).
    std::string FCode;
    std::vector<std::uint8_t> FMemory;
    std::int32_t FLen = 0;
    bool FBinary = false;
    bool FBinaryOperation = false;
    std::int32_t FColumn = 16;
    TNumbering FNumbering = nbrIfVoid;
    std::string FCommentUp;
    TLocation FCommentUpLoc = locLeft;
    std::string FCommentDown;
    TLocation FCommentDownLoc = locLeft;
    std::int32_t FSymbolLeft = 0, FSymbolTop = 0;
    std::int32_t FSymbolSpaceUp = 0, FSymbolSpaceDown = 0, FSymbolSpaceLeft = 0, FSymbolSpaceRight = 0;
    std::int32_t FPxmag = 1;
    std::int32_t FMargin = 4;
    std::int32_t FScale = 1; // what the painters take; Pxmag's value unless SetModuleScale said more
    std::int32_t FAngle = 0;
    bool FReverse = false;
    std::vector<std::string> FPBM;
    bool FMatch = false;
    TFont FComFont;
    std::string FCommentCodePage;
    bool FTransparent = false;
    bool FOneBitPicture = false;
    TColor FSymbolColor = clBlack;
    TColor FBackColor = clWhite;
    TPictures FSymbolPicture = picBMP;
    bool FSymbolEnabled = true;
    bool FSymbolDebug = false;
    bool FSymbolDisped = false;
    bool FClearOption = false;
    std::unique_ptr<TMetafileCanvas> FMfCanvas;
    HWND FWindowHandle = nullptr;
    HWND FNextWindowHandle = nullptr;
    bool FRegistered = false;
    bool FClipWatch = false;
    bool FWatch = false;
    TNotifyEvent FOnClipChange;
    bool FSkip = false;

    std::int32_t offsets[1025] = {};

private:
    void Paint() { PaintSymbolCode(); }
    // The grid of the series, symbol by symbol (the loop of PaintSymbolCode).
    void PaintSeries();
    void SetMemory(const std::uint8_t* bytes, std::int32_t n);
    // Fitting (Fitting.cpp). The bits of piece k at FVersion, loaded into source:
    // -1 for characters the fixed mode cannot take, -2 for a piece too long.
    std::int32_t PieceBits(std::int32_t k);
    // False when a piece is longer than the digits version holds at FEclevel.
    bool PiecesCanFit(std::int32_t version) const;
    // The most bits of any piece at FVersion, and that piece; or the first negative
    // PieceBits and its piece.
    std::int32_t SeriesBits(std::int32_t& worst);
    // FFailReason for piece k at FVersion, whose measure was bits.
    void NoteShortfall(std::int32_t k, std::int32_t bits);
    void NoteFailedPiece(std::int32_t k); // piece k in source, after a failed encode
    // The first of the n bytes from p that the fixed Emode cannot take (n: none).
    std::int32_t FirstRefused(const std::uint8_t* p, std::int32_t n) const;
    TQRFailReason FFailReason;
    void LoadPiece(std::int32_t k); // symbol k's bytes into source
};

} // namespace tessmaru
