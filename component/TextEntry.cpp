// SPDX-License-Identifier: MIT
// The code page rule for typed texts: the most compact encoding that readers read
// back exactly, and the designator they need for it.
#include "TextEntry.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "CodePage.h"

namespace tessmaru {
namespace {

constexpr std::int32_t eciLatin1 = 3;

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when code page 932 keeps every character: the text converts to it and back
// to itself, and the readers' Shift JIS gives it back too (they read 0x8160 as
// U+301C and 0x5C as U+00A5, where the code page has U+FF5E and the backslash).
bool keptIn932(std::string_view text, std::string& bytes)
{
    std::size_t lost = 0;
    bytes = ToCodePage("932", text, &lost);
    if (lost > 0 || FromCodePage("932", bytes) != text) return false;
    return text.find_first_of("\\~") == std::string_view::npos && FromCodePage("SHIFT_JIS", bytes) == text;
}

bool keptInLatin1(std::string_view text, std::string& bytes)
{
    std::size_t lost = 0;
    bytes = ToCodePage("ISO-8859-1", text, &lost);
    return lost == 0 && FromCodePage("ISO-8859-1", bytes) == text;
}

// The pieces of at most one symbol's data that the cut is judged on, each ending
// at a character of the Shift JIS bytes; where a byte from 0x80 up lies outside
// every kanji pair it must go in byte mode whatever the cut, and true comes back.
bool piecesOrByteMode(std::string_view bytes, std::vector<std::string_view>& pieces)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        const bool pair = b >= 0x80 && i + 1 < bytes.size() && IsKanjiPair(b, static_cast<std::uint8_t>(bytes[i + 1]));
        if (b >= 0x80 && !pair) return true;
        const std::size_t next = i + (pair ? 2 : 1);
        if (next - start > static_cast<std::size_t>(TQREncoder::MaxSource)) {
            pieces.push_back(bytes.substr(start, i - start));
            start = i;
        }
        i = next;
    }
    pieces.push_back(bytes.substr(start));
    return false;
}

// True when a byte segment of the cut would hold a byte from 0x80 up. The cut
// depends on the version's count indicator lengths, so every class of them is
// asked (versions 1-9, 10-26, 27-40): the designator costs 12 bits where one of
// them would write such a segment, and a reader that guesses costs the text.
bool highBytesInByteMode(std::string_view bytes, std::int32_t emode, TQRSplit split)
{
    if (isAscii(bytes)) return false;
    if (emode >= 0) return emode == modeByte;
    std::vector<std::string_view> pieces;
    if (piecesOrByteMode(bytes, pieces)) return true;
    auto encoder = std::make_unique<TQREncoder>(TQRForm::portable);
    encoder->FEmode = -1;
    encoder->FSplit = split;
    encoder->FEci = 0;
    std::vector<TQRSegment> segments(TQREncoder::MaxSource + 1);
    for (const std::int32_t version : {1, 10, 27}) {
        encoder->FVersion = version;
        for (const std::string_view piece : pieces) {
            std::copy(piece.begin(), piece.end(), encoder->source);
            encoder->srclen = static_cast<std::int32_t>(piece.size());
            const std::int32_t n = encoder->PlanSegments(segments.data(), static_cast<std::int32_t>(segments.size()));
            std::size_t at = 0;
            for (std::int32_t s = 0; s < n; ++s) {
                const auto length = static_cast<std::size_t>(segments[static_cast<std::size_t>(s)].length);
                if (segments[static_cast<std::size_t>(s)].mode == modeByte && !isAscii(piece.substr(at, length)))
                    return true;
                at += length;
            }
        }
    }
    return false;
}

} // namespace

TQRText EncodeText(std::string_view utf8, std::string_view codepage, std::int32_t emode, TQRSplit split)
{
    TQRText t;
    if (IsUtf8Name(codepage)) {
        t.bytes = ToCodePage("utf-8", utf8, &t.lost);
        t.eci = eciUTF8;
        t.encoding = TQRTextEncoding::utf8;
        return t;
    }
    if (codepage != "auto") {
        t.bytes = ToCodePage(std::string(codepage), utf8, &t.lost);
        t.encoding = TQRTextEncoding::codePage;
        return t;
    }
    if (isAscii(utf8)) {
        t.bytes = std::string(utf8);
        return t;
    }
    if (keptIn932(utf8, t.bytes)) {
        t.encoding = TQRTextEncoding::shiftJis;
        if (highBytesInByteMode(t.bytes, emode, split)) t.eci = eciShiftJIS;
        return t;
    }
    if (keptInLatin1(utf8, t.bytes)) {
        t.encoding = TQRTextEncoding::latin1;
        t.eci = eciLatin1;
        return t;
    }
    t.bytes = ToCodePage("utf-8", utf8, &t.lost);
    t.eci = eciUTF8;
    t.encoding = TQRTextEncoding::utf8;
    return t;
}

const char* TextEncodingName(TQRTextEncoding encoding)
{
    switch (encoding) {
    case TQRTextEncoding::ascii: return "ASCII";
    case TQRTextEncoding::shiftJis: return "Shift JIS (code page 932)";
    case TQRTextEncoding::latin1: return "ISO-8859-1";
    case TQRTextEncoding::utf8: return "UTF-8";
    case TQRTextEncoding::codePage: return "the code page";
    }
    return "";
}

} // namespace tessmaru
