// The metafile written as SVG, one user unit per pixel. Each run of fills becomes
// one path (crisp edges, so that touching rectangles show no seams); each text a
// <text> at its baseline with the UTF-8 of its ANSI bytes.
#pragma once

#include <string>

#include "Metafile.h"

namespace tessmaru {

std::string SvgText(const TMetafile& metafile);

// Through a temporary file renamed into place; EFileError naming the file and the
// reason when it cannot be written (no partial file).
void SaveSvg(const TMetafile& metafile, const std::string& path);

} // namespace tessmaru
