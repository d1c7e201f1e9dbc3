// SPDX-License-Identifier: MIT
// Picture outputs of the tool: the component's painted picture written as a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Metafile.h"
#include "QRCode.h"
#include "Tool.h"

namespace tessmaru::cli {

// From the extension of path (case-insensitive): .pbm .png .bmp .emf .wmf .svg .eps .pdf .txt
// (terminal text); none when it tells nothing. By name also pbmtext and utf8.
OutputType TypeFromExtension(const std::string& path);
OutputType TypeFromName(const std::string& name);
// The name -t takes for the type ("png"); "none" for none.
const char* TypeName(OutputType type);

// What the writers add to the painted picture.
struct PictureSettings {
    std::optional<TColor> transparent; // PNG: pixels of this colour become transparent
    bool clear = false;                // SVG, EPS, PDF: no background drawn
    std::int32_t dpi = 0;              // PNG, BMP: written; SVG, EPS, PDF: the size on paper
    bool cmyk = false;                 // EPS, PDF
    // PNG, SVG, PDF: the alpha of the dark modules' colour and of every other.
    TColor dark = clBlack;
    std::uint8_t darkAlpha = 255, lightAlpha = 255;
};

// Whether the type draws the alpha of colours.
bool KeepsAlpha(OutputType type);

// The settings of a run's options for its pictures.
PictureSettings SettingsOf(const Options& o);

// The file of a picture: the bitmap for png, bmp and pbm, the metafile for the
// others, width x height pixels the drawing's size (Exception for the other kind).
std::vector<std::uint8_t> PictureBytes(const TBitmap* bitmap, const TMetafile* metafile, std::int32_t width,
                                       std::int32_t height, OutputType type, const PictureSettings& settings);

// The file of the painted picture of qr, as WritePicture writes it.
std::vector<std::uint8_t> PictureBytes(TQRCode& qr, OutputType type, const PictureSettings& settings = {});

// Writes the painted picture of qr; EFileError when the file cannot be written (no
// partial file is left).
void WritePicture(TQRCode& qr, OutputType type, const std::string& path, const PictureSettings& settings = {});

// The colour of the unpainted background under --transparent: one that neither the
// modules nor the background colour use.
TColor TransparentKey(const Options& o);

} // namespace tessmaru::cli
