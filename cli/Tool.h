// SPDX-License-Identifier: MIT
// tessmaru, the headless command-line front end of TQRCode: its options, and the
// run that turns them into symbols written as PBM text, pictures or terminal text.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "QRCode.h"

namespace tessmaru::cli {

// Exit codes.
// exitUnread: --verify found a symbol that does not read back as it was made.
enum : int { exitOk = 0, exitNoFit = 1, exitUsage = 2, exitFile = 3, exitUnread = 4 };

// utf8 draws dark modules as ink (dark text on a light terminal), utf8i light
// modules (light text on a dark one).
// pbm is the picture as a Netpbm bitmap, pbmtext the component's PBM text of the
// series.
// eps and pdf are pages for print, drawn as the svg is.
// ansi draws with background colours, ascii with '#', both two cells a module.
enum class OutputType { none, pbm, utf8, png, bmp, emf, wmf, svg, utf8i, pbmtext, eps, pdf, ansi, ascii };

struct Options {
    // TEXT, UTF-8 as typed. With neither text nor input, a run reads its text from
    // standard input when that is not a terminal.
    std::optional<std::string> text;
    std::optional<std::string> input; // -i FILE, "-" for standard input (bytes as they are)
    bool escapes = false;
    // auto: the component's text rule (EncodeText in TextEntry.h) for the data,
    // the comments in 932 when it keeps them, else in UTF-8; utf-8: UTF-8 with ECI
    // 26; 932 or another: that code page.
    std::string codepage = "auto";
    TQRSplit split = splitMinimal;
    std::int32_t eci = -1; // -1: none for -i, the code page's for texts
    std::int32_t emode = -1;
    std::int32_t level = 0;
    std::int32_t version = 0; // 0: the smallest that holds every symbol
    std::int32_t mask = -1;
    TQRMode series = qrSingle;
    std::int32_t count = 0;  // 0: 1 for a single symbol, else the smallest count that fits
    std::int32_t scale = 0;  // 0: 1 for text outputs, 8 for pictures
    std::int32_t margin = 4; // the quiet zone in modules, 0..maxMargin (ModuleMatrix.h)
    std::int32_t size = 0;   // --size PX: a single symbol's picture exactly PX x PX; 0: none
    std::string output;      // "-" for standard output
    OutputType type = OutputType::none;
    bool info = false;
    bool verify = false; // --verify: every symbol read back before success
    // --read: the pictures whose symbols are decoded (the operands), and the data of
    // their series written to the output.
    bool read = false;
    std::vector<std::string> readFiles;
    bool watch = false;
    std::optional<std::string> batch; // --batch FILE, "-" for standard input
    std::int32_t jobs = 0;            // symbols made at once in a batch; 0: one per processor
    std::uint64_t numberFrom = 1;     // the number of a batch's first line
    bool watchStdin = false;          // --watch-stdin: the lines of standard input, display or not
    // Picture options
    TColor fg = clBlack, bg = clWhite;
    std::uint8_t fgAlpha = 255, bgAlpha = 255; // RRGGBBAA: kept in PNG, SVG and PDF
    std::int32_t dpi = 0;                      // 0: none written in a PNG, 96 in a BMP, a pixel a point in EPS and PDF
    bool cmyk = false;                         // EPS and PDF colours as DeviceCMYK
    bool transparent = false;
    std::int32_t angle = 0;
    bool mirror = false;
    std::int32_t columns = 16;
    std::string commentUp, commentDown; // UTF-8 as typed
    TLocation commentUpLoc = locLeft, commentDownLoc = locLeft;
    TNumbering numbering = nbrIfVoid;
    std::int32_t spaceUp = 0, spaceDown = 0, spaceLeft = 0, spaceRight = 0;
    std::int32_t left = 0, top = 0;
    std::string font;          // family; empty: the component's default
    std::int32_t fontSize = 0; // pixels; 0: the default
    // The long names of the options the command line gave, in its order (the
    // warnings for options without effect read them).
    std::vector<std::string> given;
    // Set by the run: the default drawing on a terminal that takes colours, which
    // then draws in its own (see Console).
    bool terminalColours = false;
    // The largest picture or text a run makes, in bytes: a bigger one is refused
    // with its size instead of exhausting the machine.
    std::uint64_t maxOutputBytes = std::uint64_t{1} << 30;
};

// The output type a run of the options makes: -t, else the extension of -o, PBM
// for "-o -" and terminal text without -o; none when -o tells nothing.
OutputType OutputTypeOf(const Options& options);

// Parses argv through the table of options (OptionTable.h); on a usage error writes one line to err and returns nullopt with
// *exitCode set (exitUsage), or exitOk for --help / --version after printing them.
std::optional<Options> ParseArguments(int argc, char** argv, std::ostream& out, std::ostream& err, int& exitCode);

// The standard streams a run sees: where its standard input comes from (nullptr:
// none, as for a run in process) and whether it and standard output are terminals.
struct Console {
    std::istream* in = nullptr;
    bool inIsTerminal = false;
    bool outIsTerminal = false;
    // Standard output is a terminal, NO_COLOR is unset or empty and TERM is not "dumb".
    bool outTakesColours = false;
};

// The process's own standard input and terminals.
Console ProcessConsole();

// Runs the tool; messages go to err, PBM or terminal text to out when asked.
int Run(const Options& options, std::ostream& out, std::ostream& err, const Console& console = {});

// What holds for every symbol of a run, fixed before the first one is made.
struct RunSetup {
    OutputType type = OutputType::none;
    std::string commentUp, commentDown; // in commentCodePage
    std::string commentCodePage;        // empty: the process's code page
};

// Sets the process's code page, resolves the output type and converts the comments
// (warning on err for the characters they lose). Returns exitOk, or the exit code
// after reporting on err.
int PrepareRun(const Options& options, std::ostream& err, RunSetup& setup);

// Makes the symbol of text (UTF-8 as typed, taken as TEXT is) with options and setup:
// file becomes the bytes that a single run would write to its file. Every message
// goes to err as "tessmaru: " + where + the message. Returns the exit code. Once
// PrepareRun has returned, it may run on several threads at once; the bytes depend
// on nothing but its arguments.
int MakeFile(const Options& options, const RunSetup& setup, const std::string& text, std::vector<std::uint8_t>& file,
             std::ostream& err, const std::string& where);

// --read: decodes the symbols of the pictures and writes the data of their series
// to the output (standard output without -o); --info lists what was found on err.
int RunRead(const Options& options, std::ostream& out, std::ostream& err);

// The watch loop: joins the clipboard chain and writes the output anew for every
// text copied. nextCopy() waits for the next text to put on the (in-memory)
// clipboard and returns nullopt to stop.
int Watch(const Options& options, std::ostream& out, std::ostream& err,
          const std::function<std::optional<std::string>()>& nextCopy);

// --watch and --watch-stdin: the watch loop fed by the desktop clipboard, or the
// lines of in, each made as a line of --batch is (WatchSources.h says which), so
// that `producer | tessmaru --watch-stdin -o x.png` follows the producer.
int RunWatch(const Options& options, std::ostream& out, std::ostream& err, std::istream& in);

} // namespace tessmaru::cli
