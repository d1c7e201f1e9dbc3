// SPDX-License-Identifier: MIT
// --verify: every symbol of the output read back from its pixels before the run
// reports success, and --read: the data of a series back from its pictures.
#include <ostream>

#include "Bitmap.h"
#include "FileIO.h"
#include "Metafile.h"
#include "OptionTable.h"
#include "Outputs.h"
#include "ReaderModule.h"
#include "ReaderParts.h"
#include "RunSteps.h"
#include "SymbolReader.h"

namespace tessmaru::cli {
namespace {

// The pieces of the series as cut last: what each symbol was made to hold.
std::vector<TBytes> piecesOf(TQRCode& qr)
{
    std::vector<TBytes> pieces;
    const std::uint8_t* data = qr.Memory();
    for (std::int32_t k = 1; k <= qr.Count(); ++k) pieces.emplace_back(data + qr.Offset(k - 1), data + qr.Offset(k));
    return pieces;
}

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

// The symbols of the PBM text, each its own picture: its pixel rows after the
// header and the two empty lines before every symbol.
TCheckResult check(const TGrayPicture& picture, const std::vector<TBytes>& expected)
{
    TCheckResult c;
    if (std::string why; !Reader().check(picture, expected, c, why)) throw Exception(why);
    return c;
}

TCheckResult checkPbmText(TQRCode& qr, const std::vector<TBytes>& pieces)
{
    const std::vector<std::string>& lines = qr.GetPBM();
    const std::int32_t side = qr.GetSymbolWidth();
    std::size_t at = 3;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        at += 2;
        TGrayPicture p;
        p.Width = p.Height = side;
        p.Pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 255);
        for (std::int32_t y = 0; y < side && at < lines.size(); ++y, ++at)
            for (std::int32_t x = 0; x < side; ++x)
                if (lines[at][static_cast<std::size_t>(2 * x + 1)] == '1')
                    p.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)] = 0;
        TCheckResult c = check(p, {pieces[k]});
        if (!c.Ok) {
            c.Symbol = static_cast<std::int32_t>(k + 1);
            if (pieces.size() > 1)
                c.Message = "symbol " + std::to_string(k + 1) + " of " + std::to_string(pieces.size()) + ": " + c.Message;
            return c;
        }
    }
    return {true, 0, ""};
}

} // namespace

void verifyOutput(TQRCode& qr, const Options& o, OutputType type)
{
    const std::vector<TBytes> pieces = piecesOf(qr);
    TCheckResult c;
    if (!isPicture(type)) c = checkPbmText(qr, pieces);
    else if (!isBitmap(type)) c = check(GrayPictureOf(qr.Picture.Metafile()), pieces);
    else {
        const bool keyed = o.transparent && type == OutputType::png;
        TGrayPicture picture = GrayPictureOf(qr.Picture.Bitmap(), keyed ? std::optional(TransparentKey(o)) : std::nullopt);
        // One symbol at an even scale from 4 up: every (scale / 2)th pixel of every
        // (scale / 2)th row, which takes exactly two of each module's rows and
        // columns wherever the symbol stands, so that the reader sees the same
        // modules at two pixels each, in a sixteenth of the pixels at scale 8.
        const std::int32_t scale = qr.Pxmag();
        if (qr.Count() == 1 && scale >= 4 && scale % 2 == 0) picture = sampled(picture, scale / 2);
        c = check(picture, pieces);
    }
    if (!c.Ok) throw Failure{exitUnread, "--verify: " + c.Message + "; nothing was written"};
}

int RunRead(const Options& o, std::ostream& out, std::ostream& err)
{
    return guarded(err, [&] {
        std::vector<TReadSymbol> symbols;
        for (std::size_t i = 0; i < o.readFiles.size(); ++i) {
            const std::string& path = o.readFiles[i];
            if (!FileExists(path))
                throw Failure{exitFile, "cannot open file " + Quoted(path) + ": No such file or directory"};
            TGrayPicture picture;
            try {
                const TBytes file = ReadWholeFile(path, std::size_t{1} << 30);
                if (!IsJpegFile(file)) picture = DecodeRasterFile(file);
                else if (std::string why; !Reader().jpeg(file, picture, why)) throw Exception(why);
            } catch (const EFileError&) {
                throw;
            } catch (const Exception& e) {
                throw Failure{exitFile, "cannot read " + Quoted(path) + ": " + e.what()};
            }
            std::vector<TReadSymbol> found;
            if (std::string why; !Reader().read(picture, static_cast<std::int32_t>(i), found, why)) throw Exception(why);
            if (found.empty()) err << "tessmaru: warning: no QR Code symbol found in " << Quoted(path) << "\n";
            symbols.insert(symbols.end(), found.begin(), found.end());
        }
        const TSeriesData d = AssembleSeries(std::move(symbols));
        if (o.info) err << d.Info;
        if (!d.Ok) throw Failure{exitNoFit, d.Message + "; nothing was written"};
        if (!o.output.empty() && o.output != "-") {
            WriteWholeFile(o.output, d.Bytes.data(), d.Bytes.size());
        } else {
            out.write(reinterpret_cast<const char*>(d.Bytes.data()), static_cast<std::streamsize>(d.Bytes.size()));
            out.flush();
            if (!out) throw EFileError("Cannot write standard output");
        }
        return exitOk;
    });
}

} // namespace tessmaru::cli
