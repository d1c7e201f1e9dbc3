// SPDX-License-Identifier: MIT
// The ~hex~ escapes of a text, checked before the component reads them.
#include "RunSteps.h"

#include <algorithm>

#include "OptionTable.h"

namespace tessmaru::cli {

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

} // namespace tessmaru::cli
