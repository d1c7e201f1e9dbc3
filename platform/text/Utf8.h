// SPDX-License-Identifier: MIT
// UTF-8 split into characters, and UTF-16 for the wide-character records of EMF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessmaru {

// The code points of UTF-8 text; each byte of a malformed sequence gives one
// U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);
// The byte length of the well-formed character that s starts with; 0 when s is
// empty or starts with a malformed sequence.
std::size_t Utf8Length(std::string_view s);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// The byte length of each character, split as DecodeUtf8 splits.
std::vector<std::size_t> Utf8CharLengths(std::string_view utf8);
// Code points beyond U+10FFFF and surrogates become U+FFFD.
std::string EncodeUtf8(std::u32string_view text);
std::u16string ToUtf16(std::u32string_view text);

} // namespace tessmaru
