// SPDX-License-Identifier: MIT
#include "Outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Bitmap.h"
#include "EmfWriter.h"
#include "Errors.h"
#include "FileIO.h"
#include "ImageFile.h"
#include "Metafile.h"
#include "Strings.h"
#include "SvgWriter.h"
#include "WmfWriter.h"

namespace tessmaru::cli {

const char* TypeName(OutputType type)
{
    switch (type) {
    case OutputType::pbm: return "pbm";
    case OutputType::pbmtext: return "pbmtext";
    case OutputType::utf8: return "utf8";
    case OutputType::utf8i: return "utf8i";
    case OutputType::png: return "png";
    case OutputType::bmp: return "bmp";
    case OutputType::emf: return "emf";
    case OutputType::wmf: return "wmf";
    case OutputType::svg: return "svg";
    case OutputType::none: break;
    }
    return "none";
}

OutputType TypeFromName(const std::string& name)
{
    const std::string n = AsciiLower(name);
    if (n == "txt") return OutputType::utf8;
    for (const OutputType t : {OutputType::pbm, OutputType::pbmtext, OutputType::utf8, OutputType::utf8i, OutputType::png,
                               OutputType::bmp, OutputType::emf, OutputType::wmf, OutputType::svg})
        if (n == TypeName(t)) return t;
    return OutputType::none;
}

OutputType TypeFromExtension(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return OutputType::none;
    return TypeFromName(path.substr(dot + 1));
}

TColor TransparentKey(const Options& o)
{
    for (const TColor key : {RGB(255, 0, 255), RGB(0, 255, 1), RGB(1, 2, 3)})
        if (key != o.fg && key != o.bg) return key;
    return RGB(3, 2, 1);
}

std::vector<std::uint8_t> PictureBytes(TQRCode& qr, OutputType type, std::optional<TColor> transparent, std::int32_t dpi)
{
    std::vector<std::uint8_t> bytes;
    switch (type) {
    case OutputType::png: bytes = PngBytes(qr.Picture.Bitmap(), transparent, dpi); break;
    case OutputType::bmp: bytes = BmpBytes(qr.Picture.Bitmap(), dpi); break;
    case OutputType::pbm: bytes = PbmBytes(qr.Picture.Bitmap()); break;
    case OutputType::emf: bytes = EmfBytes(qr.Picture.Metafile()); break;
    case OutputType::wmf: bytes = WmfBytes(qr.Picture.Metafile()); break;
    case OutputType::svg: {
        // The metafile keeps the component's extra pixel each way; the SVG has the
        // drawing's size, as the bitmap pictures do.
        const std::string svg = SvgText(qr.Picture.Metafile(), qr.Width(), qr.Height());
        bytes.assign(svg.begin(), svg.end());
        break;
    }
    default: throw Exception("not a picture type");
    }
    return bytes;
}

void WritePicture(TQRCode& qr, OutputType type, const std::string& path, std::optional<TColor> transparent, std::int32_t dpi)
{
    const std::vector<std::uint8_t> bytes = PictureBytes(qr, type, transparent, dpi);
    if (path.empty() || path == "-") {
        std::fflush(stdout);
        WriteToDescriptor(STDOUT_FILENO, bytes.data(), bytes.size(), "standard output");
        return;
    }
    WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace tessmaru::cli
