// SPDX-License-Identifier: MIT
// The metafile written as an enhanced metafile (EMF), in pixels of the reference
// screen (96 dots per inch, MM_TEXT).
//
// Layout: the header (bounds (0, 0, Width - 1, Height - 1) in pixels, frame
// (0, 0, MMWidth - 1, MMHeight - 1) in hundredths of a millimetre, both inclusive
// as the format counts them); winding fill, the null pen;
// each run of fills one solid brush and one filled path of rectangles, so that
// edges fall exactly where the canvas put them; each text an
// EMR_EXTCREATEFONTINDIRECTW and an EMR_EXTTEXTOUTW in UTF-16 with the recorded
// advances, drawn in transparent mode over its box (filled as a run before it);
// EMR_EOF. Records are built by libUEMF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Metafile.h"

namespace tessmaru {

std::vector<std::uint8_t> EmfBytes(const TMetafile& metafile);

// Through a temporary file renamed into place; EFileError naming the file and the
// reason when it cannot be written, and then no partial file is left.
void SaveEmf(const TMetafile& metafile, const std::string& path);

} // namespace tessmaru
