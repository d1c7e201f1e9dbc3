// tessmaru [OPTIONS] [TEXT]: QR Code symbols from the command line.
#include <getopt.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "Outputs.h"
#include "Tool.h"

namespace tessmaru::cli {
namespace {

constexpr const char* usageText = R"(Usage: tessmaru [OPTIONS] [TEXT]
Makes QR Code symbols of TEXT (or of a file's bytes) and writes them as PBM text,
a picture or half-block characters on the terminal.

  TEXT                   the text, taken from the terminal's UTF-8 into the code page
  -i, --input FILE       the data bytes of FILE; '-' reads standard input
  -e, --escapes          decode ~hex~ escapes in TEXT (~~ is one '~')
      --codepage CP      932 (default), utf-8 (bytes as typed), or another code page
  -m, --mode M           auto (default) | numeric | alnum | byte | kanji
  -l, --level L          L (default) | M | Q | H
  -v, --symversion V     auto (default: the smallest version that holds every symbol) | 1..40
  -k, --mask K           auto (default) | 0..7
      --series S         single (default) | connect (structured append, 2..16) | plus (2..1024)
  -n, --count N          symbols in the series
  -s, --scale N          pixels per module, 1..10 (default 1 for text, 8 for pictures)
  -o, --output FILE      .pbm .png .bmp .emf .wmf .svg (by extension); '-' writes PBM to stdout
  -t, --type T           pbm | utf8 | png | bmp | emf | wmf | svg (when -o does not tell)
      --info             print version, level, mode, mask, count and length to stderr
      --watch            write the output anew for every text copied; texts arrive on
                         the clipboard, here one per line of standard input
Picture options:
      --fg, --bg #RRGGBB colours of the dark modules and of the background
      --transparent      leave the background unpainted (bitmaps)
      --angle A          0 | 90 | 180 | 270, clockwise
      --mirror           mirror the picture left to right
      --columns N        symbols per row of the grid (default 16)
      --comment-up TEXT, --comment-down TEXT
      --comment-up-align, --comment-down-align left | center | right
      --numbering N      none | head | tail | ifvoid (default)
      --space-up, --space-down, --space-left, --space-right PX
      --left PX, --top PX   position of the grid in the picture
      --font NAME, --font-size PX
  -h, --help             this text
  -V, --version          the program's version
Exit status: 0 success, 1 the data does not fit, 2 usage error, 3 file error.
)";

struct Usage {
    std::string message;
};

std::int32_t number(const char* name, const char* arg, std::int32_t lo, std::int32_t hi)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(arg, &end, 10);
    if (errno || end == arg || *end || v < lo || v > hi)
        throw Usage{std::string("--") + name + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                    ", not \"" + arg + "\""};
    return static_cast<std::int32_t>(v);
}

template <class T>
T choice(const char* name, const char* arg, const std::map<std::string, T>& values)
{
    std::string a = arg;
    for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const auto it = values.find(a); it != values.end()) return it->second;
    std::string list;
    for (const auto& [k, v] : values) list += (list.empty() ? "" : ", ") + k;
    throw Usage{std::string("--") + name + " takes one of " + list + ", not \"" + arg + "\""};
}

TColor colour(const char* name, const char* arg)
{
    const std::string s = arg;
    const bool ok = s.size() == 7 && s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) throw Usage{std::string("--") + name + " takes a colour #RRGGBB, not \"" + arg + "\""};
    const auto v = static_cast<std::uint32_t>(std::strtoul(s.c_str() + 1, nullptr, 16));
    return RGB(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
}

enum LongOnly : int {
    optCodepage = 256, optSeries, optInfo, optWatch, optFg, optBg, optTransparent, optAngle, optMirror, optColumns,
    optCommentUp, optCommentDown, optCommentUpAlign, optCommentDownAlign, optNumbering, optSpaceUp, optSpaceDown,
    optSpaceLeft, optSpaceRight, optLeft, optTop, optFont, optFontSize,
};

const std::map<std::string, TLocation> alignments = {{"left", locLeft}, {"center", locCenter}, {"right", locRight}};

void apply(Options& o, int opt, const char* arg)
{
    switch (opt) {
    case 'i': o.input = arg; break;
    case 'e': o.escapes = true; break;
    case optCodepage: o.codepage = arg; break;
    case 'm': o.emode = choice<std::int32_t>("mode", arg, {{"auto", -1}, {"numeric", 0}, {"alnum", 1}, {"byte", 2}, {"kanji", 3}}); break;
    case 'l': o.level = choice<std::int32_t>("level", arg, {{"l", 0}, {"m", 1}, {"q", 2}, {"h", 3}}); break;
    case 'v': o.version = std::strcmp(arg, "auto") == 0 ? 0 : number("symversion", arg, 1, 40); break;
    case 'k': o.mask = std::strcmp(arg, "auto") == 0 ? -1 : number("mask", arg, 0, 7); break;
    case optSeries: o.series = choice<TQRMode>("series", arg, {{"single", qrSingle}, {"connect", qrConnect}, {"plus", qrPlus}}); break;
    case 'n': o.count = number("count", arg, 1, 1024); break;
    case 's': o.scale = number("scale", arg, 1, 10); break;
    case 'o': o.output = arg; break;
    case 't': {
        o.type = TypeFromName(arg);
        if (o.type == OutputType::none) throw Usage{std::string("--type takes pbm, utf8, png, bmp, emf, wmf or svg, not \"") + arg + "\""};
        break;
    }
    case optInfo: o.info = true; break;
    case optWatch: o.watch = true; break;
    case optFg: o.fg = colour("fg", arg); break;
    case optBg: o.bg = colour("bg", arg); break;
    case optTransparent: o.transparent = true; break;
    case optAngle: o.angle = choice<std::int32_t>("angle", arg, {{"0", 0}, {"90", 90}, {"180", 180}, {"270", 270}}); break;
    case optMirror: o.mirror = true; break;
    case optColumns: o.columns = number("columns", arg, 1, 1024); break;
    case optCommentUp: o.commentUp = arg; break;
    case optCommentDown: o.commentDown = arg; break;
    case optCommentUpAlign: o.commentUpLoc = choice("comment-up-align", arg, alignments); break;
    case optCommentDownAlign: o.commentDownLoc = choice("comment-down-align", arg, alignments); break;
    case optNumbering:
        o.numbering = choice<TNumbering>("numbering", arg, {{"none", nbrNone}, {"head", nbrHead}, {"tail", nbrTail}, {"ifvoid", nbrIfVoid}});
        break;
    case optSpaceUp: o.spaceUp = number("space-up", arg, -100000, 100000); break;
    case optSpaceDown: o.spaceDown = number("space-down", arg, -100000, 100000); break;
    case optSpaceLeft: o.spaceLeft = number("space-left", arg, -100000, 100000); break;
    case optSpaceRight: o.spaceRight = number("space-right", arg, -100000, 100000); break;
    case optLeft: o.left = number("left", arg, -100000, 100000); break;
    case optTop: o.top = number("top", arg, -100000, 100000); break;
    case optFont: o.font = arg; break;
    case optFontSize: o.fontSize = number("font-size", arg, 1, 1000); break;
    default: throw Usage{""};
    }
}

} // namespace

std::optional<Options> ParseArguments(int argc, char** argv, std::ostream& out, std::ostream& err, int& exitCode)
{
    static const option longOptions[] = {
        {"input", required_argument, nullptr, 'i'}, {"escapes", no_argument, nullptr, 'e'},
        {"codepage", required_argument, nullptr, optCodepage}, {"mode", required_argument, nullptr, 'm'},
        {"level", required_argument, nullptr, 'l'}, {"symversion", required_argument, nullptr, 'v'},
        {"mask", required_argument, nullptr, 'k'}, {"series", required_argument, nullptr, optSeries},
        {"count", required_argument, nullptr, 'n'}, {"scale", required_argument, nullptr, 's'},
        {"output", required_argument, nullptr, 'o'}, {"type", required_argument, nullptr, 't'},
        {"info", no_argument, nullptr, optInfo}, {"watch", no_argument, nullptr, optWatch},
        {"fg", required_argument, nullptr, optFg}, {"bg", required_argument, nullptr, optBg},
        {"transparent", no_argument, nullptr, optTransparent}, {"angle", required_argument, nullptr, optAngle},
        {"mirror", no_argument, nullptr, optMirror}, {"columns", required_argument, nullptr, optColumns},
        {"comment-up", required_argument, nullptr, optCommentUp}, {"comment-down", required_argument, nullptr, optCommentDown},
        {"comment-up-align", required_argument, nullptr, optCommentUpAlign},
        {"comment-down-align", required_argument, nullptr, optCommentDownAlign},
        {"numbering", required_argument, nullptr, optNumbering}, {"space-up", required_argument, nullptr, optSpaceUp},
        {"space-down", required_argument, nullptr, optSpaceDown}, {"space-left", required_argument, nullptr, optSpaceLeft},
        {"space-right", required_argument, nullptr, optSpaceRight}, {"left", required_argument, nullptr, optLeft},
        {"top", required_argument, nullptr, optTop}, {"font", required_argument, nullptr, optFont},
        {"font-size", required_argument, nullptr, optFontSize}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0},
    };
    Options o;
    exitCode = exitOk;
    optind = 0;
    opterr = 0;
    try {
        for (int opt; (opt = getopt_long(argc, argv, ":i:em:l:v:k:n:s:o:t:hV", longOptions, nullptr)) != -1;) {
            if (opt == 'h') {
                out << usageText;
                return std::nullopt;
            }
            if (opt == 'V') {
                out << "tessmaru " TESSMARU_VERSION "\n";
                return std::nullopt;
            }
            if (opt == '?') throw Usage{std::string("unknown option \"") + argv[optind - 1] + "\""};
            if (opt == ':') throw Usage{std::string("option \"") + argv[optind - 1] + "\" needs a value"};
            apply(o, opt, optarg);
        }
        if (optind < argc) o.text = argv[optind++];
        if (optind < argc) throw Usage{"one TEXT only; quote it when it has spaces"};
        if (o.text && o.input) throw Usage{"give either TEXT or --input, not both"};
        if (!o.text && !o.input && !o.watch) throw Usage{"no data: give TEXT or --input FILE"};
    } catch (const Usage& u) {
        err << "tessmaru: " << u.message << "\nTry 'tessmaru --help'.\n";
        exitCode = exitUsage;
        return std::nullopt;
    }
    return o;
}

} // namespace tessmaru::cli

int main(int argc, char** argv)
{
    using namespace tessmaru::cli;
    int code = 0;
    const auto options = ParseArguments(argc, argv, std::cout, std::cerr, code);
    if (!options) return code;
    if (!options->watch) return Run(*options, std::cout, std::cerr);
    return Watch(*options, std::cout, std::cerr, []() -> std::optional<std::string> {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        return line;
    });
}
