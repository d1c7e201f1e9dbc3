// SPDX-License-Identifier: MIT
#include "Utf8.h"

#include <cstdint>

namespace tessmaru {
namespace {

// Converts between UTF-8, code points and UTF-16 without ever failing: what is malformed becomes
// U+FFFD. All reading of UTF-8 goes through next, which consumes at least one byte, so the loops
// end and agree on where characters begin.
constexpr char32_t replacement = 0xFFFD;

bool isValid(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// One character from the start of s: its code point and byte length.
std::pair<char32_t, std::size_t> next(std::string_view s)
{
    // s must not be empty. A malformed sequence costs one byte and reading resumes at the one
    // after, so a cut-off E3 81 gives two replacements.
    const auto b0 = static_cast<std::uint8_t>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    const std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (len == 0 || b0 > 0xF4 || s.size() < len) return {replacement, 1};
    // Keeps the lead byte's payload bits. E3 81 82 starts as 3, then becomes 0xC1, then 0x3042.
    char32_t c = b0 & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80) return {replacement, 1};
        c = (c << 6) | (b & 0x3F);
    }
    constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms such as E0 80 80, surrogates, and values above 0x10FFFF.
    if (c < least[len] || !isValid(c)) return {replacement, 1};
    return {c, len};
}

} // namespace

std::size_t Utf8Length(std::string_view s)
{
    if (s.empty()) return 0;
    const auto [c, len] = next(s);
    // A genuine U+FFFD in the text is three bytes long, so a length of 1 tells a malformed byte
    // from it.
    return c == replacement && len == 1 ? 0 : len;
}

bool IsValidUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t len = Utf8Length(bytes);
        if (len == 0) return false;
        bytes.remove_prefix(len);
    }
    return true;
}

std::u32string DecodeUtf8(std::string_view utf8)
{
    std::u32string out;
    while (!utf8.empty()) {
        const auto [c, len] = next(utf8);
        out.push_back(c);
        utf8.remove_prefix(len);
    }
    return out;
}

// Entry i is the byte length of character i of DecodeUtf8.
std::vector<std::size_t> Utf8CharLengths(std::string_view utf8)
{
    std::vector<std::size_t> out;
    while (!utf8.empty()) {
        const std::size_t len = next(utf8).second;
        out.push_back(len);
        utf8.remove_prefix(len);
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        if (!isValid(c)) c = replacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const int len = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        constexpr unsigned lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        // The lead byte takes the top bits, the rest follow six at a time: 0x3042 gives E3 81 82.
        out.push_back(static_cast<char>(lead[len] | (c >> (6 * (len - 1)))));
        for (int i = len - 2; i >= 0; --i) out.push_back(static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F)));
    }
    return out;
}

std::u16string ToUtf16(std::u32string_view text)
{
    std::u16string out;
    for (char32_t c : text) {
        if (!isValid(c)) c = replacement;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
            continue;
        }
        // Leaves 20 bits, ten for each surrogate: 0x1F600 becomes 0xF600, then D83D DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
    return out;
}

} // namespace tessmaru
