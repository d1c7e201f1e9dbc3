// SPDX-License-Identifier: MIT
// tessmaru-clipboard-watch: the desktop clipboard's texts for `tessmaru --watch`.
//
// The command-line tool stays free of Qt and starts this program only when it
// watches the desktop. It joins the clipboard viewer chain through the same Qt
// bridge as the window and, for every text copied anywhere on the desktop after
// it started, writes one frame to standard output:
//     <length in decimal>\n<length bytes of UTF-8 text>
// so that newlines inside a copied text survive. The first line it writes,
// "tessmaru-clipboard-watch 1", says that it follows the clipboard. It ends when
// its standard input reaches its end (the tool closed it or ended) or its standard
// output has no reader; exit 1 when the display cannot be reached.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <QGuiApplication>
#include <QSocketNotifier>

#include "Clipboard.h"
#include "CodePage.h"
#include "FileIO.h"
#include "Messages.h"
#include "QtClipboard.h"

namespace {

bool writeAll(const std::string& bytes) { return tessmaru::WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()) == 0; }

} // namespace

int main(int argc, char** argv)
{
    using namespace tessmaru;
    // A reader that went away is an end, seen as a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    // Wayland tells a program of a copy only while one of its windows has the
    // focus, which this one never has; XWayland's X11 side tells of every copy.
    const char* display = std::getenv("DISPLAY");
    if (display && *display) ::setenv("QT_QPA_PLATFORM", "xcb", 0);
    else
        std::fputs("tessmaru-clipboard-watch: warning: without XWayland (DISPLAY), Wayland tells of copies only to the "
                   "program that has the focus\n",
                   stderr);
    QGuiApplication app(argc, argv);
    // Texts go out as copied: the bridge reads them into the code page, here UTF-8.
    SetAnsiCodePage("utf-8");
    TQtClipboard clipboard;
    SetClipboard(&clipboard);

    bool joining = true; // the notice that joining the chain sends is not a copy
    HWND next = nullptr;
    const HWND viewer = AllocateHWnd([&](TMessage& message) {
        if (message.Msg == WM_DRAWCLIPBOARD) {
            if (!std::exchange(joining, false) && clipboard.HasFormat(CF_TEXT)) {
                const std::string text = clipboard.AsText();
                if (!writeAll(std::to_string(text.size()) + "\n" + text)) QCoreApplication::exit(0);
            }
            SendMessageW(next, message.Msg, message.WParam, message.LParam);
        } else if (message.Msg == WM_CHANGECBCHAIN) {
            if (reinterpret_cast<HWND>(message.WParam) == next) next = reinterpret_cast<HWND>(message.LParam);
            else SendMessageW(next, message.Msg, message.WParam, message.LParam);
        }
    });
    next = SetClipboardViewer(viewer);
    // A question that waits for the display's answer: once answered, the display has
    // seen every request before it, the one that asks for the clipboard's changes
    // among them, so that no copy made after the greeting goes unseen.
    (void)clipboard.HasFormat(CF_TEXT);
    if (!writeAll("tessmaru-clipboard-watch 1\n")) return 0;

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
        }
    });
    const int code = app.exec();
    ChangeClipboardChain(viewer, next);
    DeallocateHWnd(viewer);
    SetClipboard(nullptr);
    return code;
}
