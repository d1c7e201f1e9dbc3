// SPDX-License-Identifier: MIT
#include "Tool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "Bitmap.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "Errors.h"
#include "FileIO.h"
#include "OptionTable.h"
#include "Outputs.h"
#include "Terminal.h"
#include "Text.h"
#include "WatchSources.h"

namespace tessmaru::cli {
namespace {

constexpr const char* modeNames[] = {"numeric", "alnum", "byte", "kanji"};

bool isPicture(OutputType t) { return t != OutputType::pbmtext && t != OutputType::utf8 && t != OutputType::utf8i; }

bool isBitmap(OutputType t) { return t == OutputType::png || t == OutputType::bmp || t == OutputType::pbm; }

// Whether the picture shows any text: the comments, or the numbers of a series.
bool drawsText(const Options& o)
{
    return !o.commentUp.empty() || !o.commentDown.empty() || (o.series != qrSingle && o.numbering != nbrNone);
}

struct Failure {
    int code;
    std::string message;
};

std::string levelName(std::int32_t level) { return std::string(1, "LMQH"[level]); }

std::string modeName(std::int32_t emode) { return emode < 0 ? "auto" : modeNames[emode]; }

void warnLost(std::size_t lost, const char* what, const std::string& codepage, std::ostream& err, const std::string& where)
{
    if (lost > 0)
        err << "tessmaru: " << where << "warning: " << lost << " character(s) of the " << what << " are not in code page "
            << codepage << " and became '?'; use --codepage utf-8 (or auto) to keep them\n";
}

// UTF-8 as typed in the code page, with a warning for the characters it lacks.
std::string ansi(const std::string& utf8, const char* what, std::ostream& err, const std::string& where)
{
    std::size_t lost = 0;
    std::string s = ToAnsi(utf8, &lost);
    warnLost(lost, what, AnsiCodePage(), err, where);
    return s;
}

bool isUtf8Name(std::string name)
{
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "utf-8" || name == "utf8" || name == "65001";
}

bool isUtf8(const std::uint8_t* p, std::int32_t n)
{
    for (std::int32_t i = 0; i < n;) {
        const std::uint8_t b = p[i];
        const std::int32_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > n) return false;
        for (std::int32_t k = 1; k < length; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// True when code page 932 keeps every character of the text: it converts to the
// code page and back to itself, and, for data, the readers' Shift JIS gives it back
// too (they read 0x8160 as U+301C and 0x5C as U+00A5, where the code page has
// U+FF5E and the backslash). ASCII alone is the same in every encoding. Leaves the
// process's code page alone: batches judge their texts on several threads.
bool keptIn932(const std::string& text, bool data)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
    std::size_t lost = 0;
    const std::string bytes = ToCodePage("932", text, &lost);
    if (lost > 0 || FromCodePage("932", bytes) != text) return false;
    if (!data) return true;
    return text.find_first_of("\\~") == std::string::npos && FromCodePage("SHIFT_JIS", bytes) == text;
}

// The process's code page for a run. Under auto it is 932 when that keeps the
// comments, so that the texts it keeps go in as 932 (Japanese in kanji mode, as
// compact as it can be); otherwise UTF-8, which keeps everything.
std::string processCodePage(const Options& o)
{
    if (isUtf8Name(o.codepage)) return "utf-8";
    if (o.codepage != "auto") return o.codepage;
    return keptIn932(o.commentUp, false) && keptIn932(o.commentDown, false) ? "932" : "utf-8";
}

// The bytes of a text for the symbols and their designator: --eci when given;
// under auto the text in code page 932 when that keeps it (no designator), else its
// UTF-8 with ECI 26; under utf-8 UTF-8 with ECI 26; under any other code page the
// text in it, '?' for what it lacks, as it always was.
struct DataText {
    std::string bytes;
    std::int32_t eci;
};

DataText dataText(const Options& o, const std::string& utf8, std::ostream& err, const std::string& where)
{
    const std::string& page = AnsiCodePage();
    const bool asUtf8 = isUtf8Name(page) || (o.codepage == "auto" && !keptIn932(utf8, true));
    std::size_t lost = 0;
    DataText d{ToCodePage(asUtf8 ? "utf-8" : page, utf8, &lost), asUtf8 ? eciUTF8 : 0};
    warnLost(lost, "text", asUtf8 ? "utf-8" : page, err, where);
    if (o.eci >= 0) d.eci = o.eci;
    return d;
}

std::int32_t largestCount(const Options& o)
{
    if (o.count > 0) return o.count;
    return o.series == qrSingle ? 1 : o.series == qrConnect ? 16 : 1024;
}

std::uint64_t symbolLimit(const Options& o, std::int32_t v);

// The most data bytes the series the options ask for can hold: every piece full at
// the version (40 when automatic) in the densest mode the options allow. Reading
// stops one byte past it, so an endless or huge input costs no more.
std::uint64_t dataLimit(const Options& o)
{
    return symbolLimit(o, o.version > 0 ? o.version : 40) * static_cast<std::uint64_t>(largestCount(o));
}

[[noreturn]] void tooMuchData(const Options& o, const std::string& what)
{
    const std::string where = o.version > 0 ? "version " + std::to_string(o.version) + "-" + levelName(o.level)
                                            : "any version at level " + levelName(o.level);
    throw Failure{exitNoFit, "the data does not fit " + where + " in mode " + modeName(o.emode) + ": " + what +
                                 " holds more than the " + std::to_string(dataLimit(o)) + " bytes that " +
                                 std::to_string(largestCount(o)) + " symbol(s) hold"};
}

// Standard input as it is, up to limit bytes.
std::string readUpTo(std::istream* in, std::uint64_t limit)
{
    std::string data;
    if (!in) return data;
    char buf[1 << 16];
    while (data.size() < limit) {
        in->read(buf, static_cast<std::streamsize>(std::min<std::uint64_t>(sizeof buf, limit - data.size())));
        if (in->gcount() <= 0) break;
        data.append(buf, static_cast<std::size_t>(in->gcount()));
    }
    return data;
}

// The escapes of TEXT checked as the component reads them, so that a mistake is
// refused instead of turning every escape of the text off: a '~' opens an escape
// that the next '~' closes, holding pairs of hex digits or nothing ("~~" is '~').
void checkEscapes(const std::string& text)
{
    auto column = [&text](std::size_t at) {
        std::size_t chars = 1;
        for (std::size_t i = 0; i < at; ++i) chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        return std::to_string(chars);
    };
    auto quoted = [&text](std::size_t from, std::size_t to) {
        std::size_t end = std::min(to, from + 24);
        while (end < to && end > from && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        return Quoted(text.substr(from, end - from) + (end < to ? "..." : ""));
    };
    for (std::size_t open = text.find('~'); open != std::string::npos; open = text.find('~', open + 1)) {
        const std::size_t close = text.find('~', open + 1);
        const std::string where = " at character " + column(open);
        if (close == std::string::npos)
            throw Failure{exitUsage, "bad escape " + quoted(open, text.size()) + where +
                                         ": no '~' closes it (write ~~ for a '~' itself)"};
        const std::string inner = text.substr(open + 1, close - open - 1);
        if (inner.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw Failure{exitUsage, "bad escape " + quoted(open, close + 1) + where +
                                         ": an escape holds hex digits only (write ~~ for a '~' itself)"};
        if (inner.size() % 2 != 0)
            throw Failure{exitUsage, "bad escape " + quoted(open, close + 1) + where + ": an odd number of hex digits"};
        open = close;
    }
}

// The space a comment needs above or below the symbols: its line.
std::int32_t lineHeight(const TFont& font, const std::string& utf8)
{
    return TTextEngine::Screen().Measure(font, utf8).Height;
}

void warnAboutFont(const TFont& font, std::ostream& err)
{
    std::string asked = font.Name, found = TTextEngine::Screen().FaceFor(font, U'A').Family;
    auto lower = [](std::string& s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    lower(asked);
    lower(found);
    // fontconfig's generic families and the Windows Japanese families, which the
    // platform draws with the IPA faces on purpose.
    static const char* const standIns[] = {"sans",      "sans-serif", "serif",      "monospace",    "mono",
                                           "ms gothic", "ms pgothic", "ms mincho",  "ms pmincho",   "ms ui gothic",
                                           "meiryo",    "meiryo ui"};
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
    qr.SetPxmag(o.scale > 0 ? o.scale : picture ? 8 : 1);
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
    qr.SetCommentUp(setup.commentUp);
    qr.SetCommentDown(setup.commentDown);
    if (!o.font.empty() || o.fontSize > 0) {
        TFont font = qr.ComFont();
        if (!o.font.empty()) font.Name = o.font;
        if (o.fontSize > 0) font.Height = -o.fontSize;
        qr.SetComFont(&font);
    }
    // A comment without space of its own would be drawn under the symbols.
    const bool up = picture && o.spaceUp == 0 && !o.commentUp.empty(), down = picture && o.spaceDown == 0 && !o.commentDown.empty();
    qr.SetSymbolSpaceUp(up ? lineHeight(qr.ComFont(), o.commentUp) : o.spaceUp);
    qr.SetSymbolSpaceDown(down ? lineHeight(qr.ComFont(), o.commentDown) : o.spaceDown);
    // A metafile needs Match; Match and Transparent exclude each other, and only
    // the painted picture cares.
    if (picture) {
        if (o.transparent && !pbm) qr.SetTransparent(true);
        else qr.SetMatch(true);
        const bool vector = type == OutputType::emf || type == OutputType::wmf || type == OutputType::svg;
        if (vector) {
            qr.SetMatch(true);
            qr.SetSymbolPicture(type == OutputType::wmf ? picWMF : picEMF);
        }
    }
}

void setText(TQRCode& qr, const Options& o, const std::string& utf8, std::ostream& err, const std::string& where)
{
    if (o.escapes) checkEscapes(utf8);
    const DataText data = dataText(o, utf8, err, where);
    qr.SetEci(data.eci);
    qr.SetBinaryOperation(o.escapes);
    qr.SetCode(data.bytes);
    // Escapes give bytes as they are: ECI 26 only while they are UTF-8 still.
    if (o.escapes && o.eci < 0 && data.eci == eciUTF8 && !isUtf8(qr.Memory(), qr.Len())) qr.SetEci(0);
    // A double-byte character whose second byte is '~' breaks escapes that were
    // sound as typed; the component then takes the text literally.
    if (o.escapes && !qr.BinaryOperation())
        throw Failure{exitUsage, "the escapes of the text do not hold in code page " + AnsiCodePage() +
                                     ": a character there ends in the byte of '~'; give it as an escape or use --codepage utf-8"};
}

void loadInput(TQRCode& qr, const Options& o, const Console& console)
{
    const std::string& path = *o.input;
    const std::uint64_t limit = dataLimit(o);
    std::vector<std::uint8_t> data;
    if (path == "-") {
        const std::string bytes = readUpTo(console.in, limit + 1);
        data.assign(bytes.begin(), bytes.end());
    } else {
        // The component ignores a missing file; for the tool it is an error.
        if (!FileExists(path)) {
            const char* why = std::filesystem::is_directory(path) ? "Is a directory" : "No such file or directory";
            throw Failure{exitFile, "cannot open file " + Quoted(path) + ": " + why};
        }
        data = ReadWholeFile(path, limit + 1);
    }
    if (data.size() > limit) tooMuchData(o, path == "-" ? "standard input" : Quoted(path));
    qr.LoadFromMemory(data.data(), static_cast<std::int32_t>(data.size()));
}

// With neither TEXT nor --input the text comes from standard input when that is
// not a terminal, as qrencode and zint take it: one final newline (the one echo
// adds) is not part of it.
std::string textFromStandardInput(const Options& o, const Console& console)
{
    if (!console.in || console.inIsTerminal)
        throw Failure{exitUsage, "no data: give TEXT, --input FILE or the text on standard input"};
    // As typed the text may take more bytes than the data: UTF-8 and escapes.
    const std::uint64_t limit = 4 * dataLimit(o) + 4;
    std::string text = readUpTo(console.in, limit + 1);
    if (text.size() > limit) tooMuchData(o, "standard input");
    if (text.empty()) throw Failure{exitUsage, "no data: standard input is empty; give TEXT or --input FILE"};
    if (text.back() == '\n') text.pop_back();
    return text;
}

// The most bytes one symbol of version v holds in the densest mode the options allow.
std::uint64_t symbolLimit(const Options& o, std::int32_t v)
{
    static const TQREncoder tables;
    const auto& capacity = tables.vertable[v].levels[o.level].capacity;
    std::uint64_t most = 0;
    for (std::int32_t m = modeNumeric; m <= modeKanji; ++m)
        if (o.emode < 0 || o.emode == m)
            most = std::max<std::uint64_t>(most, static_cast<std::uint64_t>(capacity[m]) * (m == modeKanji ? 2 : 1));
    return most;
}

// The longest piece when the component cuts len bytes into count pieces: count - 1
// pieces of one length and the rest in the last, each cut moved by one byte at most
// to keep a double-byte character whole.
std::uint64_t longestPiece(std::uint64_t len, std::uint64_t count)
{
    count = std::min(count, len);
    if (count <= 1) return len;
    std::uint64_t n = len / count;
    if (len > n * count && len > (n + 1) * (count - 1)) ++n;
    const std::uint64_t last = len > n * (count - 1) ? len - n * (count - 1) : 0;
    return std::max(n, last) + 1;
}

// The smallest count of the series whose pieces all fit the version (40 when the
// version is automatic), before the version search finds the version for it. The
// last piece takes the rest of the cut, so fitting does not grow steadily with the
// count: every count is a candidate, and the ones whose longest piece is beyond
// what a symbol can hold in any content are passed over without a dry run.
std::int32_t smallestCount(TQRCode& qr, const Options& o)
{
    const std::int32_t v = o.version > 0 ? o.version : 40;
    const std::uint64_t most = symbolLimit(o, v), len = static_cast<std::uint64_t>(std::max(qr.Len(), 0));
    const std::int32_t largest = largestCount(o);
    for (std::int32_t count = 2; count <= largest; ++count) {
        if (longestPiece(len, static_cast<std::uint64_t>(count)) > most + 1) continue;
        qr.SetSymbolEnabled(false);
        qr.SetMode(o.series);
        qr.SetCount(count);
        qr.SetVersion(v);
        qr.SetSymbolEnabled(true);
        if (qr.SymbolDisped()) return count;
    }
    return largest; // the version search reports that it does not fit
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

// Why the series does not fit where it was painted last (version 40 when the version
// was automatic): the characters a fixed mode cannot hold, or the bits the largest
// symbol needs against the bits the version and level hold.
Failure noFit(TQRCode& qr, const Options& o, const std::string& where)
{
    const std::string bytes = " (" + std::to_string(qr.Len()) + " bytes in " + std::to_string(qr.Count()) + " symbol(s))";
    std::int32_t needed = 0, symbol = 1;
    for (std::int32_t k = 1; k <= qr.Count(); ++k) {
        if (const std::int32_t piece = qr.Offset(k) - qr.Offset(k - 1); piece > TQREncoder::MaxSource)
            return {exitNoFit, "the data does not fit " + where + ": " + std::to_string(piece) +
                                   " bytes in a symbol, where no symbol holds more than " +
                                   std::to_string(TQREncoder::MaxSource) + bytes};
        const std::int32_t bits = qr.SymbolBits(k);
        if (bits < 0)
            return {exitNoFit, "the data holds characters that mode " + modeName(o.emode) + " cannot take" +
                                   (qr.Count() > 1 ? " (symbol " + std::to_string(k) + " of " + std::to_string(qr.Count()) + ")" : "")};
        if (bits > needed) needed = bits, symbol = k;
    }
    const std::string piece = qr.Count() > 1 ? "symbol " + std::to_string(symbol) + " of " + std::to_string(qr.Count()) : "it";
    return {exitNoFit, "the data does not fit " + where + " in mode " + modeName(o.emode) + ": " + piece + " needs " +
                           std::to_string(needed) + " bits, " + std::to_string(qr.Version()) + "-" + levelName(o.level) +
                           " holds " + std::to_string(qr.SymbolDataBits()) + bytes};
}

// Paints the series: a dry run first (the version search when asked), then the real
// paint for pictures (a picture of a given version only that); text outputs read
// the series from the dry run.
void paint(TQRCode& qr, const Options& o, OutputType type)
{
    qr.SetSymbolDebug(true);
    if (o.count == 0 && o.series != qrSingle) {
        const std::int32_t count = smallestCount(qr, o);
        qr.SetSymbolEnabled(false);
        qr.SetMode(o.series);
        qr.SetCount(count);
    }
    std::int32_t v = o.version;
    // A picture of a given version is painted once, without a dry run first: its
    // size follows from the version, and the paint itself shows whether the data fits.
    const bool once = v != 0 && isPicture(type);
    if (once) {
        qr.SetSymbolEnabled(false);
        qr.SetVersion(v);
    } else if (v == 0) {
        qr.SetSymbolEnabled(true);
        for (v = 1; v <= 40; ++v) {
            qr.SetVersion(v);
            if (qr.SymbolDisped()) break;
        }
        if (v > 40) throw noFit(qr, o, "any version, at level " + levelName(o.level));
    } else {
        qr.SetSymbolEnabled(true);
        qr.SetVersion(v);
        if (!qr.SymbolDisped()) throw noFit(qr, o, "version " + std::to_string(v) + "-" + levelName(o.level));
    }

    // In 64 bits from the parts, not from the component's 32-bit sums, which wrap.
    auto part = [](std::int64_t n) { return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)); };
    const std::uint64_t side = part(qr.GetSymbolWidth()), count = part(qr.Count());
    const std::uint64_t columns = std::clamp<std::uint64_t>(part(qr.Column()), 1, std::max<std::uint64_t>(count, 1));
    const std::uint64_t rows = (count + columns - 1) / columns;
    const std::uint64_t w = columns * (side + part(qr.SymbolSpaceLeft()) + part(qr.SymbolSpaceRight())) + part(o.left);
    const std::uint64_t h = rows * (side + part(qr.SymbolSpaceUp()) + part(qr.SymbolSpaceDown())) + part(o.top);
    const std::uint64_t size = isPicture(type) ? w * h * 4 : count * side * (2 * side + 1);
    if (size > o.maxOutputBytes)
        throw Failure{exitNoFit, "the output would need " + std::to_string(size >> 20) + " MiB (" + std::to_string(w) + " x " +
                                     std::to_string(h) + " pixels), more than the " +
                                     std::to_string(o.maxOutputBytes >> 20) + " MiB the tool makes; use a smaller --scale or fewer symbols"};
    qr.SetSymbolDebug(false);
    if (o.transparent && isPicture(type) && type != OutputType::pbm) prepareTransparentPicture(qr, o, type);
    if (once) {
        qr.SetSymbolEnabled(true);
        if (!qr.SymbolDisped()) throw noFit(qr, o, "version " + std::to_string(v) + "-" + levelName(o.level));
    } else if (isPicture(type)) {
        qr.SetVersion(v);
    }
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

void writeText(const std::string& text, const std::string& path, std::ostream& out)
{
    if (!path.empty() && path != "-") return WriteWholeFile(path, text.data(), text.size());
    errno = 0;
    out << text << std::flush;
    if (!out)
        throw EFileError(std::string("Cannot write standard output: ") + (errno ? std::strerror(errno) : "write error"));
}

// The bytes of the output, for a file that the caller writes.
std::vector<std::uint8_t> outputBytes(TQRCode& qr, const Options& o, OutputType type)
{
    std::string text;
    switch (type) {
    case OutputType::pbmtext: text = pbmText(qr); break;
    case OutputType::utf8: text = TerminalText(qr); break;
    case OutputType::utf8i: text = TerminalText(qr, true); break;
    default: return PictureBytes(qr, type, o.transparent ? std::optional(TransparentKey(o)) : std::nullopt, o.dpi);
    }
    return {text.begin(), text.end()};
}

void writeOutput(TQRCode& qr, const Options& o, OutputType type, const std::string& path, std::ostream& out)
{
    switch (type) {
    case OutputType::pbmtext: writeText(pbmText(qr), path, out); break;
    case OutputType::utf8: writeText(TerminalText(qr), path, out); break;
    case OutputType::utf8i: writeText(TerminalText(qr, true), path, out); break;
    default: WritePicture(qr, type, path, o.transparent ? std::optional(TransparentKey(o)) : std::nullopt, o.dpi); break;
    }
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

void printInfo(TQRCode& qr, std::ostream& err, const std::string& where)
{
    err << where << "version=" << qr.Version() << " level=" << levelName(qr.Eclevel()) << " mode=" << qr.EmodeR()
        << " mask=" << qr.MasktypeR() << " count=" << qr.Count() << " len=" << qr.Len()
        << " split=" << (qr.Split() == splitMinimal ? "minimal" : "classic") << " segments=" << segmentList(qr);
    if (qr.Eci() != 0) err << " eci=" << qr.Eci();
    err << "\n";
}

// The process settings, the output type and the comments a run needs.
RunSetup prepare(const Options& o, std::ostream& err, const Console& console = {})
{
    try {
        SetAnsiCodePage(processCodePage(o));
    } catch (const Exception&) {
        // Only the name given can be unknown (auto, 932 and utf-8 always are), and it
        // is the user's text: quoted, so that the message stays one line.
        throw Failure{exitUsage, "Unknown code page: " + Quoted(o.codepage) +
                                     "; --codepage takes auto, 932, utf-8 or another code page iconv knows"};
    }
    RunSetup setup;
    setup.type = OutputTypeOf(o);
    if (setup.type == OutputType::none) throw Failure{exitUsage, "cannot tell the output type of " + Quoted(o.output) + "; use -t"};
    if (isPicture(setup.type) && (o.output.empty() || o.output == "-") && console.outIsTerminal)
        throw Failure{exitUsage, "standard output is a terminal: give -o FILE for the " + std::string(TypeName(setup.type)) +
                                     " picture, or redirect standard output to a file or pipe"};
    WarnWithoutEffect(o, setup.type, err);
    if (!o.font.empty() && isPicture(setup.type)) {
        TFont font;
        font.Name = o.font;
        warnAboutFont(font, err);
    }
    setup.commentUp = ansi(o.commentUp, "upper comment", err, "");
    setup.commentDown = ansi(o.commentDown, "lower comment", err, "");
    return setup;
}

// Runs one make-and-write; Failure and the component's exceptions come out.
void makeAndWrite(TQRCode& qr, const Options& o, OutputType type, const std::string& path, std::ostream& out,
                  std::ostream& err, const std::string& where = "")
{
    paint(qr, o, type);
    writeOutput(qr, o, type, path, out);
    if (o.info) printInfo(qr, err, where);
}

int report(std::ostream& err, const std::string& where, int code, const std::string& message)
{
    err << "tessmaru: " << where << message << "\n";
    return code;
}

template <class F>
int guarded(std::ostream& err, F&& body, const std::string& where = "")
{
    try {
        return body();
    } catch (const Failure& f) {
        return report(err, where, f.code, f.message);
    } catch (const EFileError& e) {
        return report(err, where, exitFile, e.what());
    } catch (const std::exception& e) {
        return report(err, where, exitNoFit, e.what());
    }
}

} // namespace

int PrepareRun(const Options& o, std::ostream& err, RunSetup& setup)
{
    return guarded(err, [&] {
        setup = prepare(o, err);
        return exitOk;
    });
}

int MakeFile(const Options& o, const RunSetup& setup, const std::string& text, std::vector<std::uint8_t>& file,
             std::ostream& err, const std::string& where)
{
    return guarded(
        err,
        [&] {
            TQRCode qr;
            configure(qr, o, setup);
            setText(qr, o, text, err, where);
            paint(qr, o, setup.type);
            file = outputBytes(qr, o, setup.type);
            if (o.info) printInfo(qr, err, where);
            return exitOk;
        },
        where);
}

OutputType OutputTypeOf(const Options& o)
{
    if (o.type != OutputType::none) return o.type;
    if (o.output.empty()) return OutputType::utf8;
    if (o.output == "-") return OutputType::pbmtext;
    return TypeFromExtension(o.output);
}

Console ProcessConsole() { return {&std::cin, ::isatty(0) == 1, ::isatty(1) == 1}; }

int Run(const Options& options, std::ostream& out, std::ostream& err, const Console& console)
{
    return guarded(err, [&] {
        const RunSetup setup = prepare(options, err, console);
        Options o = options;
        if (!o.text && !o.input) o.text = textFromStandardInput(o, console);
        TQRCode qr;
        configure(qr, o, setup);
        if (o.text) setText(qr, o, *o.text, err, "");
        if (o.input) loadInput(qr, o, console);
        makeAndWrite(qr, o, setup.type, o.output, out, err);
        return exitOk;
    });
}

int Watch(const Options& o, std::ostream& out, std::ostream& err,
          const std::function<std::optional<std::string>()>& nextCopy)
{
    return guarded(err, [&] {
        const RunSetup setup = prepare(o, err);
        const OutputType type = setup.type;
        TQRCode qr;
        configure(qr, o, setup);
        // Every text copied becomes Code through the component's own watcher; the
        // output follows it. A text that fits nothing is reported and skipped.
        qr.OnChangedCode = [&](TQRCode& self, bool watch) {
            if (!watch) return;
            guarded(err, [&] {
                makeAndWrite(self, o, type, o.output, out, err);
                return exitOk;
            });
            self.SetSymbolDebug(true); // the paint of the next copied text stays a dry run
        };
        qr.SetSymbolDebug(true);
        qr.SetSymbolEnabled(true);
        qr.SetClipWatch(true);
        while (auto text = nextCopy()) {
            // Each text is judged as a TEXT is: its bytes and the designator of its symbols.
            const DataText data = dataText(o, *text, err, "");
            qr.SetSymbolEnabled(false);
            qr.SetEci(data.eci);
            qr.SetSymbolEnabled(true);
            Clipboard().SetAsText(data.bytes);
        }
        qr.SetClipWatch(false);
        return exitOk;
    });
}

int RunWatch(const Options& o, std::ostream& out, std::ostream& err, std::istream& in)
{
    switch (ChooseWatchSource(o.watchStdin, HaveDisplay(), DesktopWatcherBuilt())) {
    case WatchSource::lines: return Watch(o, out, err, LinesOf(in, largestSeriesBytes, err));
    case WatchSource::unavailable:
        return report(err, "", exitUsage,
                      "--watch follows the desktop clipboard only where the window is built (with Qt); "
                      "this build has only --watch-stdin");
    case WatchSource::desktop: break;
    }
    TCopies copies;
    try {
        copies = DesktopCopies(largestSeriesBytes, err);
    } catch (const EFileError& e) {
        return report(err, "", exitFile, std::string(e.what()) + "; --watch-stdin follows standard input instead");
    }
    err << "tessmaru: following the desktop clipboard; Ctrl-C ends\n" << std::flush;
    return Watch(o, out, err, copies);
}

} // namespace tessmaru::cli
