// SPDX-License-Identifier: MIT
// Following the clipboard: the hidden window in the viewer chain, and pasting text.
#include "Application.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "QRCode.h"

namespace tessmaru {

// FSkip is armed only when watching goes from off to on, and before the window registers, so that
// ClipChanged drops the first notice that follows.
void TQRCode::SetClipWatch(bool Value)
{
    FSkip = !FClipWatch && Value;
    FClipWatch = Value;
    UpdateClipboardViewer();
}

void TQRCode::SetOnClipChange(TNotifyEvent Handler)
{
    FOnClipChange = std::move(Handler);
    UpdateClipboardViewer();
}

// Joins or leaves the viewer chain only when the wanted state differs from FRegistered, so
// repeated writes of the same setting never register the window twice.
void TQRCode::UpdateClipboardViewer()
{
    const bool wanted = FClipWatch && FOnClipChange;
    if (wanted == FRegistered) return;
    FRegistered = wanted;
    if (wanted) FNextWindowHandle = SetClipboardViewer(FWindowHandle);
    else ChangeClipboardChain(FWindowHandle, FNextWindowHandle);
}

void TQRCode::WndProc(TMessage& Message)
{
    try {
        switch (Message.Msg) {
        case WM_DRAWCLIPBOARD:
            DoClipChange();
            SendMessageW(FNextWindowHandle, Message.Msg, Message.WParam, Message.LParam);
            return;
        case WM_CHANGECBCHAIN:
            // If the window leaving the chain is the next one, its successor in LParam takes its
            // place; any other removal is passed along.
            if (reinterpret_cast<HWND>(Message.WParam) == FNextWindowHandle)
                FNextWindowHandle = reinterpret_cast<HWND>(Message.LParam);
            else if (FNextWindowHandle != nullptr)
                SendMessageW(FNextWindowHandle, Message.Msg, Message.WParam, Message.LParam);
            return;
        default:
            Message.Result = DefWindowProcW(FWindowHandle, Message.Msg, Message.WParam, Message.LParam);
            return;
        }
    } catch (const std::exception& e) {
        // Exceptions from handlers or a repaint stop here instead of unwinding into the message
        // dispatcher.
        HandleException(e);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TQRCode::ClipChanged()
{
    if (FSkip) {
        FSkip = false;
        return;
    }
    // FWatch is true only during the paste, and the events pass it on as their watch argument. The
    // destructor resets it even when SetCode throws.
    struct WatchScope {
        bool& flag;
        explicit WatchScope(bool& f) : flag(f) { flag = true; }
        ~WatchScope() { flag = false; }
    } scope(FWatch);
    PasteFromClipboard();
}

void TQRCode::PasteFromClipboard()
{
    TClipboard& clipboard = Clipboard();
    if (!clipboard.HasFormat(CF_TEXT)) return;
    SetCode(clipboard.AsText());
}

} // namespace tessmaru
