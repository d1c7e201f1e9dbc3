// SPDX-License-Identifier: MIT
// A file a symbol: a series whose -o is a pattern writes each symbol into its own
// file. The grid is painted upright as for one file, each cell (its spaces, quiet
// zone, comments and number as the grid shows them) taken out of it, then turned
// and mirrored on its own as the grid would have been.
#include "RunSteps.h"

#include <cstring>
#include <stdexcept>

#include "Batch.h"
#include "Bitmap.h"
#include "FileIO.h"
#include "Metafile.h"
#include "Outputs.h"

namespace tessmaru::cli {
namespace {

// The component's own turn and mirror, for a picture of one cell.
struct Turner : TQRCode {
    void turn(const TBitmap& cell, std::int32_t angle, bool mirror)
    {
        SetSymbolEnabled(false);
        SetAngle(angle);
        SetReverse(mirror);
        Picture.Assign(&cell);
        RotatePicture(angle);
    }
};

TBitmap cropBitmap(const TBitmap& grid, const TRect& r)
{
    TBitmap cell(r.Right - r.Left, r.Bottom - r.Top, grid.PixelFormat());
    if (grid.BitsPerPixel() < 24) cell.SetPalette(grid.Palette());
    const int bits = grid.BitsPerPixel();
    for (std::int32_t y = 0; y < cell.Height(); ++y) {
        if (bits % 8 == 0) {
            std::memcpy(cell.ScanLine(y), grid.ScanLine(r.Top + y) + std::size_t(r.Left) * (bits / 8),
                        std::size_t(cell.Width()) * (bits / 8));
            continue;
        }
        for (std::int32_t x = 0; x < cell.Width(); ++x) cell.SetRawPixel(x, y, grid.RawPixel(r.Left + x, r.Top + y));
    }
    return cell;
}

// The records inside the cell, moved to its corner: fills cut to it, the texts
// that start in it.
TMetafile cropMetafile(const TMetafile& grid, const TRect& r, std::int32_t extra)
{
    TMetafile cell;
    cell.SetWidth(r.Right - r.Left + extra);
    cell.SetHeight(r.Bottom - r.Top + extra);
    std::vector<TMetafileRecord> records;
    for (const TMetafileRecord& record : grid.Records()) {
        if (const auto* fill = std::get_if<TFillRecord>(&record)) {
            const TRect& f = fill->Rect;
            const TRect cut{std::max(f.Left, r.Left) - r.Left, std::max(f.Top, r.Top) - r.Top,
                            std::min(f.Right, r.Right) - r.Left, std::min(f.Bottom, r.Bottom) - r.Top};
            if (cut.Left < cut.Right && cut.Top < cut.Bottom) records.push_back(TFillRecord{cut, fill->Color});
            continue;
        }
        TTextRecord text = std::get<TTextRecord>(record);
        if (text.X < r.Left || text.X >= r.Right || text.Y < r.Top || text.Y >= r.Bottom) continue;
        text.X -= r.Left;
        text.Y -= r.Top;
        records.push_back(std::move(text));
    }
    cell.SetRecords(std::move(records));
    return cell;
}

} // namespace

bool WritesSymbolFiles(const Options& o)
{
    if (o.batch || o.series == qrSingle) return false;
    try {
        FilePattern pattern(o.output);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

void writeSymbolFiles(TQRCode& qr, const Options& o, OutputType type)
{
    // Painted upright; each cell is turned by itself.
    qr.SetAngle(0);
    qr.SetReverse(false);
    Options upright = o;
    upright.angle = 0;
    upright.mirror = false;
    paint(qr, upright, type);
    // The cells' pixels are those of the upright series, turned without loss.
    if (o.verify) verifyOutput(qr, upright, type);

    const FilePattern pattern(o.output);
    const PictureSettings settings = SettingsOf(o);
    const std::int32_t w = qr.GetSymbolWidthS(), h = qr.GetSymbolHeightS(), columns = std::min(qr.Column(), qr.Count());
    for (std::int32_t k = 0; k < qr.Count(); ++k) {
        const std::int32_t x = o.left + k % columns * w, y = o.top + k / columns * h;
        const TRect cell{x, y, x + w, y + h};
        std::vector<std::uint8_t> bytes;
        if (isBitmap(type)) {
            TBitmap picture = cropBitmap(qr.Picture.Bitmap(), cell);
            Turner turner;
            if (o.angle != 0 || o.mirror) {
                turner.turn(picture, o.angle, o.mirror);
                picture = turner.Picture.Bitmap();
            }
            bytes = PictureBytes(&picture, nullptr, picture.Width(), picture.Height(), type, settings);
        } else {
            // The metafiles keep the component's extra pixel each way.
            const bool metafile = type == OutputType::emf || type == OutputType::wmf;
            const TMetafile picture = cropMetafile(qr.Picture.Metafile(), cell, metafile ? 1 : 0);
            bytes = PictureBytes(nullptr, &picture, w, h, type, settings);
        }
        WriteWholeFile(pattern.For(static_cast<std::uint64_t>(k) + 1), bytes.data(), bytes.size());
    }
}

} // namespace tessmaru::cli
