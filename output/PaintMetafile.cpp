// SPDX-License-Identifier: MIT
// Recording the series as a metafile, and copying the picture to the clipboard.
#include "Bitmap.h"
#include "Clipboard.h"
#include "Device.h"
#include "Int32Math.h"
#include "Metafile.h"
#include "QRCode.h"
#include "WinMetafile.h"

namespace tessmaru {

// Records a series into one metafile over several calls, one per symbol, and copies the picture to
// the clipboard. The first symbol sizes the picture, opens the recording canvas and fills the
// background; later ones draw on that same canvas, so they must come after it, and the last one
// closes it. A later symbol that cannot be made closes the recording early. Copying hands over the
// bitmap or metafile, or first converts the metafile to the older Windows format.
void TQRCode::CloseMetafile(bool grow)
{
    if (!FMfCanvas) return;
    FMfCanvas.reset(); // the recording becomes the picture's drawing
    if (!grow) return;
    TMetafile& metafile = Picture.Metafile();
    metafile.SetWidth(Add32(metafile.Width(), 1));
    metafile.SetHeight(Add32(metafile.Height(), 1));
}

void TQRCode::PaintSymbolMetafile()
{
    if (MakeSymbol() == -1) {
        if (icount > 1 && !FSymbolDebug) CloseMetafile(false);
        return;
    }
    if (FSymbolDebug) {
        FSymbolDisped = true;
        return;
    }
    if (icount == 1) {
        SetWidth(Add32(GetSymbolWidthA(), FSymbolLeft));
        SetHeight(Add32(GetSymbolHeightA(), FSymbolTop));
        TMetafile& metafile = Picture.Metafile();
        metafile.SetWidth(Width());
        metafile.SetHeight(Height());
        HDC screen = GetDC(nullptr);
        FMfCanvas = std::make_unique<TMetafileCanvas>(metafile, screen);
        ReleaseDC(nullptr, screen);
        FMfCanvas->Brush = {FBackColor, bsSolid};
        FMfCanvas->FillRect({0, 0, Width(), Height()});
    }
    PaintModules(*FMfCanvas);
    FMfCanvas->Brush = {FBackColor, bsSolid};
    FMfCanvas->Font.Assign(FComFont);
    FMfCanvas->Font.CodePage = FCommentCodePage;
    PaintComments(*FMfCanvas);
    // A series of one opens and closes its recording in this same call.
    if (icount == FCount) CloseMetafile(true);
    FSymbolDisped = true;
}

void TQRCode::CopyToClipboard()
{
    TClipboard& clipboard = Clipboard();
    // With no symbol displayed, whatever graphic the picture holds is copied; without one the
    // clipboard is left alone.
    if (!FSymbolDisped) {
        if (Picture.Graphic()) clipboard.Assign(*Picture.Graphic());
        return;
    }
    switch (FSymbolPicture) {
    case picBMP: clipboard.Assign(Picture.Bitmap()); break;
    case picEMF: clipboard.Assign(Picture.Metafile()); break;
    default: CopyWMFToClipboard(Picture.Metafile()); break;
    }
}

void TQRCode::CopyWMFToClipboard(TMetafile& metafile)
{
    // The screen's device context goes back in every case.
    struct ScreenDC {
        HDC dc = GetDC(nullptr);
        ~ScreenDC() { ReleaseDC(nullptr, dc); }
    } screen;
    // Without a buffer the call only reports the size needed; the second call fills the bits.
    const UINT size = GetWinMetaFileBits(metafile.Handle(), 0, nullptr, MM_ANISOTROPIC, screen.dc);
    if (size == 0) return;
    std::vector<std::uint8_t> bits(size);
    GetWinMetaFileBits(metafile.Handle(), size, bits.data(), MM_ANISOTROPIC, screen.dc);
    HMETAFILE handle = SetMetaFileBitsEx(size, bits.data());
    if (handle == nullptr) return;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
    if (block == nullptr) {
        DeleteMetaFile(handle);
        return;
    }
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(block));
    *pict = {MM_ANISOTROPIC, metafile.MMWidth(), metafile.MMHeight(), handle};
    GlobalUnlock(block);
    try {
        Clipboard().SetAsHandle(CF_METAFILEPICT, block);
    } catch (...) {
        // The clipboard owns the block only once it has accepted it. Freeing the block does not
        // delete the metafile whose handle it holds, so each is released on its own.
        GlobalFree(block);
        DeleteMetaFile(handle);
        throw;
    }
}

} // namespace tessmaru
