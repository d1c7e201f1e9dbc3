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
#include "PageWriter.h"
#include "PngAlpha.h"
#include "RunSteps.h"
#include "Strings.h"
#include "SvgWriter.h"
#include "WmfWriter.h"

namespace tessmaru::cli {

// Maps output types to and from their names and file extensions, and turns a painted picture into
// the bytes of a file. SettingsOf reduces the run's options to a PictureSettings; PictureBytes
// checks that the bitmap or metafile its type needs is there and hands it to the writer of that
// format; WritePicture sends the result to a file or standard output. The background painted under
// --transparent and the key given to the PNG writer must be one colour, so both come from
// TransparentKey.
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
    case OutputType::eps: return "eps";
    case OutputType::pdf: return "pdf";
    case OutputType::ansi: return "ansi";
    case OutputType::ascii: return "ascii";
    case OutputType::none: break;
    }
    return "none";
}

// Compares with TypeName, so the two directions agree, but a new type must join the list here too.
// An unknown name gives the same none as the name "none".
OutputType TypeFromName(const std::string& name)
{
    const std::string n = AsciiLower(name);
    if (n == "txt") return OutputType::utf8;
    for (const OutputType t : {OutputType::pbm, OutputType::pbmtext, OutputType::utf8, OutputType::utf8i, OutputType::png,
                               OutputType::bmp, OutputType::emf, OutputType::wmf, OutputType::svg, OutputType::eps,
                               OutputType::pdf, OutputType::ansi, OutputType::ascii})
        if (n == TypeName(t)) return t;
    return OutputType::none;
}

OutputType TypeFromExtension(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: in "out.d/code" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return OutputType::none;
    return TypeFromName(path.substr(dot + 1));
}

TColor TransparentKey(const Options& o)
{
    // Two colours rule out at most two of the three keys, so one is left: magenta modules on white
    // give RGB(0, 255, 1).
    for (const TColor key : {RGB(255, 0, 255), RGB(0, 255, 1), RGB(1, 2, 3)})
        if (key != o.fg && key != o.bg) return key;
    return RGB(3, 2, 1);
}

PictureSettings SettingsOf(const Options& o)
{
    PictureSettings s;
    if (o.transparent) s.transparent = TransparentKey(o);
    s.clear = o.transparent;
    s.dpi = o.dpi;
    s.cmyk = o.cmyk;
    s.dark = o.fg;
    s.darkAlpha = o.fgAlpha;
    s.lightAlpha = o.bgAlpha;
    return s;
}

bool KeepsAlpha(OutputType type) { return type == OutputType::png || type == OutputType::svg || type == OutputType::pdf; }

namespace {

// The metafile keeps the component's extra pixel each way; the pages have the
// drawing's size, as the bitmap pictures do.
TPageStyle pageStyle(std::int32_t width, std::int32_t height, const PictureSettings& settings)
{
    TPageStyle style;
    style.width = width;
    style.height = height;
    style.dpi = settings.dpi;
    style.cmyk = settings.cmyk;
    style.transparent = settings.clear;
    style.dark = settings.dark;
    style.darkAlpha = settings.darkAlpha;
    style.lightAlpha = settings.lightAlpha;
    return style;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The palette's alpha of the colours; a PNG of more than 256 colours has no
// palette and stays opaque.
std::vector<std::uint8_t> pngBytes(const TBitmap& bitmap, const PictureSettings& settings)
{
    std::vector<std::uint8_t> png = PngBytes(bitmap, settings.transparent, settings.dpi);
    if (settings.darkAlpha == 255 && settings.lightAlpha == 255) return png;
    // Every colour but the dark one gets the light alpha, blended edges of text included.
    auto alphaOf = [&](TColor c) { return c == settings.dark ? settings.darkAlpha : settings.lightAlpha; };
    // The move is only a cast until value_or takes it, so png is still whole while
    // WithPaletteAlpha reads it.
    return WithPaletteAlpha(png, alphaOf).value_or(std::move(png));
}

} // namespace

std::vector<std::uint8_t> PictureBytes(const TBitmap* bitmap, const TMetafile* metafile, std::int32_t width,
                                       std::int32_t height, OutputType type, const PictureSettings& settings)
{
    // Only the pointer the type uses is checked, so the other may be null; the dereferences below
    // rely on this.
    if (isBitmap(type) ? bitmap == nullptr : metafile == nullptr) throw Exception("no picture of that kind");
    switch (type) {
    case OutputType::png: return pngBytes(*bitmap, settings);
    case OutputType::bmp: return BmpBytes(*bitmap, settings.dpi);
    case OutputType::pbm: return PbmBytes(*bitmap);
    case OutputType::emf: return EmfBytes(*metafile);
    case OutputType::wmf: return WmfBytes(*metafile);
    case OutputType::svg: return bytesOf(SvgText(*metafile, pageStyle(width, height, settings)));
    case OutputType::eps: return bytesOf(EpsText(*metafile, pageStyle(width, height, settings)));
    case OutputType::pdf: return PdfBytes(*metafile, pageStyle(width, height, settings));
    default: throw Exception("not a picture type");
    }
}

std::vector<std::uint8_t> PictureBytes(TQRCode& qr, OutputType type, const PictureSettings& settings)
{
    // The series must have been painted for this same type, since configure chooses between bitmap
    // and metafile by it.
    if (isBitmap(type)) return PictureBytes(&qr.Picture.Bitmap(), nullptr, qr.Width(), qr.Height(), type, settings);
    return PictureBytes(nullptr, &qr.Picture.Metafile(), qr.Width(), qr.Height(), type, settings);
}

void WritePicture(TQRCode& qr, OutputType type, const std::string& path, const PictureSettings& settings)
{
    // The bytes are complete before the destination is touched, so an exception from a format
    // writer leaves an existing file as it was.
    const std::vector<std::uint8_t> bytes = PictureBytes(qr, type, settings);
    if (path.empty() || path == "-") {
        // The descriptor write bypasses stdio's buffer; without the flush, text printed earlier
        // could land after the picture.
        std::fflush(stdout);
        WriteToDescriptor(STDOUT_FILENO, bytes.data(), bytes.size(), "standard output");
        return;
    }
    WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace tessmaru::cli
