// SPDX-License-Identifier: MIT
// The symbols of a series drawn as text for a terminal: half-block characters two
// module rows a line, background colours or ASCII two cells a module.
#pragma once

#include <string>

#include "QRCode.h"

namespace tessmaru::cli {

enum class TerminalStyle {
    ink,      // half blocks, dark pixels as ink: dark text on a light terminal (utf8)
    lightInk, // light pixels as ink, for light text on a dark terminal (utf8i)
    coloured, // ink with its own colours, black on white, read on any theme
    ansi,     // background colours, two cells a module, a line a module row
    ascii,    // '#' for dark, two characters a module, for terminals without UTF-8
};

// Reads the series through the PBM text (at the component's Pxmag and Margin), so
// it shows exactly what the PBM output holds; the symbols of a series one after
// the other, an empty line apart.
std::string TerminalText(TQRCode& qr, TerminalStyle style = TerminalStyle::ink);

} // namespace tessmaru::cli
