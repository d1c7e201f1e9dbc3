// SPDX-License-Identifier: MIT
// A text typed in UTF-8 as the bytes of a symbol's data and the ECI designator that
// makes readers give back exactly what was typed. TQRCode::SetText, the tool and the
// window take their texts through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Encoder.h"

namespace tessmaru {

// How EncodeText wrote a text.
enum class TQRTextEncoding : std::uint8_t {
    ascii,    // ASCII alone: the same in every encoding, no designator
    shiftJis, // code page 932: kanji in kanji mode; ECI 20 where byte mode holds its bytes
    latin1,   // ISO-8859-1, ECI 3
    utf8,     // UTF-8, ECI 26
    codePage, // the code page named, no designator
};

struct TQRText {
    std::string bytes;
    std::int32_t eci = 0;
    TQRTextEncoding encoding = TQRTextEncoding::ascii;
    // Characters that became '?': those the named code page lacks, and the bytes of
    // malformed UTF-8 (every rule takes those so).
    std::size_t lost = 0;
};

// codepage "auto" (the rule below), a name of UTF-8 ("utf-8", "utf8", "65001"), or
// a code page as SetAnsiCodePage names them (Exception for one iconv lacks).
//
// Under auto: ASCII as it is; else code page 932 when it keeps every character and
// the readers' Shift JIS reads it back the same (Japanese stays in compact kanji
// mode), with ECI 20 when a byte segment would hold one of its bytes from 0x80 up
// (half-width katakana, or kanji that the cut writes as bytes: readers guess their
// encoding otherwise); else ISO-8859-1 with ECI 3 when it holds the text (one byte
// a character where UTF-8 takes two); else UTF-8 with ECI 26. emode and split are
// those the symbols are made with: they decide which bytes go in byte mode.
// Under a UTF-8 name: UTF-8 with ECI 26. Under another code page: the text in it,
// '?' for what it lacks, no designator. Safe on any thread: the process's code page
// is neither read nor changed.
TQRText EncodeText(std::string_view utf8, std::string_view codepage = "auto", std::int32_t emode = -1,
                   TQRSplit split = splitMinimal);

// The name of an encoding for messages: "ASCII", "Shift JIS (code page 932)", ...
const char* TextEncodingName(TQRTextEncoding encoding);

} // namespace tessmaru
