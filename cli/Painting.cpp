// SPDX-License-Identifier: MIT
// Painting and writing: the component set up for the output, the series painted within the
// size guard, the output written, and --info.
#include "RunSteps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "Bitmap.h"
#include "FileIO.h"
#include "Metafile.h"
#include "ModuleMatrix.h"
#include "OptionTable.h"
#include "Outputs.h"
#include "Strings.h"
#include "Terminal.h"
#include "Text.h"

namespace tessmaru::cli {
namespace {

// The space a comment needs above or below the symbols: its line.
std::int32_t lineHeight(const TFont& font, const std::string& utf8)
{
    return TTextEngine::Screen().Measure(font, utf8).Height;
}

// Without Match the picture keeps the control's size: give the control the size of
// the grid (turned as the picture will be) and start from a picture in the colour
// that the PNG writes transparent, since the painter leaves the background alone
// (a BMP, which has no transparency, starts white).
void prepareTransparentPicture(TQRCode& qr, const Options& o, OutputType type)
{
    const bool quarter = o.angle == 90 || o.angle == 270;
    const std::int32_t w = qr.GetSymbolWidthA(), h = qr.GetSymbolHeightA();
    qr.SetWidth((quarter ? h : w) + o.left);
    qr.SetHeight((quarter ? w : h) + o.top);
    auto picture = std::make_unique<TBitmap>(qr.Width(), qr.Height(), pf32bit);
    picture->Canvas().Brush = {type == OutputType::png ? TransparentKey(o) : clWhite, bsSolid};
    picture->Canvas().FillRect({0, 0, qr.Width(), qr.Height()});
    qr.Picture.SetGraphic(std::move(picture));
}

// Without space of its own a line of text above or below the symbols is drawn over
// the neighbouring cells: a comment, and the numbers the component puts beside it
// or in its place in a series of more than one symbol, covered the finder patterns
// of the row above and below. Unless --space-up or --space-down is given, the space
// is the line. It waits for the count the search found.
void keepSpaceForText(TQRCode& qr, const Options& o)
{
    const bool numbers = qr.Count() > 1 && o.numbering != nbrNone;
    const auto space = [&](std::int32_t given, const std::string& comment) {
        if (given != 0 || (comment.empty() && !numbers)) return given;
        return lineHeight(qr.ComFont(), numbers ? std::to_string(qr.Count()) + " " + comment : comment);
    };
    qr.SetSymbolSpaceUp(space(o.spaceUp, o.commentUp));
    qr.SetSymbolSpaceDown(space(o.spaceDown, o.commentDown));
}

// --size: the largest whole scale whose symbol and quiet zone fit the side, the
// pixels left over added to the quiet zone as the spaces of the cell, the odd one
// right and below.
void fitSize(TQRCode& qr, const Options& o, std::int32_t version)
{
    const std::int32_t smallest = 17 + 4 * version + 2 * o.margin;
    if (o.size < smallest)
        throw Failure{exitUsage, "--size " + std::to_string(o.size) + " is too small for version " +
                                     std::to_string(version) + " with a quiet zone of " + std::to_string(o.margin) +
                                     " modules: the smallest is " + std::to_string(smallest)};
    const std::int32_t scale = std::min(o.size / smallest, maxModuleScale), rest = o.size - smallest * scale;
    qr.SetModuleScale(scale);
    qr.SetSymbolSpaceLeft(rest / 2);
    qr.SetSymbolSpaceRight(rest - rest / 2);
    qr.SetSymbolSpaceUp(rest / 2);
    qr.SetSymbolSpaceDown(rest - rest / 2);
}

// The bytes a bitmap picture takes: rows of one bit a pixel padded to 4 bytes, or 4
// bytes a pixel.
std::uint64_t pictureBytes(const TQRCode& qr, std::uint64_t w, std::uint64_t h)
{
    if (qr.OneBitPicture() && !qr.Transparent()) return (w + 31) / 32 * 4 * h;
    return w * h * 4;
}

std::string pbmText(TQRCode& qr)
{
    std::string text;
    for (const std::string& line : qr.GetPBM()) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string textOutput(TQRCode& qr, const Options& o, OutputType type)
{
    switch (type) {
    case OutputType::pbmtext: return pbmText(qr);
    case OutputType::utf8: return TerminalText(qr, o.terminalColours ? TerminalStyle::coloured : TerminalStyle::ink);
    case OutputType::utf8i: return TerminalText(qr, TerminalStyle::lightInk);
    case OutputType::ansi: return TerminalText(qr, TerminalStyle::ansi);
    case OutputType::ascii: return TerminalText(qr, TerminalStyle::ascii);
    default: throw Exception("not a text output");
    }
}

void writeText(const std::string& text, const std::string& path, std::ostream& out)
{
    if (!path.empty() && path != "-") return WriteWholeFile(path, text.data(), text.size());
    errno = 0;
    out << text << std::flush;
    if (!out)
        throw EFileError(std::string("Cannot write standard output: ") + (errno ? std::strerror(errno) : "write error"));
}

// Each symbol's segments as mode letter and characters (kanji: two bytes each),
// "B12,N30,A5"; the symbols of a series apart by ';'.
std::string segmentList(TQRCode& qr)
{
    std::string list;
    for (std::int32_t k = 1; k <= qr.Count(); ++k) {
        if (k > 1) list += ';';
        const std::vector<TQRSegment> segments = qr.SymbolSegments(k);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const TQRSegment& s = segments[i];
            if (i) list += ',';
            list += "NABK"[s.mode];
            list += std::to_string(s.mode == modeKanji ? s.length / 2 : s.length);
        }
    }
    return list;
}

} // namespace

void warnAboutFont(const TFont& font, std::ostream& err)
{
    const std::string asked = AsciiLower(font.Name), found = AsciiLower(TTextEngine::Screen().FaceFor(font, U'A').Family);
    // fontconfig's generic families and the Windows Japanese families, which the
    // platform draws with the IPA faces on purpose.
    static const char* const standIns[] = {"sans",       "sans-serif", "serif",      "monospace",    "mono",   "ms gothic",
                                           "ms pgothic", "ms mincho",  "ms pmincho", "ms ui gothic", "meiryo", "meiryo ui"};
    if (asked == found || std::find(std::begin(standIns), std::end(standIns), asked) != std::end(standIns) ||
        static_cast<unsigned char>(asked[0]) >= 0x80)
        return;
    err << "tessmaru: warning: no font family " << Quoted(font.Name) << " is installed; the comments use "
        << Quoted(TTextEngine::Screen().FaceFor(font, U'A').Family) << "\n";
}

// Puts the settings into the component while painting is off, so that the result
// does not hang on the order of the writes. The data comes after.
void configure(TQRCode& qr, const Options& o, const RunSetup& setup)
{
    qr.SetSymbolEnabled(false);
    const OutputType type = setup.type;
    const bool picture = isPicture(type);
    qr.SetEmode(o.emode);
    qr.SetSplit(o.split);
    qr.SetEci(std::max(o.eci, 0)); // the bytes of -i as they are; a text sets its own
    qr.SetEclevel(o.level);
    qr.SetMasktype(o.mask);
    // Past the component's 10 through its ModuleScale.
    const std::int32_t scale = o.scale > 0 ? o.scale : picture ? 8 : 1;
    qr.SetPxmag(std::min(scale, 10));
    qr.SetModuleScale(scale);
    qr.SetMargin(o.margin);
    qr.SetMode(o.series);
    qr.SetCount(std::max(o.count, 1));
    qr.SetColumn(o.columns);
    qr.SetNumbering(o.numbering);
    // A Netpbm bitmap is black on white, whatever the colours.
    const bool pbm = type == OutputType::pbm;
    qr.SetSymbolColor(pbm ? clBlack : o.fg);
    qr.SetBackColor(pbm ? clWhite : o.bg);
    // Nothing but the two colours (or a PBM, whose text is drawn in black where a
    // glyph covers half a pixel): painted one bit a pixel, the rows of the file.
    qr.SetOneBitPicture(pbm || (isBitmap(type) && !o.transparent && !drawsText(o)));
    qr.SetAngle(o.angle);
    qr.SetReverse(o.mirror);
    qr.SetSymbolSpaceLeft(o.spaceLeft);
    qr.SetSymbolSpaceRight(o.spaceRight);
    qr.SetSymbolLeft(o.left);
    qr.SetSymbolTop(o.top);
    qr.SetCommentUpLoc(o.commentUpLoc);
    qr.SetCommentDownLoc(o.commentDownLoc);
    qr.SetCommentCodePage(setup.commentCodePage);
    qr.SetCommentUp(setup.commentUp);
    qr.SetCommentDown(setup.commentDown);
    if (!o.font.empty() || o.fontSize > 0) {
        TFont font = qr.ComFont();
        if (!o.font.empty()) font.Name = o.font;
        if (o.fontSize > 0) font.Height = -o.fontSize;
        qr.SetComFont(&font);
    }
    // The lines of the comments and numbers come with the count (paint).
    qr.SetSymbolSpaceUp(o.spaceUp);
    qr.SetSymbolSpaceDown(o.spaceDown);
    // A metafile needs Match; Match and Transparent exclude each other, and only
    // the painted picture cares.
    if (picture) {
        if (o.transparent && !pbm) qr.SetTransparent(true);
        else qr.SetMatch(true);
        if (!isBitmap(type)) {
            qr.SetMatch(true);
            qr.SetSymbolPicture(type == OutputType::wmf ? picWMF : picEMF);
        }
    }
}

// The most a metafile (EMF, WMF, SVG, EPS or PDF) takes for one rectangle of dark
// modules: its record while the series is recorded, and its part of the file (an SVG
// path step of four numbers of up to ten digits, more than the others take).
constexpr std::uint64_t bytesPerRectangle = sizeof(TMetafileRecord) + 64;

// Refuses, before anything is painted, an output that would take more than the tool
// makes: a bitmap the bytes its pixels take (one bit a pixel for a one-bit picture),
// a metafile its rectangles, a row of N modules holding at most (N + 1) / 2 runs of
// dark ones, however large it is drawn; a text its characters. In 64 bits from the parts, not from the component's 32-bit
// sums, which wrap.
void refuseTooLarge(TQRCode& qr, const Options& o, OutputType type)
{
    auto part = [](std::int64_t n) { return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)); };
    const std::uint64_t side = part(qr.GetSymbolWidth()), count = part(qr.Count());
    const std::uint64_t columns = std::clamp<std::uint64_t>(part(qr.Column()), 1, std::max<std::uint64_t>(count, 1));
    const std::uint64_t rows = (count + columns - 1) / columns;
    const std::uint64_t w = columns * (side + part(qr.SymbolSpaceLeft()) + part(qr.SymbolSpaceRight())) + part(o.left);
    const std::uint64_t h = rows * (side + part(qr.SymbolSpaceUp()) + part(qr.SymbolSpaceDown())) + part(o.top);
    const std::uint64_t modules = 17 + 4 * part(qr.Version());
    const bool vector = isPicture(type) && !isBitmap(type);
    const std::uint64_t rectangles = vector ? count * modules * ((modules + 1) / 2) : 0;
    const std::uint64_t pixels = vector ? 0 : pictureBytes(qr, w, h);
    const std::uint64_t size = !isPicture(type) ? count * side * (2 * side + 1)
                                                : std::max(pixels, rectangles * bytesPerRectangle);
    if (size <= o.maxOutputBytes) return;
    throw Failure{exitNoFit, "the output would need " + std::to_string(size >> 20) + " MiB (" + std::to_string(w) + " x " +
                                 std::to_string(h) + " pixels" +
                                 (vector ? ", up to " + std::to_string(rectangles) + " rectangles of dark modules" : "") +
                                 "), more than the " + std::to_string(o.maxOutputBytes >> 20) + " MiB the tool makes; use " +
                                 (vector ? "fewer symbols, or a picture" : "a smaller --scale or fewer symbols")};
}

// Paints the series once, at the count and version of the searches, within the size
// guard; text outputs read the series from the searches' dry run.
void paint(TQRCode& qr, const Options& o, OutputType type)
{
    const bool picture = isPicture(type);
    const std::int32_t v = searchSeries(qr, o, picture);
    if (picture) keepSpaceForText(qr, o); // painting stays off until the real paint
    if (picture && o.size > 0) fitSize(qr, o, v);
    refuseTooLarge(qr, o, type);
    qr.SetSymbolDebug(false);
    if (!picture) return;
    if (o.transparent && isBitmap(type) && type != OutputType::pbm) prepareTransparentPicture(qr, o, type);
    qr.SetSymbolEnabled(true);
    if (!qr.SymbolDisped()) throw noFit(qr, o, "version " + std::to_string(v) + "-" + levelName(o.level));
}

// The bytes of the output, for a file that the caller writes.
std::vector<std::uint8_t> outputBytes(TQRCode& qr, const Options& o, OutputType type)
{
    if (isPicture(type)) return PictureBytes(qr, type, SettingsOf(o));
    const std::string text = textOutput(qr, o, type);
    return {text.begin(), text.end()};
}

void writeOutput(TQRCode& qr, const Options& o, OutputType type, const std::string& path, std::ostream& out)
{
    if (isPicture(type)) return WritePicture(qr, type, path, SettingsOf(o));
    writeText(textOutput(qr, o, type), path, out);
}

void printInfo(TQRCode& qr, std::ostream& err, const std::string& where)
{
    err << where << "version=" << qr.Version() << " level=" << levelName(qr.Eclevel()) << " mode=" << qr.EmodeR()
        << " mask=" << qr.MasktypeR() << " count=" << qr.Count() << " len=" << qr.Len()
        << " split=" << (qr.Split() == splitMinimal ? "minimal" : "classic") << " segments=" << segmentList(qr);
    if (qr.Eci() != 0) err << " eci=" << qr.Eci();
    err << "\n";
}

void makeAndWrite(TQRCode& qr, const Options& o, OutputType type, const std::string& path, std::ostream& out,
                  std::ostream& err, const std::string& where)
{
    if (WritesSymbolFiles(o)) {
        writeSymbolFiles(qr, o, type);
    } else {
        paint(qr, o, type);
        if (o.verify) verifyOutput(qr, o, type);
        writeOutput(qr, o, type, path, out);
    }
    if (o.info) printInfo(qr, err, where);
}

} // namespace tessmaru::cli
