#include "Messages.h"

#include <exception>
#include <unordered_map>

#include "Application.h"

namespace tessmaru {
namespace {

// The process's windows and the head of the viewer chain: the system's side.
// Handles count up from 1 and are never reused.
struct Desktop {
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
    const std::uintptr_t id = ++d.lastId;
    d.windows.emplace(id, std::move(method));
    return reinterpret_cast<HWND>(id);
}

void DeallocateHWnd(HWND window)
{
    Desktop& d = desktop();
    if (d.windows.erase(idOf(window)) == 0) return;
    if (d.viewer == window) d.viewer = nullptr;
}

bool IsWindow(HWND window)
{
    return window && desktop().windows.contains(idOf(window));
}

LRESULT SendMessageW(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Desktop& d = desktop();
    const auto it = d.windows.find(idOf(window));
    if (window == nullptr || it == d.windows.end() || !it->second) return 0;
    // A copy, so that a window destroying itself while it handles the message
    // does not pull the method from under its own call.
    TWndMethod method = it->second;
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
    if (!IsWindow(window)) return nullptr;
    Desktop& d = desktop();
    const HWND next = d.viewer;
    d.viewer = window;
    SendMessageW(window, WM_DRAWCLIPBOARD, 0, 0);
    return next;
}

bool ChangeClipboardChain(HWND remove, HWND next)
{
    Desktop& d = desktop();
    if (d.viewer == nullptr) return false;
    if (d.viewer == remove) {
        d.viewer = next;
        return true;
    }
    return SendMessageW(d.viewer, WM_CHANGECBCHAIN, ToWParam(remove), ToLParam(next)) != 0;
}

HWND GetClipboardViewer()
{
    return desktop().viewer;
}

// The system delivers the notice: a viewer that fails does not fail the change
// of the clipboard, so the failure goes to the standard report.
void NotifyClipboardChanged()
{
    try {
        SendMessageW(desktop().viewer, WM_DRAWCLIPBOARD, 0, 0);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

} // namespace tessmaru
