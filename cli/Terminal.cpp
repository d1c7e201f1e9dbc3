// SPDX-License-Identifier: MIT
#include "Terminal.h"

namespace tessmaru::cli {
namespace {

// ECMA-48 colours: black and white, as foreground and as background.
constexpr const char* blackOnWhite = "\x1b[30;47m";
constexpr const char* darkCell = "\x1b[40m";
constexpr const char* lightCell = "\x1b[47m";
constexpr const char* reset = "\x1b[0m";

// Half blocks, two pixel lines a text line.
void halfBlocks(std::string& text, const std::vector<std::string>& pbm, std::size_t start, std::size_t side,
                TerminalStyle style)
{
    static constexpr const char* cells[4] = {" ", "\u2584", "\u2580", "\u2588"}; // top, bottom dark bits
    const bool lightInk = style == TerminalStyle::lightInk;
    const char ink = lightInk ? '0' : '1';
    for (std::size_t y = 0; y < side; y += 2) {
        const std::string& upper = pbm[start + y];
        const std::string* lower = y + 1 < side ? &pbm[start + y + 1] : nullptr;
        if (style == TerminalStyle::coloured) text += blackOnWhite;
        for (std::size_t x = 0; x < side; ++x) {
            const int top = upper[2 * x + 1] == ink;
            // Below an odd side comes more quiet zone: light.
            const int bottom = lower ? (*lower)[2 * x + 1] == ink : lightInk;
            text += cells[top * 2 + bottom];
        }
        if (style == TerminalStyle::coloured) text += reset;
        text += '\n';
    }
}

// A line a pixel line, two cells a pixel; the colour changes only where the pixels do.
void cellPairs(std::string& text, const std::vector<std::string>& pbm, std::size_t start, std::size_t side,
               TerminalStyle style)
{
    for (std::size_t y = 0; y < side; ++y) {
        const std::string& line = pbm[start + y];
        char last = 0;
        for (std::size_t x = 0; x < side; ++x) {
            const char pixel = line[2 * x + 1];
            if (style == TerminalStyle::ascii) {
                text += pixel == '1' ? "##" : "  ";
                continue;
            }
            if (pixel != last) text += pixel == '1' ? darkCell : lightCell;
            last = pixel;
            text += "  ";
        }
        if (style == TerminalStyle::ansi) text += reset;
        text += '\n';
    }
}

} // namespace

std::string TerminalText(TQRCode& qr, TerminalStyle style)
{
    const auto& pbm = qr.GetPBM();
    if (pbm.size() < 3) return {};
    const std::size_t side = static_cast<std::size_t>(qr.GetSymbolWidth());
    std::string text;
    // Each block: two empty lines, then `side` pixel lines of " 0"/" 1" tokens.
    for (std::size_t start = 5; start + side <= pbm.size(); start += side + 2) {
        if (style == TerminalStyle::ansi || style == TerminalStyle::ascii) cellPairs(text, pbm, start, side, style);
        else halfBlocks(text, pbm, start, side, style);
        text += '\n';
    }
    return text;
}

} // namespace tessmaru::cli
