// SPDX-License-Identifier: MIT
// Symbols read back from pictures, by zxing-cpp: the check that a picture reads as
// the data it was made to hold, and the data of a series put together again from
// the pictures of its symbols.
//
//     tessmaru::TGrayPicture p = tessmaru::GrayPictureOf(bitmap);
//     tessmaru::TCheckResult c = tessmaru::CheckSymbols(p, {bytesOfSymbol1, ...});
//     if (!c.Ok) ... c.Symbol, c.Message ...
//
//     std::vector<tessmaru::TReadSymbol> found = tessmaru::ReadSymbols(p);
//     tessmaru::TSeriesData d = tessmaru::AssembleSeries(found);
//     if (d.Ok) ... d.Bytes ...
//
// Everything here may run on several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessmaru {

class TBitmap;
class TMetafile;

using TBytes = std::vector<std::uint8_t>;

// 8-bit gray, row-major without padding: 0 black, 255 white.
struct TGrayPicture {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Pixels;
};

// A bitmap of any pixel format in gray (its colours by luminance); pixels of the
// colour background, when given, are white (a transparent picture's key colour).
TGrayPicture GrayPictureOf(const TBitmap& bitmap, std::optional<std::uint32_t> background = std::nullopt);
// A metafile drawn at its own scale, one pixel a unit, on white.
TGrayPicture GrayPictureOf(const TMetafile& metafile);

// A picture file in gray: PNG, BMP (uncompressed), the Netpbm formats P1 to P6,
// and JPEG, told by their first bytes. Exception with the reason for anything else
// or a damaged file.
TGrayPicture DecodePictureFile(const TBytes& file);

// One symbol found in a picture.
struct TReadSymbol {
    TBytes Bytes;                 // the data as its segments hold it (kanji as Shift JIS pairs)
    double X = 0, Y = 0;          // its centre in the picture, in pixels
    double Side = 0;              // its side in pixels
    double Module = 0;            // pixels a module, measured on its top left finder pattern
    std::int32_t Orientation = 0; // degrees it is turned clockwise: 0, 90, 180 or 270
    bool Mirrored = false;
    std::int32_t Index = -1;  // structured append: 0-based place in the series, -1 without header
    std::int32_t Count = -1;  // structured append: symbols in the series
    std::int32_t Parity = -1; // structured append: the parity byte
    std::int32_t Picture = 0; // which picture of several it came from (0-based)
};

// Every QR Code symbol of the picture, each once. Where symbols stand so close
// that the reader misses some beside the others, the picture is read again with
// those it found blanked out, until nothing new turns up.
std::vector<TReadSymbol> ReadSymbols(const TGrayPicture& picture, std::int32_t pictureNumber = 0);

// Whether each of expected (the bytes of symbol 1, 2, ... of a series; one for a
// single symbol) reads back from the picture exactly. A symbol with a structured
// append header is held to the piece of its place; the others to any piece not
// yet matched. Symbol is the first that does not read back (1-based; 0 when all
// do), Message what the reader saw instead.
struct TCheckResult {
    bool Ok = false;
    std::int32_t Symbol = 0;
    std::string Message;
};
TCheckResult CheckSymbols(const TGrayPicture& picture, const std::vector<TBytes>& expected);

// The data of one series, from symbols read out of one or several pictures:
// by their structured append headers where they have them (every place present,
// one series only, the parity checked); otherwise in the order of the pictures,
// and within a picture by where they stand in the grid, rows then columns, the
// picture's quarter turn and mirror undone (the symbols' own orientation tells
// them). Info lists what was found, one line a symbol and one for the series.
struct TSeriesData {
    bool Ok = false;
    TBytes Bytes;
    std::string Message; // why not, when not Ok
    std::string Info;
};
TSeriesData AssembleSeries(std::vector<TReadSymbol> symbols);

} // namespace tessmaru
