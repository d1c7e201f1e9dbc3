// SPDX-License-Identifier: MIT
#include "OptionTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "Batch.h"
#include "ModuleMatrix.h"
#include "Outputs.h"
#include "Strings.h"

namespace tessmaru::cli {
namespace {

// --- Value readers shared by the table's lines -------------------------------------

std::int32_t number(const char* name, const std::string& arg, std::int32_t lo, std::int32_t hi)
{
    char* end = nullptr;
    // strtol leaves errno alone on success, so a value left by an earlier call would make a good
    // number look like an overflow.
    errno = 0;
    const long v = std::strtol(arg.c_str(), &end, 10);
    // Each test catches a different bad input: errno a value beyond long, end at the start a text
    // without digits such as "" or "abc", *end something after the digits as in "12px", and the
    // bounds a number such as 41 for --symversion.
    if (errno || end == arg.c_str() || *end || v < lo || v > hi)
        throw UsageError(std::string("--") + name + " takes a number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", not " + Quoted(arg));
    // Nothing is lost in the cast: v lies between lo and hi, which are 32-bit themselves.
    return static_cast<std::int32_t>(v);
}

// A line number: the batch counts on from it, so it stays far from the end of the type.
std::uint64_t lineNumber(const char* name, const std::string& arg)
{
    constexpr std::uint64_t most = 999'999'999'999'999'999;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(arg.c_str(), &end, 10);
    // The digits-only test is needed because strtoull takes a minus sign and wraps the result:
    // "-18446744073709551615" would come back as 1 and pass the limit. It also refuses a plus sign
    // and leading spaces, which number() lets through.
    if (errno || end == arg.c_str() || *end || arg.find_first_not_of("0123456789") != std::string::npos || v > most)
        throw UsageError(std::string("--") + name + " takes a number from 0 to " + std::to_string(most) + ", not " +
                         Quoted(arg));
    return v;
}

// Looks the word up in a short list and returns the value paired with it. The keys must be lower
// case, since only the argument is lowered: "L" finds "l", but a key written "L" would never
// match. T is named at the call where the list is a braced literal, from which it can't be
// deduced; alignments() returns a typed vector, so there it is left out.
template <class T>
T choice(const char* name, const std::string& arg, const std::vector<std::pair<const char*, T>>& values)
{
    const std::string a = AsciiLower(arg);
    for (const auto& [k, v] : values)
        if (a == k) return v;
    // The message names the keys in the order of the list, so a value added to a table line shows
    // up in its error text by itself.
    std::string list;
    for (const auto& [k, v] : values) list += (list.empty() ? "" : ", ") + std::string(k);
    throw UsageError(std::string("--") + name + " takes one of " + list + ", not " + Quoted(arg));
}

// #RRGGBB, or RRGGBB as zint writes it; either with AA, the alpha, after it.
TColor colour(const char* name, const std::string& s, std::uint8_t& alpha)
{
    // One '#' at most is dropped; a second one stays in hex and fails the digit test.
    const std::string hex = s.starts_with('#') ? s.substr(1) : s;
    // Checked before any conversion, because strtoul would also take a sign, leading spaces or
    // "0x", and would stop quietly at the first character that is no digit.
    const bool ok = (hex.size() == 6 || hex.size() == 8) &&
                    hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!ok)
        throw UsageError(std::string("--") + name + " takes a colour #RRGGBB or RRGGBB, not " + Quoted(s) +
                         " (RRGGBBAA gives it an alpha)");
    // Only the six colour digits go in, so red ends up in bits 16 to 23 with or without an alpha:
    // 1F3A93C0 gives 0x1F3A93, which is split into 1F, 3A and 93.
    const auto v = static_cast<std::uint32_t>(std::strtoul(hex.substr(0, 6).c_str(), nullptr, 16));
    // alpha is written on every successful call, 255 when there are only six digits. When --fg is
    // repeated, a later plain colour thus clears the alpha of an earlier one; C0 gives 192.
    alpha = hex.size() == 8 ? static_cast<std::uint8_t>(std::strtoul(hex.substr(6).c_str(), nullptr, 16)) : 255;
    return RGB(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
}

// Made where it is asked for: a global vector would be built before main and
// freed after it in every run.
std::vector<std::pair<const char*, TLocation>> alignments()
{
    return {{"left", locLeft}, {"center", locCenter}, {"right", locRight}};
}

// Spaces and positions: a negative one would cut the symbols off.
std::int32_t pixels(const char* name, const std::string& arg) { return number(name, arg, 0, 100000); }

// --- The table ------------------------------------------------------------------------

using O = Options;
using V = const std::string&;

// constinit holds the compiler to building the table before the program runs, so no code runs at
// startup for it; the lambdas must stay without captures to convert to plain function pointers.
// Names and letters have to be unique, as the lookups by exact name and by letter take the first
// match. Fields left off the end of a line fall back to allOutputs and no heading.
constinit const OptionEntry table[] = {
    {"input", 'i', "FILE", "the data bytes of FILE; '-' reads standard input", [](O& o, V v) { o.input = v; }},
    {"escapes", 'e', nullptr, "decode ~hex~ escapes in TEXT (~~ is one '~')", [](O& o, V) { o.escapes = true; }},
    {"codepage", 0, "CP",
     "auto (default: 932 when every character converts to it and\nback, else utf-8) | utf-8 (UTF-8, ECI 26) | 932 (a character\nit lacks becomes '?') | another code page",
     [](O& o, V v) {
         // An empty value can arrive through "--codepage=". Other names are stored as typed, with
         // no check here that iconv knows them.
         if (v.empty()) throw UsageError("--codepage takes auto, 932, utf-8 or another code page iconv knows, not \"\"");
         o.codepage = v;
     }},
    {"eci", 0, "N", "the ECI designator of the data, 0..999999 (default: none\nfor -i, 26 for texts in UTF-8)",
     [](O& o, V v) { o.eci = number("eci", v, 0, TQREncoder::MaxEci); }},
    {"mode", 'm', "M", "auto (default) | numeric | alnum | byte | kanji",
     [](O& o, V v) {
         // The -1 of auto is the only negative value; idleBecause() relies on this when it takes
         // emode >= 0 for a fixed mode.
         o.emode = choice<std::int32_t>("mode", v, {{"auto", -1}, {"numeric", 0}, {"alnum", 1}, {"byte", 2}, {"kanji", 3}});
     }},
    {"level", 'l', "L", "L (default) | M | Q | H",
     [](O& o, V v) {
         o.level = choice<std::int32_t>("level", v, {{"l", 0}, {"m", 1}, {"q", 2}, {"h", 3}});
     }},
    {"symversion", 'v', "V", "auto (default: the smallest version that holds every symbol) | 1..40",
     [](O& o, V v) { o.version = v == "auto" ? 0 : number("symversion", v, 1, 40); }},
    {"split", 0, "S", "minimal (default: the fewest bits) | classic (the component's)",
     [](O& o, V v) {
         o.split = choice<TQRSplit>("split", v, {{"minimal", splitMinimal}, {"classic", splitClassic}});
     }},
    {"mask", 'k', "K", "auto (default) | 0..7", [](O& o, V v) { o.mask = v == "auto" ? -1 : number("mask", v, 0, 7); }},
    {"series", 0, "S", "single (default) | connect (structured append, 2..16) | plus (2..1024)",
     [](O& o, V v) {
         // CheckCombinations() replaces this value only when --series was not given, so an
         // explicit "single" with a count of 3 is an error and not turned into a series.
         o.series = choice<TQRMode>("series", v, {{"single", qrSingle}, {"connect", qrConnect}, {"plus", qrPlus}});
     }},
    {"count", 'n', "N",
     "symbols in the series, or auto (default with connect and plus): the fewest\nwhose pieces fit the version (-v, or 40 when automatic)",
     [](O& o, V v) { o.count = v == "auto" ? 0 : number("count", v, 1, 1024); }},
    {"scale", 's', "N", "pixels per module, 1..100 (default 1 for text, 8 for pictures;\nthe PBM text takes 1..10)",
     [](O& o, V v) { o.scale = number("scale", v, 1, maxModuleScale); }},
    {"margin", 0, "N", "the quiet zone around each symbol in modules, 0..100 (default 4;\nthe PBM text keeps 4)",
     [](O& o, V v) { o.margin = number("margin", v, 0, maxMargin); }},
    {"size", 0, "PX",
     "a single symbol's picture exactly PX x PX: the largest scale that fits,\nthe pixels left over added to the quiet zone (the odd one right\nand below); the drawing's size on svg, eps and pdf",
     [](O& o, V v) { o.size = number("size", v, 1, 1000000); }, pictureOutputs},
    {"output", 'o', "FILE",
     ".pbm .png .bmp .emf .wmf .svg .eps .pdf .txt (by extension); '-'\nwrites PBM text to standard output",
     [](O& o, V v) { o.output = v; }},
    {"type", 't', "T",
     "pbm | pbmtext | utf8 | utf8i | ansi | ascii | png | bmp | emf | wmf | svg\n"
     "| eps | pdf (when -o does not tell); pbm is the picture as a black-and-\n"
     "white Netpbm bitmap, pbmtext the series as PBM text; utf8 draws dark on\n"
     "a light terminal, utf8i on a dark one (light text), ansi with background\n"
     "colours, ascii with '#' (both two cells a module); on a terminal the\n"
     "default draws utf8 in its own colours (not with NO_COLOR or TERM=dumb)",
     [](O& o, V v) {
         // The value is stored before it is checked, which does no harm: the throw makes
         // ParseArguments() drop the whole Options object.
         o.type = TypeFromName(v);
         if (o.type == OutputType::none)
             throw UsageError(
                 "--type takes pbm, pbmtext, utf8, utf8i, ansi, ascii, png, bmp, emf, wmf, svg, eps or pdf, not " +
                 Quoted(v));
     }},
    {"info", 0, nullptr, "print version, level, mode, mask, count, length, split and\nsegments to stderr",
     [](O& o, V) { o.info = true; }},
    {"verify", 0, nullptr,
     "read every symbol back from what was written (zxing-cpp) before\nsuccess; one that does not read back leaves no file: exit 4",
     [](O& o, V) { o.verify = true; }},
    {"read", 0, nullptr,
     "decode the symbols of the pictures given as operands (PNG, BMP, PBM,\n"
     "JPEG) and write the data of their series to -o (default: standard\n"
     "output); --info lists the symbols found",
     [](O& o, V) { o.read = true; }},
    {"watch", 0, nullptr,
     "write the output anew for every text copied on the desktop\n(X11, or Wayland through XWayland); without a display, for\n"
     "every line of standard input",
     [](O& o, V) { o.watch = true; }},
    {"batch", 0, "FILE",
     "one symbol file for each line of FILE ('-': standard input);\n-o is then a pattern with %d or %0Nd for the line number",
     [](O& o, V v) { o.batch = v; }},
    {"jobs", 'j', "N", "lines of a batch made at once (default: one per processor)",
     [](O& o, V v) { o.jobs = number("jobs", v, 1, 1024); }},
    {"number-from", 0, "N",
     "the number of a batch's first line (default 1), so that the parts\nof a list split up name their files as one batch would",
     [](O& o, V v) { o.numberFrom = lineNumber("number-from", v); }},
    {"watch-stdin", 0, nullptr, "as --watch, for every line of standard input, display or not",
     [](O& o, V) { o.watch = o.watchStdin = true; }},

    {"fg", 0, "#RRGGBB", "colour of the dark modules (default #000000; also RRGGBB;\nRRGGBBAA with alpha for png, svg, pdf)",
     [](O& o, V v) { o.fg = colour("fg", v, o.fgAlpha); }, colourOutputs, "Picture options:"},
    {"bg", 0, "#RRGGBB", "colour of the background (default #FFFFFF; likewise)", [](O& o, V v) { o.bg = colour("bg", v, o.bgAlpha); },
     colourOutputs},
    {"dpi", 0, "N",
     "the resolution written into the file (png, bmp; the pixels stay;\ndefault none in a png, 96 in a bmp), or the size on paper (svg,\neps, pdf; default a pixel a point)",
     [](O& o, V v) { o.dpi = number("dpi", v, 1, 100000); },
     OutputBit(OutputType::png) | OutputBit(OutputType::bmp) | pageOutputs},
    {"cmyk", 0, nullptr, "colours as DeviceCMYK for print, black as K alone (eps, pdf)", [](O& o, V) { o.cmyk = true; },
     OutputBit(OutputType::eps) | OutputBit(OutputType::pdf)},
    {"transparent", 0, nullptr, "leave the background unpainted (png, svg, eps, pdf)", [](O& o, V) { o.transparent = true; },
     OutputBit(OutputType::png) | pageOutputs},
    {"angle", 0, "A", "0 | 90 | 180 | 270, clockwise (png, bmp)",
     [](O& o, V v) {
         // The words are compared, not the numbers, so "090", "-90" and "360" are refused.
         o.angle = choice<std::int32_t>("angle", v, {{"0", 0}, {"90", 90}, {"180", 180}, {"270", 270}});
     },
     bitmapOutputs},
    {"mirror", 0, nullptr, "mirror the picture left to right (png, bmp)", [](O& o, V) { o.mirror = true; }, bitmapOutputs},
    {"columns", 0, "N", "symbols per row of the grid (default 16)",
     [](O& o, V v) { o.columns = number("columns", v, 1, 1024); }, pictureOutputs},
    {"comment-up", 0, "TEXT", "a comment above the grid (its line is the space above\nwhen --space-up is not given)",
     [](O& o, V v) { o.commentUp = v; }, pictureOutputs},
    {"comment-down", 0, "TEXT", "a comment below the grid (likewise)", [](O& o, V v) { o.commentDown = v; }, pictureOutputs},
    {"comment-up-align", 0, "A", "left (default) | center | right",
     [](O& o, V v) { o.commentUpLoc = choice("comment-up-align", v, alignments()); }, pictureOutputs},
    {"comment-down-align", 0, "A", "left (default) | center | right",
     [](O& o, V v) { o.commentDownLoc = choice("comment-down-align", v, alignments()); }, pictureOutputs},
    {"numbering", 0, "N",
     "none | head | tail | ifvoid (default); the numbers' line\nis the space above and below without --space-up/-down",
     [](O& o, V v) {
         o.numbering = choice<TNumbering>("numbering", v,
                                          {{"none", nbrNone}, {"head", nbrHead}, {"tail", nbrTail}, {"ifvoid", nbrIfVoid}});
     },
     pictureOutputs},
    {"space-up", 0, "PX", "space above each symbol (default 0, or the line of a comment\nor number drawn there)", [](O& o, V v) { o.spaceUp = pixels("space-up", v); }, pictureOutputs},
    {"space-down", 0, "PX", "space below each symbol (likewise)", [](O& o, V v) { o.spaceDown = pixels("space-down", v); },
     pictureOutputs},
    {"space-left", 0, "PX", "space left of each symbol (default 0)", [](O& o, V v) { o.spaceLeft = pixels("space-left", v); },
     pictureOutputs},
    {"space-right", 0, "PX", "space right of each symbol (default 0)", [](O& o, V v) { o.spaceRight = pixels("space-right", v); },
     pictureOutputs},
    {"left", 0, "PX", "position of the grid in the picture, from the left (default 0)", [](O& o, V v) { o.left = pixels("left", v); },
     pictureOutputs},
    {"top", 0, "PX", "position of the grid in the picture, from the top (default 0)", [](O& o, V v) { o.top = pixels("top", v); },
     pictureOutputs},
    {"font", 0, "NAME", "the comments' font family (default Sans)", [](O& o, V v) { o.font = v; }, pictureOutputs},
    {"font-size", 0, "PX", "the comments' font size (default 12)", [](O& o, V v) { o.fontSize = number("font-size", v, 1, 1000); },
     pictureOutputs},

    // The parser answers these two itself.
    {"help", 'h', nullptr, "this text", nullptr, allOutputs, ""},
    {"version", 'V', nullptr, "the program's version", nullptr},
};

// The last line, for TEXT, is laid out by hand to match helpColumn, because HelpText() puts the
// table's lines right below it. Change the column and this line has to move too.
constexpr const char* helpHead = "Usage: tessmaru [OPTIONS] [TEXT]\n"
                                 "       tessmaru --read [OPTIONS] FILE...\n"
                                 "Makes QR Code symbols of TEXT (or of a file's bytes) and writes them as PBM text,\n"
                                 "a picture or half-block characters on the terminal.\n\n"
                                 "  TEXT                   the text, taken from the terminal's UTF-8 into the code page\n";
// HelpText() appends this as it stands, without indenting it, so its breaks and columns are set by
// hand.
constexpr const char* helpTail = "Output types: -t, or the extension of -o: png, bmp, pbm (pictures), svg, emf,\n"
                                 "wmf (vector), eps, pdf (pages for print), pbmtext (the component's PBM text),\n"
                                 "utf8, utf8i, ansi, ascii (terminal drawings; .txt is utf8).\n\n"
                                 "Examples:\n"
                                 "  tessmaru 'HELLO WORLD'                          draw the symbol on the terminal\n"
                                 "  tessmaru -l M -s 20 --margin 2 -o big.png 'HELLO'\n"
                                 "  tessmaru --size 600 -o exact.svg 'https://example.org/'\n"
                                 "  tessmaru --cmyk --dpi 600 -o print.pdf 'PRINT'  a page for print, 600 pixels an inch\n"
                                 "  tessmaru --fg '#1F3A93C0' --transparent -o clear.png 'ALPHA'\n"
                                 "  tessmaru --series connect -i long.txt -o 'part-%02d.png'   a file a symbol\n"
                                 "  tessmaru --batch urls.txt -o 'sym%05d.png'      a file a line\n"
                                 "  tessmaru -t ansi 'TERMINAL'                     background colours, any terminal\n\n"
                                 "  tessmaru --verify -o label.png 'SN 0012-7731'    read back before success\n"
                                 "  tessmaru --read grid.png -o data.bin             the data of a series back\n\n"
                                 "Exit status: 0 success, 1 the data does not fit (or, for --read, no whole\n"
                                 "series was found), 2 usage error, 3 file error, 4 a symbol did not read back\n"
                                 "(--verify).\n";
// The column, counted from 0, at which every description in the help starts.
constexpr std::size_t helpColumn = 25;

// Tells an option that was typed from one that has its default, which the stored value can't show.
// The name must be the long one from the table, since apply() records that even for -n or an
// abbreviation.
bool given(const Options& o, const char* name) { return std::find(o.given.begin(), o.given.end(), name) != o.given.end(); }

// Checks that need more than one option, and what options imply for others.
void CheckCombinations(Options& o)
{
    // With --read the operands are files and nothing is made, so this branch comes first and
    // returns; the rules further down are about making symbols.
    if (o.read) {
        // watch-stdin needs its own place in the list: it sets o.watch, but it is recorded under
        // its own name, so a test for "watch" would not find it.
        for (const char* other : {"input", "batch", "watch", "watch-stdin", "verify", "series", "count"})
            if (given(o, other)) throw UsageError(std::string("--read decodes pictures; give no --") + other + " with it");
        return;
    }
    if (!o.batch && std::find(o.given.begin(), o.given.end(), "jobs") != o.given.end())
        throw UsageError("--jobs sets the threads of a --batch; give it with --batch FILE");
    if (!o.batch && given(o, "number-from"))
        throw UsageError("--number-from sets the first line number of a --batch; give it with --batch FILE");
    // Testing o.watch covers --watch-stdin as well, whose setter turns on both flags.
    if (o.batch) {
        if (o.text || o.input || o.watch)
            throw UsageError("--batch takes its data from its lines: give no TEXT, --input or --watch with it");
        // Asked before the pattern is built, so that a forgotten -o gets a message about -o
        // itself.
        if (o.output.empty()) throw UsageError("--batch needs -o with a pattern for the files, such as \"sym%04d.png\"");
        try {
            // Built only to have the pattern checked, then dropped. A bad one is thus a usage
            // error before any line is read.
            FilePattern pattern(o.output);
        } catch (const std::invalid_argument& e) {
            // The exception has to change its type: ParseArguments() catches UsageError, which is
            // a runtime_error, while invalid_argument is a logic_error and would pass it by.
            throw UsageError(e.what());
        }
        // Goes by what was typed, not by the values, so even "--count 1" or "--series single" is
        // refused with a batch.
        if (given(o, "series") || given(o, "count"))
            throw UsageError("the -o pattern of a --batch numbers its lines, and with --series it would number "
                             "the symbols: give --batch or --series, not both");
        return;
    }
    // Having neither of the two is no error at this point.
    if (o.text && o.input) throw UsageError("give either TEXT or --input, not both");
    // The table takes --size from 1 up, so a given size always enters this block.
    if (o.size > 0) {
        if (given(o, "scale")) throw UsageError("--size chooses the scale itself: give either --size or --scale");
        // The count is tested besides the series because -n alone becomes a series only further
        // down: with "--size 300 -n 4" the series is not set yet. "-n 1" and "-n auto" pass.
        if (o.series != qrSingle || o.count > 1)
            throw UsageError("--size is the size of a single symbol's picture: give no --series or --count with it");
        // Refused by name, so "--left 0" is an error too, although it asks for the default.
        for (const char* other :
             {"space-up", "space-down", "space-left", "space-right", "left", "top", "comment-up", "comment-down"})
            if (given(o, other))
                throw UsageError("--size is the symbol and its quiet zone alone: give no --" + std::string(other) +
                                 " with it");
    }
    if (o.watch && (o.text || o.input))
        throw UsageError("--watch takes its texts as they are copied; give no TEXT or --input with it");
    // -n alone makes the series its count needs.
    if (!given(o, "series") && o.count > 1) o.series = o.count <= 16 ? qrConnect : qrPlus;
    // Has to run after the series was derived from the count: "-n 16" has become connect by now
    // and "-n 17" plus, and both pass. A count of 0 stands for auto and fits every series. With lo
    // equal to hi the message shows one number: "--series single takes --count 1 or auto, not 3".
    const auto countIn = [&](const char* series, std::int32_t lo, std::int32_t hi) {
        if (o.count != 0 && (o.count < lo || o.count > hi))
            throw UsageError("--series " + std::string(series) + " takes --count " +
                             (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
                             " or auto, not " + std::to_string(o.count));
    };
    if (o.series == qrSingle) countIn("single", 1, 1);
    if (o.series == qrConnect) countIn("connect", 2, 16);
    if (o.series == qrPlus) countIn("plus", 2, 1024);
}

// Upper and lower case differ: 'v' is --symversion, 'V' is --version. c must not be 0, because
// entries without a letter hold 0 and the first of them would match.
const OptionEntry* byLetter(char c)
{
    for (const OptionEntry& s : table)
        if (s.letter == c) return &s;
    return nullptr;
}

// An exact long name, or the one option that the name abbreviates.
const OptionEntry* byName(const std::string& name, const std::string& typed)
{
    // Must come before the search for abbreviations, as some names begin others: "watch" would be
    // ambiguous with "watch-stdin", and "font" with "font-size".
    if (const OptionEntry* exact = FindOption(name)) return exact;
    std::vector<const OptionEntry*> found;
    // Collects every name that begins with what was typed: "vers" leaves only --version, while
    // "ver" finds --verify and --version and is refused. A new option can therefore make an
    // abbreviation ambiguous that worked before.
    for (const OptionEntry& s : table)
        if (std::string_view(s.name).starts_with(name)) found.push_back(&s);
    // An empty name, from an argument such as "--=x", is the start of every option; it is kept out
    // of both branches and ends as an unknown option.
    if (found.size() == 1 && !name.empty()) return found[0];
    if (found.size() > 1 && !name.empty()) {
        std::string list;
        for (const OptionEntry* s : found) list += (list.empty() ? "--" : ", --") + std::string(s->name);
        throw UsageError("option " + Quoted(typed) + " is ambiguous: " + list);
    }
    // Every way out is an entry or a throw, never nullptr; ParseArguments() dereferences the
    // result without a test.
    throw UsageError("unknown option " + Quoted(typed));
}

// What ends the parsing early; any value but none stops both loops of ParseArguments().
enum class Stop { none, help, version };

// Runs an entry's setter and then notes its name in o.given. The name is added only after set()
// has accepted the value, and once for each time the option is typed, so o.given can hold
// duplicates; for the value itself the last one wins.
Stop apply(Options& o, const OptionEntry& entry, const std::string& value)
{
    // Only --help and --version have no setter, which is why a test of the letter is enough. A
    // third entry without one would be taken for --version.
    if (!entry.set) return entry.letter == 'h' ? Stop::help : Stop::version;
    entry.set(o, value);
    o.given.emplace_back(entry.name);
    return Stop::none;
}

} // namespace

// The span points at the static table, so it stays valid for the whole run.
std::span<const OptionEntry> OptionTable() { return table; }

std::string Quoted(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string q = "\"";
    for (const char c : text) {
        // char may be signed, and then the bytes of a UTF-8 character would be negative, count as
        // below 0x20 and be escaped. As unsigned they are 0x80 and up and go through unchanged.
        const auto b = static_cast<unsigned char>(c);
        // Newline and tab need to come before the general case, which would write them as \x0a and
        // \x09. The escape byte 0x1b becomes \x1b: the high half picks '1', the low half 'b'.
        // Quotes and backslashes stay as they are, so the result is for reading, not for parsing
        // back.
        if (c == '\n') q += "\\n";
        else if (c == '\t') q += "\\t";
        else if (b < 0x20 || b == 0x7f) q += std::string("\\x") + hex[b >> 4] + hex[b & 15];
        else q += c;
    }
    return q + "\"";
}

namespace {

// What the other options given make of an option that then does nothing, after
// its name in the warning; nullptr when it does something.
const char* idleBecause(const Options& o, const std::string& name)
{
    // Numbers count as drawn only for a series with numbering on; they use the font and the
    // alignments just as comments do.
    const bool numbers = o.series != qrSingle && o.numbering != nbrNone;
    if (name == "columns" || name == "numbering")
        return o.series == qrSingle
                   ? " has no effect on a single symbol: only a series (--series, -n) has a grid and numbers"
                   : nullptr;
    if (name == "font" || name == "font-size")
        return o.commentUp.empty() && o.commentDown.empty() && !numbers
                   ? " has no effect without a comment or the numbers of a series: nothing is written"
                   : nullptr;
    // Each alignment is judged by its own comment, so a text above does not excuse
    // --comment-down-align. Numbers keep both in use.
    if (name == "comment-up-align" || name == "comment-down-align") {
        const std::string& comment = name == "comment-up-align" ? o.commentUp : o.commentDown;
        return comment.empty() && !numbers ? " has no effect without its comment or the numbers of a series" : nullptr;
    }
    if (name == "split") return o.emode >= 0 ? " has no effect with a fixed --mode: the data is one segment of it" : nullptr;
    if (name == "escapes") return o.input ? " has no effect with --input: its bytes go in as they are" : nullptr;
    // The code page still counts with --input as soon as there is a comment above or below.
    if (name == "codepage")
        return o.input && o.commentUp.empty() && o.commentDown.empty()
                   ? " has no effect with --input and no comment: the bytes go in as they are"
                   : nullptr;
    // The caller asks only about options that were typed, so this answers an explicit "--eci 0"
    // and not the default.
    if (name == "eci")
        return o.eci == 0 ? " 0 gives the symbols no designator: 0 stands for none, and readers guess the encoding"
                          : nullptr;
    // An option without a rule above counts as having an effect.
    return nullptr;
}

} // namespace

// Goes over the given options twice: first for those that the output type ignores, then for those
// that other options make idle. Both passes share the warned list, so an option gets one warning
// at most, however often it was typed and even if both reasons apply.
void WarnWithoutEffect(const Options& o, OutputType type, std::ostream& err)
{
    std::vector<const OptionEntry*> warned;
    for (const std::string& name : o.given) {
        const OptionEntry* entry = FindOption(name);
        // Entries are compared by address, which works because FindOption() returns pointers into
        // the one static table.
        if (!entry || (entry->affects & OutputBit(type)) || std::find(warned.begin(), warned.end(), entry) != warned.end())
            continue;
        warned.push_back(entry);
        std::string outputs;
        // Turns the mask back into names by walking its bits, in the order of the OutputType
        // values. For --cmyk on a png the bits of eps and pdf are set, so those two are named.
        for (unsigned t = 0; t < 32; ++t)
            if (entry->affects & (1u << t))
                outputs += (outputs.empty() ? "" : ", ") + std::string(TypeName(static_cast<OutputType>(t)));
        err << "tessmaru: warning: --" << entry->name << " has no effect on " << TypeName(type) << " output; it changes "
            << outputs << " only\n";
    }
    for (const std::string& name : o.given) {
        const OptionEntry* entry = FindOption(name);
        if (!entry || std::find(warned.begin(), warned.end(), entry) != warned.end()) continue;
        // Noted before the reason is looked up, so a repeated option is not asked about again.
        warned.push_back(entry);
        if (const char* why = idleBecause(o, name)) err << "tessmaru: warning: --" << name << why << "\n";
    }
}

// Matches the whole name and its case, without the leading "--"; abbreviations are left to
// byName().
const OptionEntry* FindOption(const std::string& name)
{
    for (const OptionEntry& s : table)
        if (name == s.name) return &s;
    return nullptr;
}

std::string HelpText()
{
    std::string text = helpHead;
    for (const OptionEntry& s : table) {
        // The null test comes first because most entries have no heading; an empty heading adds no
        // line.
        if (s.heading && *s.heading) text += std::string(s.heading) + "\n";
        // Both forms are eight characters long, which keeps the long names in line whether or not
        // there is a letter.
        std::string left = s.letter ? std::string("  -") + s.letter + ", --" : std::string("      --");
        left += s.name;
        if (s.value) left += std::string(" ") + s.value;
        // At least one space must stay before the description. "  -i, --input FILE" has 18
        // characters and gets 7 spaces; "      --comment-down TEXT" has 25, so its description
        // starts on a new line. The test also keeps the subtraction from going below zero.
        left += left.size() + 1 > helpColumn ? "\n" + std::string(helpColumn, ' ')
                                             : std::string(helpColumn - left.size(), ' ');
        std::string help = s.help;
        // Indents the continued lines of a description. The step of helpColumn + 1 skips the
        // newline and the spaces just put in; without it find() would return the same newline
        // again and the loop would not end.
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += helpColumn + 1)
            help.insert(at + 1, helpColumn, ' ');
        text += left + help + "\n";
    }
    return text + helpTail;
}

// Returns the options when there is work to do. Without them exitCode tells why: exitOk after the
// help or the version went to out, exitUsage after a message on err. Exceptions other than
// UsageError pass through to the caller.
std::optional<Options> ParseArguments(int argc, char** argv, std::ostream& out, std::ostream& err, int& exitCode)
{
    Options o;
    exitCode = exitOk;
    std::vector<std::string> operands;
    Stop stop = Stop::none;
    try {
        bool onlyOperands = false;
        // Parsing ends at the first --help or --version: a bad option after it is not seen, one
        // before it is still an error. The body moves i on as well when an option takes the next
        // argument as its value.
        for (int i = 1; i < argc && stop == Stop::none; ++i) {
            const std::string a = argv[i];
            // A lone "-" and an empty argument are operands, and so is everything after "--".
            // Operands may stand between options.
            if (onlyOperands || a.size() < 2 || a[0] != '-') {
                operands.push_back(a);
            } else if (a == "--") {
                onlyOperands = true;
            } else if (a[1] == '-') {
                // Only the first '=' splits, so a value may hold more of them: "--comment-up=a=b"
                // gives "a=b". Without one, substr() takes the whole argument as the name.
                const std::size_t eq = a.find('=');
                const std::string typed = a.substr(0, eq);
                const OptionEntry& entry = *byName(typed.substr(2), typed);
                std::string value;
                if (!entry.value && eq != std::string::npos)
                    throw UsageError("option \"--" + std::string(entry.name) + "\" takes no value");
                // The form with '=' may give an empty value and leaves the next argument alone.
                // Otherwise the next argument is taken whatever it looks like, so "--input -"
                // works and "--output --info" names a file "--info".
                if (entry.value && eq != std::string::npos) value = a.substr(eq + 1);
                else if (entry.value && i + 1 < argc) value = argv[++i];
                else if (entry.value) throw UsageError("option " + Quoted(a) + " needs a value");
                stop = apply(o, entry, value);
            } else {
                // A cluster of letters: switches, then at most one option with its value
                // (the rest of the cluster or the next argument).
                for (std::size_t j = 1; j < a.size() && stop == Stop::none; ++j) {
                    const OptionEntry* entry = byLetter(a[j]);
                    if (!entry) throw UsageError("unknown option " + Quoted("-" + std::string(1, a[j])));
                    // A switch uses up one letter and the loop goes on with the next: in "-es4"
                    // the e is applied first, then s takes "4".
                    if (!entry->value) {
                        stop = apply(o, *entry, "");
                        continue;
                    }
                    // An '=' is not special after a letter: "-s=4" gives the value "=4", which
                    // number() refuses.
                    std::string value = a.substr(j + 1);
                    // Only an empty rest of the cluster sends the search to the next argument, and
                    // this test keeps argv[++i] from running past the end. That argument may
                    // itself be empty.
                    if (value.empty() && i + 1 >= argc) throw UsageError("option " + Quoted(a) + " needs a value");
                    if (value.empty()) value = argv[++i];
                    stop = apply(o, *entry, value);
                    // The rest of the cluster was the value, or there was no rest, so no letters
                    // remain to be read.
                    break;
                }
            }
        }
        // Answered before the operands and combinations are checked, so "--jobs 2 --help" prints
        // the help instead of an error about --batch.
        if (stop == Stop::help) {
            out << HelpText();
            return std::nullopt;
        }
        if (stop == Stop::version) {
            // TESSMARU_VERSION has to be a string literal, since it is joined to its neighbours at
            // compile time.
            out << "tessmaru " TESSMARU_VERSION "\n";
            return std::nullopt;
        }
        // Operands can be sorted out only now, because --read may come after the files it applies
        // to.
        if (o.read) {
            if (operands.empty()) throw UsageError("--read takes the pictures to decode: give one FILE or more");
            o.readFiles = operands;
        } else {
            if (operands.size() > 1) throw UsageError("one TEXT only; quote it when it has spaces");
            if (!operands.empty()) o.text = operands[0];
        }
        // Runs once all options and the TEXT are stored, so the order on the command line makes no
        // difference to these checks. It may still change o, setting the series from the count.
        CheckCombinations(o);
    } catch (const UsageError& u) {
        // Errors from the setters, from the name lookup and from the combination checks all end
        // here, so each prints one message and nothing of the half-filled Options gets out.
        err << "tessmaru: " << u.what() << "\nTry 'tessmaru --help'.\n";
        exitCode = exitUsage;
        return std::nullopt;
    }
    return o;
}

} // namespace tessmaru::cli
