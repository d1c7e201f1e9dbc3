// SPDX-License-Identifier: MIT
// --verify: every symbol of the output read back from its pixels before the run
// reports success, and --read: the data of a series back from its pictures.
#include <ostream>

#include "CheckPicture.h"
#include "FileIO.h"
#include "OpenReader.h"
#include "OptionTable.h"
#include "Outputs.h"
#include "ReaderParts.h"
#include "RunSteps.h"
#include "SymbolReader.h"

namespace tessmaru::cli {
namespace {

// A false return from the reader means the check could not be carried out, and becomes an
// exception carrying its reason. A check that ran but found a bad symbol returns normally with Ok
// false, so callers must still test Ok.
TCheckResult check(const TGrayPicture& picture, const std::vector<TBytes>& expected)
{
    TCheckResult c;
    if (std::string why; !Reader().check(picture, expected, c, why)) throw Exception(why);
    return c;
}

// The symbols of the PBM text, each its own picture: its pixel rows after the
// header and the two empty lines before every symbol.
TCheckResult checkPbmText(TQRCode& qr, const std::vector<TBytes>& pieces)
{
    const std::vector<std::string>& lines = qr.GetPBM();
    const std::int32_t side = qr.GetSymbolWidth();
    // The header takes three lines and each symbol is preceded by two empty ones. With a side of
    // 29, the first symbol's rows are 5 to 33, which leaves at on 34, and the next symbol starts
    // at 36.
    std::size_t at = 3;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        at += 2;
        TGrayPicture p;
        p.Width = p.Height = side;
        // Every pixel starts light, so only the '1' tokens need writing. Tokens are two characters
        // wide with the digit second: pixel 3 is character 7 of its line.
        p.Pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 255);
        for (std::int32_t y = 0; y < side && at < lines.size(); ++y, ++at)
            for (std::int32_t x = 0; x < side; ++x)
                if (lines[at][static_cast<std::size_t>(2 * x + 1)] == '1')
                    p.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)] = 0;
        TCheckResult c = check(p, {pieces[k]});
        // The first symbol that fails ends the check. Symbol counts from 1, and the message names
        // the symbol only when the series has more than one.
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
    // Only a PNG made with the transparent option passes its key colour to the check; other
    // pictures pass nullopt.
    const bool keyed = o.transparent && type == OutputType::png;
    const TCheckResult c = isPicture(type) ? CheckPicture(qr, keyed ? std::optional(TransparentKey(o)) : std::nullopt)
                                           : checkPbmText(qr, PiecesOf(qr));
    if (!c.Ok) throw Failure{exitUnread, "--verify: " + c.Message + "; nothing was written"};
}

// All pictures are decoded before the series is assembled, and output is opened only after that
// succeeds, so a failure on a later picture leaves no partial data behind. A picture without
// symbols only causes a warning.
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
                // Passed on unchanged, ahead of the general handler, which would otherwise wrap it
                // in a second "cannot read" message.
                throw;
            } catch (const Exception& e) {
                throw Failure{exitFile, "cannot read " + Quoted(path) + ": " + e.what()};
            }
            std::vector<TReadSymbol> found;
            // The index i ties the symbols found to their picture. This call stands outside the
            // try block, so a reader failure here is not reported as an unreadable file.
            if (std::string why; !Reader().read(picture, static_cast<std::int32_t>(i), found, why)) throw Exception(why);
            if (found.empty()) err << "tessmaru: warning: no QR Code symbol found in " << Quoted(path) << "\n";
            symbols.insert(symbols.end(), found.begin(), found.end());
        }
        const TSeriesData d = AssembleSeries(std::move(symbols));
        // Printed before the result is tested, so the list of what was found also appears when the
        // series cannot be assembled.
        if (o.info) err << d.Info;
        if (!d.Ok) throw Failure{exitNoFit, d.Message + "; nothing was written"};
        if (!o.output.empty() && o.output != "-") {
            WriteWholeFile(o.output, d.Bytes.data(), d.Bytes.size());
        } else {
            // The bytes go out as they are, with no newline added. The flush comes before the test
            // because a buffered write may fail only when it is flushed.
            out.write(reinterpret_cast<const char*>(d.Bytes.data()), static_cast<std::streamsize>(d.Bytes.size()));
            out.flush();
            if (!out) throw EFileError("Cannot write standard output");
        }
        return exitOk;
    });
}

} // namespace tessmaru::cli
