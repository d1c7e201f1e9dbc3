// SPDX-License-Identifier: MIT
// The metafile written as a Windows metafile (WMF), in pixels.
//
// Two forms. The placeable one, for files and for the clipboard of other systems:
// the 22-byte placeable header (bounding box (0, 0, Width, Height), 96 units per
// inch), then the metafile with its window origin and extent. The plain one is
// what GetWinMetaFileBits hands out: no placeable header, the mapping mode and,
// for MM_ANISOTROPIC, the window origin and extent; the clipboard's METAFILEPICT
// carries its size.
//
// Records: winding fill, a null pen; each run of fills a solid brush and one
// POLYPOLYGON of rectangles; each text a CREATEFONTINDIRECT and an EXTTEXTOUT with
// the ANSI bytes as they stand, in the character set of the code page, drawn in
// transparent mode over its box (filled as a run before it). An object is deleted
// once the next one of its kind is selected. Built by libUEMF. WMF coordinates are
// 16-bit: a drawing or size beyond 32767 pixels cannot be written and raises
// Exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Metafile.h"

namespace tessmaru {

inline constexpr std::uint16_t MM_TEXT = 1;
inline constexpr std::uint16_t MM_ANISOTROPIC = 8;

enum class TWmfForm { Placeable, Plain };

// mapMode is written in the plain form only (MM_TEXT or MM_ANISOTROPIC; any other
// raises Exception).
std::vector<std::uint8_t> WmfBytes(const TMetafile& metafile, TWmfForm form = TWmfForm::Placeable,
                                   std::uint16_t mapMode = MM_ANISOTROPIC);

// The placeable form, through a temporary file renamed into place; EFileError
// naming the file and the reason when it cannot be written (no partial file).
void SaveWmf(const TMetafile& metafile, const std::string& path);

} // namespace tessmaru
