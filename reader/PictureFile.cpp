// SPDX-License-Identifier: MIT
// The library's one entry for every picture file the reader takes.
#include "ReaderParts.h"

namespace tessmaru {

TGrayPicture DecodePictureFile(const TBytes& file) { return IsJpegFile(file) ? DecodeJpeg(file) : DecodeRasterFile(file); }

} // namespace tessmaru
