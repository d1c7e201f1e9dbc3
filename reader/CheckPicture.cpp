// SPDX-License-Identifier: MIT
// The component's picture read back through the reader module.
#include "CheckPicture.h"

#include "Bitmap.h"
#include "Errors.h"
#include "Metafile.h"
#include "OpenReader.h"

namespace tessmaru {
namespace {

// Every step-th pixel of every step-th row.
TGrayPicture sampled(const TGrayPicture& p, std::int32_t step)
{
    TGrayPicture s;
    s.Width = (p.Width + step - 1) / step;
    s.Height = (p.Height + step - 1) / step;
    s.Pixels.resize(static_cast<std::size_t>(s.Width) * static_cast<std::size_t>(s.Height));
    for (std::int32_t y = 0; y < s.Height; ++y) {
        const std::uint8_t* from = p.Pixels.data() + static_cast<std::size_t>(y * step) * static_cast<std::size_t>(p.Width);
        std::uint8_t* to = s.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.Width);
        for (std::int32_t x = 0; x < s.Width; ++x) to[x] = from[x * step];
    }
    return s;
}

} // namespace

std::vector<TBytes> PiecesOf(const TQRCode& qr)
{
    std::vector<TBytes> pieces;
    const std::uint8_t* data = qr.Memory();
    for (std::int32_t k = 1; k <= qr.Count(); ++k) pieces.emplace_back(data + qr.Offset(k - 1), data + qr.Offset(k));
    return pieces;
}

TCheckResult CheckPicture(TQRCode& qr, std::optional<TColor> background)
{
    TGrayPicture picture;
    if (const TMetafile* m = qr.Picture.AsMetafile(); m && qr.SymbolPicture() != picBMP) {
        picture = GrayPictureOf(*m);
    } else {
        picture = GrayPictureOf(qr.Picture.Bitmap(), background);
        // One symbol at an even scale from 4 up: every (scale / 2)th pixel of every
        // (scale / 2)th row, which takes exactly two of each module's rows and
        // columns wherever the symbol stands, so that the reader sees the same
        // modules at two pixels each, in a sixteenth of the pixels at scale 8.
        const std::int32_t scale = qr.Pxmag();
        if (qr.Count() == 1 && scale >= 4 && scale % 2 == 0) picture = sampled(picture, scale / 2);
    }
    TCheckResult c;
    if (std::string why; !Reader().check(picture, PiecesOf(qr), c, why)) throw Exception(why);
    return c;
}

} // namespace tessmaru
