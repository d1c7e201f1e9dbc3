// SPDX-License-Identifier: MIT
#include "MatrixPicture.h"

#include "Device.h"
#include "Errors.h"
#include "FileIO.h"
#include "ImageFile.h"
#include "PageWriter.h"
#include "PaintRows.h"
#include "Strings.h"
#include "SvgWriter.h"

namespace tessmaru {
namespace {

// Turns a caller's module matrix into a bitmap, a metafile or the bytes of a picture file. Both
// painters run this range check first and then share one layout and one size formula, so raster
// and vector pictures agree in size. The byte maker picks a painter by type and hands its result
// to a format writer. Saving takes the type from the path and writes the finished bytes.
void check(const TModuleMatrix& m, const TMatrixStyle& s)
{
    if (!m.modules || m.width < 1 || m.width > maxMatrixWidth || m.height < 1 || m.stride < m.width)
        throw Exception("a module matrix of 1 to " + std::to_string(maxMatrixWidth) + " modules a row");
    if (s.scale < 1 || s.scale > maxModuleScale) throw Exception("a scale of 1 to " + std::to_string(maxModuleScale));
    if (s.margin < 0 || s.margin > maxMargin) throw Exception("a margin of 0 to " + std::to_string(maxMargin));
    // The height is open: the picture's rows must still be counted in 32 bits.
    if (std::int64_t{m.height + 2 * s.margin} * s.scale > INT32_MAX) throw Exception("a picture too tall");
}

TModuleLayout layoutOf(const TModuleMatrix& m, const TMatrixStyle& s)
{
    // The margin becomes the pixel offset of module (0, 0): 4 modules at scale 8 put it at (32,
    // 32).
    return {m, s.scale, s.margin * s.scale, s.margin * s.scale};
}

// 21 modules with margin 4 at scale 8 give (21 + 8) * 8 = 232 pixels.
std::int32_t side(std::int32_t modules, const TMatrixStyle& s) { return (modules + 2 * s.margin) * s.scale; }

std::string extensionOf(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "out.d/big" has no extension,
    // "out.d/big.png" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

} // namespace

TBitmap MatrixBitmap(const TModuleMatrix& matrix, const TMatrixStyle& style)
{
    check(matrix, style);
    TBitmap bitmap(side(matrix.width, style), side(matrix.height, style), pf1bit);
    // Set before painting, because PaintRows asks the bitmap for the raw bit of each colour.
    bitmap.SetPalette({style.light, style.dark});
    const TRect back{0, 0, bitmap.Width(), bitmap.Height()};
    PaintRows(bitmap, &back, style.light, layoutOf(matrix, style), style.dark);
    return bitmap;
}

TMetafile MatrixMetafile(const TModuleMatrix& matrix, const TMatrixStyle& style)
{
    check(matrix, style);
    TMetafile metafile;
    metafile.SetWidth(side(matrix.width, style));
    metafile.SetHeight(side(matrix.height, style));
    {
        HDC screen = GetDC(nullptr);
        // The canvas must be gone before the metafile is returned, as its end completes the
        // recording; hence the inner block.
        TMetafileCanvas canvas(metafile, screen);
        ReleaseDC(nullptr, screen);
        canvas.Brush = {style.light, bsSolid};
        canvas.FillRect({0, 0, metafile.Width(), metafile.Height()});
        canvas.Brush = {style.dark, bsSolid};
        PaintModuleRuns(canvas, layoutOf(matrix, style));
    }
    return metafile;
}

std::vector<std::uint8_t> MatrixPictureBytes(const TModuleMatrix& matrix, const TMatrixStyle& style, const std::string& type)
{
    const std::string t = AsciiLower(type);
    if (t == "png") return PngBytes(MatrixBitmap(matrix, style));
    if (t == "bmp") return BmpBytes(MatrixBitmap(matrix, style));
    if (t == "pbm") return PbmBytes(MatrixBitmap(matrix, style));
    if (t == "svg" || t == "eps" || t == "pdf") {
        const TMetafile metafile = MatrixMetafile(matrix, style);
        TPageStyle page;
        page.width = metafile.Width();
        page.height = metafile.Height();
        page.dark = style.dark;
        if (t == "pdf") return PdfBytes(metafile, page);
        const std::string text = t == "svg" ? SvgText(metafile, page) : EpsText(metafile, page);
        return {text.begin(), text.end()};
    }
    throw Exception("no picture type " + type + " for a module matrix (png, bmp, pbm, svg, eps, pdf)");
}

void SaveMatrixPicture(const TModuleMatrix& matrix, const TMatrixStyle& style, const std::string& path)
{
    // The bytes are complete before the file layer is called, so a bad matrix or an unknown
    // extension throws with the path untouched.
    const std::vector<std::uint8_t> bytes = MatrixPictureBytes(matrix, style, extensionOf(path));
    WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace tessmaru
