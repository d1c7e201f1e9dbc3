// SPDX-License-Identifier: MIT
// Hidden windows whose messages go to a function, synchronous message sending,
// and the clipboard viewer chain.
//
// Windows may be made, destroyed and sent to from any thread (every TQRCode owns
// one, and a tool may make symbols on several threads at once): the process's
// table of windows and the head of the chain are guarded. A message runs on the
// thread that sends it, so a chain whose members keep state of their own is
// still driven from one thread, the message loop's.
//
// The chain works as the system's does: the system knows only its head; every
// member keeps the window after it and passes notices on itself. A clipboard
// change sends WM_DRAWCLIPBOARD to the head; a member leaving is announced to the
// head with WM_CHANGECBCHAIN, which each member passes on as its procedure decides.
// Exceptions that a window procedure raises pass out of SendMessageW to the
// sender; those of a change notice go to the standard exception report instead,
// since no sender waits for it.
#pragma once

#include <cstdint>
#include <functional>

#include "WinTypes.h"

namespace tessmaru {

inline constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
inline constexpr UINT WM_CHANGECBCHAIN = 0x030D;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using TWndMethod = std::function<void(TMessage&)>;

// A hidden window whose messages go to method. Never null.
HWND AllocateHWnd(TWndMethod method);
// Destroys the window; its handle is never valid again. A destroyed head leaves
// the chain without a head (the windows after it hear nothing more), as when a
// viewer window is destroyed without leaving the chain. Null or unknown: nothing.
void DeallocateHWnd(HWND window);
// True for a window that AllocateHWnd made and DeallocateHWnd has not destroyed.
bool IsWindow(HWND window);

// Calls the window's method and returns the message's Result. A null or destroyed
// window: returns 0 and nothing happens. A window may destroy itself while it
// handles a message.
LRESULT SendMessageW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The default handling of every message: nothing, result 0.
LRESULT DefWindowProcW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Makes window the head of the chain and returns the previous head (the window
// after it; null when the chain was empty), then sends window one
// WM_DRAWCLIPBOARD, before this returns. A null or destroyed window: returns null
// and changes nothing.
HWND SetClipboardViewer(HWND window);
// remove leaves the chain, next being the window after it. When remove is the head,
// next becomes the head and true is returned; otherwise the head is sent
// WM_CHANGECBCHAIN(wParam = remove, lParam = next) and the result is whether that
// message's result is non-zero. An empty chain: false.
bool ChangeClipboardChain(HWND remove, HWND next);
// The head of the chain, null when it is empty.
HWND GetClipboardViewer();

// The clipboard's content changed: sends WM_DRAWCLIPBOARD to the head of the chain
// (nothing when it is empty). Clipboard implementations call this once per change.
// An exception from the chain is handed to HandleException, never thrown.
void NotifyClipboardChanged();

inline WPARAM ToWParam(HWND window) { return reinterpret_cast<WPARAM>(window); }
inline LPARAM ToLParam(HWND window) { return reinterpret_cast<LPARAM>(window); }

} // namespace tessmaru
