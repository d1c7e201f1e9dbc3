// SPDX-License-Identifier: MIT
// Bitmaps as PNG, BMP and PBM files, and PNG files read back.
//
// PNG (written here, the rows compressed as PngDeflate.h says) holds the bitmap's
// colours, whatever its format. A bitmap of 1, 4 or 8 bits is written at its own
// depth with its own palette, its rows as they stand. Any other is a palette image
// when it has at most 256 colours (1, 2, 4 or 8 bits a pixel as the count of
// colours asks, the colours in the order they first appear, row by row), 8-bit RGB
// otherwise. The X byte of 32-bit pixels is not written; alpha comes only from a
// colour named transparent. A resolution (dots per inch) above 0 is written as a
// pHYs chunk.
//
// BMP is a BITMAPFILEHEADER, a BITMAPINFOHEADER (the resolution given, 96 dots
// per inch when 0) and the rows bottom-up as the bitmap stores them, at its own
// depth: 1, 4 and 8 bits with its palette, pf15bit as 16-bit BI_RGB, pf16bit as
// BI_BITFIELDS with the 5-6-5 masks, pf24bit as 24 bits, pf32bit and pfDevice as
// 32-bit BI_RGB; pfCustom is written as pf24bit.
//
// PBM is the binary Netpbm bitmap (P4): 1 (black) where a pixel's colour is
// nearer black than white by its luma, 0 (white) elsewhere.
//
// An empty bitmap is refused (Exception): none of the formats holds one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace tessmaru {

// Pixels of the colour transparent, when given, are written fully transparent;
// dpi 0 writes no resolution.
std::vector<std::uint8_t> PngBytes(const TBitmap& bitmap, std::optional<TColor> transparent = std::nullopt,
                                   std::int32_t dpi = 0);
std::vector<std::uint8_t> BmpBytes(const TBitmap& bitmap, std::int32_t dpi = 0);
std::vector<std::uint8_t> PbmBytes(const TBitmap& bitmap);

// Through a temporary file in the same folder renamed into place: a failed write
// leaves no partial file and an existing file as it was. EFileError naming the
// file and the reason.
void SavePng(const TBitmap& bitmap, const std::string& path);
void SaveBmp(const TBitmap& bitmap, const std::string& path);

// Any PNG as a pf32bit bitmap (X byte 0); transparent pixels are composed onto
// white, in linear light as libpng's simplified reader composes. Exception when
// the bytes are no PNG libpng can read.
TBitmap DecodePng(const std::uint8_t* data, std::size_t size);
// EFileError naming the file and the reason when it cannot be read or decoded.
TBitmap ReadPng(const std::string& path);

} // namespace tessmaru
