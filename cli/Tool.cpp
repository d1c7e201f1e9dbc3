#include "Tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Bitmap.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "Errors.h"
#include "FileIO.h"
#include "Outputs.h"
#include "Terminal.h"

namespace tessmaru::cli {
namespace {

constexpr const char* modeNames[] = {"numeric", "alnum", "byte", "kanji"};

// The largest picture or text the tool makes, so that a huge series fails with a
// clear message instead of exhausting the machine.
constexpr std::uint64_t maxOutputBytes = std::uint64_t{1} << 30;

bool isPicture(OutputType t) { return t != OutputType::pbm && t != OutputType::utf8; }

struct Failure {
    int code;
    std::string message;
};

std::string levelName(std::int32_t level) { return std::string(1, "LMQH"[level]); }

std::string modeName(std::int32_t emode) { return emode < 0 ? "auto" : modeNames[emode]; }

// UTF-8 as typed in the code page, with a warning for the characters it lacks.
std::string ansi(const std::string& utf8, const char* what, std::ostream& err, const std::string& where)
{
    std::size_t lost = 0;
    std::string s = ToAnsi(utf8, &lost);
    if (lost > 0)
        err << "tessmaru: " << where << "warning: " << lost << " character(s) of the " << what
            << " are not in code page " << AnsiCodePage() << " and became '?'; use --codepage utf-8 to keep them\n";
    return s;
}

// Puts the settings into the component while painting is off, so that the result
// does not hang on the order of the writes. The data comes after.
void configure(TQRCode& qr, const Options& o, const RunSetup& setup)
{
    qr.SetSymbolEnabled(false);
    const OutputType type = setup.type;
    const bool picture = isPicture(type);
    qr.SetEmode(o.emode);
    qr.SetEclevel(o.level);
    qr.SetMasktype(o.mask);
    qr.SetPxmag(o.scale > 0 ? o.scale : picture ? 8 : 1);
    qr.SetMode(o.series);
    qr.SetCount(o.count);
    qr.SetColumn(o.columns);
    qr.SetNumbering(o.numbering);
    qr.SetSymbolColor(o.fg);
    qr.SetBackColor(o.bg);
    qr.SetAngle(o.angle);
    qr.SetReverse(o.mirror);
    qr.SetSymbolSpaceUp(o.spaceUp);
    qr.SetSymbolSpaceDown(o.spaceDown);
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
    // A metafile needs Match; Match and Transparent exclude each other, and only
    // the painted picture cares.
    if (picture) {
        if (o.transparent) qr.SetTransparent(true);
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
    qr.SetBinaryOperation(o.escapes);
    qr.SetCode(ansi(utf8, "text", err, where));
}

void loadInput(TQRCode& qr, const std::string& path)
{
    if (path == "-") {
        const std::string data(std::istreambuf_iterator<char>(std::cin), {});
        qr.LoadFromMemory(data.data(), static_cast<std::int32_t>(data.size()));
        return;
    }
    // The component ignores a missing file; for the tool it is an error.
    if (!FileExists(path)) {
        const char* why = std::filesystem::is_directory(path) ? "Is a directory" : "No such file or directory";
        throw Failure{exitFile, "cannot open file \"" + path + "\": " + why};
    }
    qr.LoadFromFile(path);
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

// Paints the series: a dry run first (the version search when asked), then the real
// paint for pictures; text outputs read the series from the dry run.
void paint(TQRCode& qr, const Options& o, OutputType type)
{
    qr.SetSymbolDebug(true);
    qr.SetSymbolEnabled(true);
    std::int32_t v = o.version;
    if (v == 0) {
        for (v = 1; v <= 40; ++v) {
            qr.SetVersion(v);
            if (qr.SymbolDisped()) break;
        }
        if (v > 40)
            throw Failure{exitNoFit, "the data does not fit any version at level " + levelName(o.level) + " in mode " +
                                         modeName(o.emode) + " (" + std::to_string(qr.Len()) + " bytes in " +
                                         std::to_string(qr.Count()) + " symbol(s))"};
    } else {
        qr.SetVersion(v);
        if (!qr.SymbolDisped())
            throw Failure{exitNoFit, "the data does not fit version " + std::to_string(v) + "-" + levelName(o.level) +
                                         " in mode " + modeName(o.emode) +
                                         " (too long, or characters the mode cannot take)"};
    }

    const std::uint64_t w = static_cast<std::uint64_t>(qr.GetSymbolWidthA()) + static_cast<std::uint64_t>(std::max(o.left, 0));
    const std::uint64_t h = static_cast<std::uint64_t>(qr.GetSymbolHeightA()) + static_cast<std::uint64_t>(std::max(o.top, 0));
    const std::uint64_t side = static_cast<std::uint64_t>(qr.GetSymbolWidth());
    const std::uint64_t size = isPicture(type) ? w * h * 4 : static_cast<std::uint64_t>(qr.Count()) * side * (2 * side + 1);
    if (size > maxOutputBytes)
        throw Failure{exitNoFit, "the output would need " + std::to_string(size >> 20) + " MiB (" + std::to_string(w) + " x " +
                                     std::to_string(h) + " pixels), more than the " +
                                     std::to_string(maxOutputBytes >> 20) + " MiB the tool makes; use a smaller --scale or fewer symbols"};
    qr.SetSymbolDebug(false);
    if (o.transparent && isPicture(type)) prepareTransparentPicture(qr, o, type);
    if (isPicture(type)) qr.SetVersion(v);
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

void writeOutput(TQRCode& qr, const Options& o, OutputType type, const std::string& path, std::ostream& out)
{
    switch (type) {
    case OutputType::pbm: writeText(pbmText(qr), path, out); break;
    case OutputType::utf8: writeText(TerminalText(qr), path, out); break;
    default: WritePicture(qr, type, path, o.transparent ? std::optional(TransparentKey(o)) : std::nullopt); break;
    }
}

void printInfo(const TQRCode& qr, std::ostream& err, const std::string& where)
{
    err << where << "version=" << qr.Version() << " level=" << levelName(qr.Eclevel()) << " mode=" << qr.EmodeR()
        << " mask=" << qr.MasktypeR() << " count=" << qr.Count() << " len=" << qr.Len() << "\n";
}

OutputType resolveType(const Options& o)
{
    if (o.type != OutputType::none) return o.type;
    if (o.output.empty()) return OutputType::utf8;
    if (o.output == "-") return OutputType::pbm;
    return TypeFromExtension(o.output);
}

// The process settings, the output type and the comments a run needs.
RunSetup prepare(const Options& o, std::ostream& err)
{
    try {
        SetAnsiCodePage(o.codepage);
    } catch (const Exception& e) {
        throw Failure{exitUsage, std::string(e.what()) + "; --codepage takes 932, utf-8 or another code page iconv knows"};
    }
    RunSetup setup;
    setup.type = resolveType(o);
    if (setup.type == OutputType::none) throw Failure{exitUsage, "cannot tell the output type of \"" + o.output + "\"; use -t"};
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

int MakeFile(const Options& o, const RunSetup& setup, const std::string& text, const std::string& path,
             std::ostream& err, const std::string& where)
{
    return guarded(
        err,
        [&] {
            TQRCode qr;
            configure(qr, o, setup);
            setText(qr, o, text, err, where);
            std::ostream none(nullptr); // a path is always given: nothing goes to standard output
            makeAndWrite(qr, o, setup.type, path, none, err, where);
            return exitOk;
        },
        where);
}

int Run(const Options& o, std::ostream& out, std::ostream& err)
{
    return guarded(err, [&] {
        const RunSetup setup = prepare(o, err);
        TQRCode qr;
        configure(qr, o, setup);
        if (o.text) setText(qr, o, *o.text, err, "");
        if (o.input) loadInput(qr, *o.input);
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
        while (auto text = nextCopy()) Clipboard().SetAsText(ToAnsi(*text));
        qr.SetClipWatch(false);
        return exitOk;
    });
}

} // namespace tessmaru::cli
