// SPDX-License-Identifier: MIT
#include "Messages.h"

#include <exception>
#include <mutex>
#include <unordered_map>

#include "Application.h"

namespace tessmaru {
namespace {

// The process's windows and the head of the viewer chain: the system's side.
// Handles count up from 1 and are never reused. The lock guards the table and
// the head only; it is never held while a window handles a message, so that a
// procedure may send, create and destroy windows itself.
struct Desktop {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, TWndMethod> windows;
    std::uintptr_t lastId = 0;
    HWND viewer = nullptr;
};

Desktop& desktop()
{
    static Desktop d;
    return d;
}

std::uintptr_t idOf(HWND window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

} // namespace

HWND AllocateHWnd(TWndMethod method)
{
    Desktop& d = desktop();
    const std::lock_guard guard(d.lock);
    const std::uintptr_t id = ++d.lastId;
    d.windows.emplace(id, std::move(method));
    return reinterpret_cast<HWND>(id);
}

void DeallocateHWnd(HWND window)
{
    Desktop& d = desktop();
    TWndMethod gone; // freed after the lock, whatever the method holds
    const std::lock_guard guard(d.lock);
    const auto it = d.windows.find(idOf(window));
    if (it == d.windows.end()) return;
    gone = std::move(it->second);
    d.windows.erase(it);
    if (d.viewer == window) d.viewer = nullptr;
}

bool IsWindow(HWND window)
{
    Desktop& d = desktop();
    const std::lock_guard guard(d.lock);
    return window && d.windows.contains(idOf(window));
}

LRESULT SendMessageW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (window == nullptr) return 0;
    // A copy, so that a window destroying itself while it handles the message
    // does not pull the method from under its own call.
    TWndMethod method;
    {
        Desktop& d = desktop();
        const std::lock_guard guard(d.lock);
        const auto it = d.windows.find(idOf(window));
        if (it == d.windows.end()) return 0;
        method = it->second;
    }
    if (!method) return 0;
    TMessage m{msg, wParam, lParam, 0};
    method(m);
    return m.Result;
}

LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

HWND SetClipboardViewer(HWND window)
{
    Desktop& d = desktop();
    HWND next = nullptr;
    {
        const std::lock_guard guard(d.lock);
        if (!window || !d.windows.contains(idOf(window))) return nullptr;
        next = d.viewer;
        d.viewer = window;
    }
    SendMessageW(window, WM_DRAWCLIPBOARD, 0, 0);
    return next;
}

bool ChangeClipboardChain(HWND remove, HWND next)
{
    Desktop& d = desktop();
    HWND head = nullptr;
    {
        const std::lock_guard guard(d.lock);
        if (d.viewer == nullptr) return false;
        if (d.viewer == remove) {
            d.viewer = next;
            return true;
        }
        head = d.viewer;
    }
    return SendMessageW(head, WM_CHANGECBCHAIN, ToWParam(remove), ToLParam(next)) != 0;
}

HWND GetClipboardViewer()
{
    Desktop& d = desktop();
    const std::lock_guard guard(d.lock);
    return d.viewer;
}

// The system delivers the notice: a viewer that fails does not fail the change
// of the clipboard, so the failure goes to the standard report.
void NotifyClipboardChanged()
{
    try {
        SendMessageW(GetClipboardViewer(), WM_DRAWCLIPBOARD, 0, 0);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

} // namespace tessmaru
