// SPDX-License-Identifier: MIT
// The check of the component's painted picture: every symbol of the series read back
// from its pixels (through the reader module) and held to the bytes it was made to
// hold. The tool's --verify and the window's copy take it.
#pragma once

#include <optional>

#include "QRCode.h"
#include "SymbolReader.h"

namespace tessmaru {

// The pieces of the series as cut last: what each symbol was made to hold.
std::vector<TBytes> PiecesOf(const TQRCode& qr);

// The bitmap picture of qr (pixels of background, when given, are white: a
// transparent picture's key colour), or its metafile drawn at its own scale.
// EFileError when the reader module cannot be opened.
TCheckResult CheckPicture(TQRCode& qr, std::optional<TColor> background = std::nullopt);

} // namespace tessmaru
