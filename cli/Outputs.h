// SPDX-License-Identifier: MIT
// Picture outputs of the tool: the component's painted picture written as a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "QRCode.h"
#include "Tool.h"

namespace tessmaru::cli {

// From the extension of path (case-insensitive): .pbm .png .bmp .emf .wmf .svg .txt
// (terminal text); none when it tells nothing. By name also pbmtext and utf8.
OutputType TypeFromExtension(const std::string& path);
OutputType TypeFromName(const std::string& name);
// The name -t takes for the type ("png"); "none" for none.
const char* TypeName(OutputType type);

// The file of the painted picture of qr, as WritePicture writes it.
std::vector<std::uint8_t> PictureBytes(TQRCode& qr, OutputType type, std::optional<TColor> transparent = std::nullopt,
                                       std::int32_t dpi = 0);

// Writes the painted picture of qr; EFileError when the file cannot be written (no
// partial file is left). PNG pixels of the colour transparent become transparent;
// dpi above 0 is written into PNG and BMP files.
void WritePicture(TQRCode& qr, OutputType type, const std::string& path, std::optional<TColor> transparent = std::nullopt,
                  std::int32_t dpi = 0);

// The colour of the unpainted background under --transparent: one that neither the
// modules nor the background colour use.
TColor TransparentKey(const Options& o);

} // namespace tessmaru::cli
