// SPDX-License-Identifier: MIT
// Any module matrix as a picture file, without the component: the same painters
// and the same file writers as the component's pictures and the tool's files.
//
//     TModuleMatrix m{flags, stride, width, height};   // bit 1 of a flag: dark
//     SaveMatrixPicture(m, {.scale = 20, .margin = 2}, "big.png");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Graphics.h"
#include "Metafile.h"
#include "ModuleMatrix.h"

namespace tessmaru {

struct TMatrixStyle {
    std::int32_t scale = 8;  // pixels (or user units) per module, 1..maxModuleScale
    std::int32_t margin = 4; // modules of quiet zone on each side, 0..maxMargin
    TColor dark = clBlack, light = clWhite;
};

// (width + 2 margin) x (height + 2 margin) modules of scale pixels: a one-bit
// bitmap, its palette light then dark. Exception for a matrix or style out of range.
TBitmap MatrixBitmap(const TModuleMatrix& matrix, const TMatrixStyle& style);
// The same picture recorded as a metafile (the background, then one fill a run),
// as large as the bitmap: what the vector writers write.
TMetafile MatrixMetafile(const TModuleMatrix& matrix, const TMatrixStyle& style);

// The file of the picture for a type named as the tool's -t names it ("png", "bmp",
// "pbm", "svg", "eps", "pdf"; case-insensitive); Exception for another.
std::vector<std::uint8_t> MatrixPictureBytes(const TModuleMatrix& matrix, const TMatrixStyle& style,
                                             const std::string& type);
// By the extension of path, through a temporary file renamed into place;
// EFileError naming the file and the reason when it cannot be written.
void SaveMatrixPicture(const TModuleMatrix& matrix, const TMatrixStyle& style, const std::string& path);

} // namespace tessmaru
