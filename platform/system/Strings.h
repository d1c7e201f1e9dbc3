// SPDX-License-Identifier: MIT
// Small string helpers that several layers need.
#pragma once

#include <string>
#include <string_view>

namespace tessmaru {

// The text with ASCII letters in lower case and every other byte as it is: names of
// options, types, code pages and font families compare so, whatever the locale.
inline std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace tessmaru
