// SPDX-License-Identifier: MIT
// The symbols of a series drawn with half-block characters, two module rows per
// text line, for a terminal.
#pragma once

#include <string>

#include "QRCode.h"

namespace tessmaru::cli {

// Reads the series through the PBM text (at the component's Pxmag), so it shows
// exactly what the PBM output holds. Dark pixels are drawn as ink, or light ones
// with lightInk, for a terminal that writes light text on a dark background.
std::string TerminalText(TQRCode& qr, bool lightInk = false);

} // namespace tessmaru::cli
