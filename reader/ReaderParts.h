// SPDX-License-Identifier: MIT
// The parts of the reader that the tool takes apart: the picture files but JPEG,
// which need no reader library, and JPEG, which the reader module brings.
#pragma once

#include <cstdint>
#include <string>

#include "Errors.h"
#include "SymbolReader.h"

namespace tessmaru {

// Pictures larger than this many pixels are refused before they are decoded.
constexpr std::uint64_t mostPixels = std::uint64_t{1} << 28;

[[noreturn]] inline void damaged(const char* kind)
{
    throw Exception(std::string("a damaged or unsupported ") + kind + " file");
}

// PNG, BMP and the Netpbm formats; Exception for anything else.
TGrayPicture DecodeRasterFile(const TBytes& file);
bool IsJpegFile(const TBytes& file);
// JPEG through libjpeg; Exception for a damaged file.
TGrayPicture DecodeJpeg(const TBytes& file);

} // namespace tessmaru
