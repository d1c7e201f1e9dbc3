// SPDX-License-Identifier: MIT
#include "Terminal.h"

namespace tessmaru::cli {

std::string TerminalText(TQRCode& qr, bool lightInk)
{
    const auto& pbm = qr.GetPBM();
    if (pbm.size() < 3) return {};
    const std::size_t side = static_cast<std::size_t>(qr.GetSymbolWidth());
    static constexpr const char* cells[4] = {" ", "\u2584", "\u2580", "\u2588"}; // top, bottom dark bits
    std::string text;
    // Each block: two empty lines, then `side` pixel lines of " 0"/" 1" tokens.
    for (std::size_t start = 5; start + side <= pbm.size() + 0; start += side + 2) {
        for (std::size_t y = 0; y < side; y += 2) {
            const std::string& upper = pbm[start + y];
            const std::string* lower = y + 1 < side ? &pbm[start + y + 1] : nullptr;
            const char ink = lightInk ? '0' : '1';
            for (std::size_t x = 0; x < side; ++x) {
                const int top = upper[2 * x + 1] == ink;
                // Below an odd side comes more quiet zone: light.
                const int bottom = lower ? (*lower)[2 * x + 1] == ink : lightInk;
                text += cells[top * 2 + bottom];
            }
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

} // namespace tessmaru::cli
