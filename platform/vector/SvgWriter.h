// SPDX-License-Identifier: MIT
// The metafile written as SVG, one user unit per pixel. Each run of fills becomes
// one path (crisp edges, so that touching rectangles show no seams); each text a
// <text> at its baseline with the UTF-8 of its ANSI bytes.
#pragma once

#include <cstdint>
#include <string>

#include "Metafile.h"
#include "PageWriter.h"

namespace tessmaru {

// As large as the metafile says, or width x height (user units, pixels): the
// picture's own size where the metafile's is a pixel more each way, as the
// component's is.
std::string SvgText(const TMetafile& metafile);
std::string SvgText(const TMetafile& metafile, std::int32_t width, std::int32_t height);
// width x height user units, as large on paper as the style's dpi makes them
// (width and height in millimetres; in pixels without dpi); the background left
// out and the alpha drawn as the page writers do.
std::string SvgText(const TMetafile& metafile, const TPageStyle& style);

// Through a temporary file renamed into place; EFileError naming the file and the
// reason when it cannot be written (no partial file).
void SaveSvg(const TMetafile& metafile, const std::string& path);

} // namespace tessmaru
