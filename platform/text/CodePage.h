// SPDX-License-Identifier: MIT
// The ANSI code page: the byte encoding of Code, the comments and clipboard text.
// A process setting, code page 932 (Shift-JIS) unless chosen otherwise. Every
// function here may be called from any thread; a conversion uses the code page
// that was set when it began.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessmaru {

// "932" (the default), "utf-8" (bytes as typed, no lead bytes) or a number or
// iconv name of another code page ("1252", "ISO-8859-1"). Throws Exception for a
// code page that iconv does not know.
void SetAnsiCodePage(const std::string& name);
// The name given to SetAnsiCodePage; the string stays valid until the process ends.
const std::string& AnsiCodePage();

// True for the names that mean UTF-8: "utf-8", "utf8" and "65001", in any case.
bool IsUtf8Name(std::string_view name);

// UTF-8 to the ANSI code page. A character the code page lacks becomes '?', one per
// character; *lost (when given) counts them. Invalid UTF-8 bytes count as lost too.
std::string ToAnsi(std::string_view utf8, std::size_t* lost = nullptr);
// The ANSI code page to UTF-8; undecodable bytes become U+FFFD.
std::string FromAnsi(std::string_view ansi);
// The same in a code page named as for SetAnsiCodePage, leaving the process's as it
// is. Throws Exception for a code page that iconv does not know.
std::string ToCodePage(const std::string& codepage, std::string_view utf8, std::size_t* lost = nullptr);
std::string FromCodePage(const std::string& codepage, std::string_view bytes);
// True for a byte that starts a double-byte character of the code page (932:
// 0x81-0x9F and 0xE0-0xFC; 936, 949, 950 and the EUC sets of Korean and Chinese:
// 0x81-0xFE; EUC-JP: 0x8E, 0x8F and 0xA1-0xFE; none for single-byte code pages and
// UTF-8), and for a byte that may be the second of one.
bool IsLeadByte(std::uint8_t b);
bool IsTrailByte(std::uint8_t b);

} // namespace tessmaru
