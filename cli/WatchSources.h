// SPDX-License-Identifier: MIT
// Where `tessmaru --watch` takes its texts from: the lines of standard input, or
// the desktop clipboard through the watcher program tessmaru-clipboard-watch,
// which the tool starts only then, so that no other run loads the desktop.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "Encoder.h"

namespace tessmaru::cli {

// What the largest series holds: 1024 symbols of version 40 in numeric mode. A
// longer text is refused before it is held whole.
inline constexpr std::size_t largestSeriesBytes = 1024 * static_cast<std::size_t>(TQREncoder::MaxSource);

// The next text, or nullopt at the end of the watch.
using TCopies = std::function<std::optional<std::string>()>;

enum class WatchSource { lines, desktop, unavailable };

// The lines of standard input with --watch-stdin or without a display; with one,
// the desktop clipboard where the watcher program is built, else nothing.
WatchSource ChooseWatchSource(bool watchStdin, bool display, bool desktopBuilt);
// DISPLAY (X11) or WAYLAND_DISPLAY names a display.
bool HaveDisplay();
// This build has the watcher program (the window's build, with Qt).
bool DesktopWatcherBuilt();

// The lines of in as --batch takes them: without their newline and a '\r' before it,
// an empty line passed over (its number counted). A line longer than most bytes is
// refused with a message on err, holding no more than most + 1 bytes of it, and the
// next line follows. in and err must outlive the result.
TCopies LinesOf(std::istream& in, std::size_t most, std::ostream& err);

// The texts of the watcher program's frames on in (see ClipboardWatcher.cpp); a
// text longer than most bytes is refused as a line is. An unreadable frame ends.
TCopies FramesOf(std::istream& in, std::size_t most, std::ostream& err);

// Starts the watcher program (beside this program's executable, else on PATH)
// and gives the texts copied on the desktop from then on; the program ends with
// the result. EFileError when it is missing or cannot follow the clipboard.
TCopies DesktopCopies(std::size_t most, std::ostream& err);

} // namespace tessmaru::cli
