// SPDX-License-Identifier: MIT
// The code page policy of the tool: which bytes and designator a text typed in UTF-8 goes in as,
// and the comments in the process's code page.
#include "RunSteps.h"

#include <algorithm>
#include <string_view>

#include "CodePage.h"
#include "Utf8.h"

namespace tessmaru::cli {
namespace {

// Bytes that are not UTF-8 are lost whatever the code page: telling to change it
// would send the user round in circles. The data's bytes can go in as they are.
void warnLost(std::size_t lost, const char* what, const std::string& utf8, const std::string& codepage, std::ostream& err,
              const std::string& where)
{
    if (lost == 0) return;
    err << "tessmaru: " << where << "warning: ";
    if (!IsValidUtf8(utf8))
        err << "the " << what << " is not valid UTF-8: " << lost << " byte(s) became '?'"
            << (std::string_view(what) == "text" ? "; to give bytes as they are, use -i FILE, or ~hex~ escapes with -e" : "")
            << "\n";
    else
        err << lost << " character(s) of the " << what << " are not in code page " << codepage
            << " and became '?'; use --codepage utf-8 (or auto) to keep them\n";
}

// True when code page 932 keeps every character of the text: it converts to the
// code page and back to itself, and, for data, the readers' Shift JIS gives it back
// too (they read 0x8160 as U+301C and 0x5C as U+00A5, where the code page has
// U+FF5E and the backslash). ASCII alone is the same in every encoding. Leaves the
// process's code page alone: batches judge their texts on several threads.
bool keptIn932(const std::string& text, bool data)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
    std::size_t lost = 0;
    const std::string bytes = ToCodePage("932", text, &lost);
    if (lost > 0 || FromCodePage("932", bytes) != text) return false;
    if (!data) return true;
    return text.find_first_of("\\~") == std::string::npos && FromCodePage("SHIFT_JIS", bytes) == text;
}

} // namespace

std::string ansi(const std::string& utf8, const char* what, std::ostream& err, const std::string& where)
{
    std::size_t lost = 0;
    std::string s = ToAnsi(utf8, &lost);
    warnLost(lost, what, utf8, AnsiCodePage(), err, where);
    return s;
}

// The process's code page for a run. Under auto it is 932 when that keeps the
// comments, so that the texts it keeps go in as 932 (Japanese in kanji mode, as
// compact as it can be); otherwise UTF-8, which keeps everything.
std::string processCodePage(const Options& o)
{
    if (IsUtf8Name(o.codepage)) return "utf-8";
    if (o.codepage != "auto") return o.codepage;
    return keptIn932(o.commentUp, false) && keptIn932(o.commentDown, false) ? "932" : "utf-8";
}

// --eci when given; under auto the text in code page 932 when that keeps it (no
// designator), else its UTF-8 with ECI 26; under utf-8 UTF-8 with ECI 26; under any
// other code page the text in it, '?' for what it lacks, as it always was.
DataText dataText(const Options& o, const std::string& utf8, std::ostream& err, const std::string& where)
{
    const std::string& page = AnsiCodePage();
    const bool asUtf8 = IsUtf8Name(page) || (o.codepage == "auto" && !keptIn932(utf8, true));
    std::size_t lost = 0;
    DataText d{ToCodePage(asUtf8 ? "utf-8" : page, utf8, &lost), asUtf8 ? eciUTF8 : 0};
    warnLost(lost, "text", utf8, asUtf8 ? "utf-8" : page, err, where);
    if (o.eci >= 0) d.eci = o.eci;
    return d;
}

void setText(TQRCode& qr, const Options& o, const std::string& utf8, std::ostream& err, const std::string& where)
{
    if (o.escapes) checkEscapes(utf8);
    const DataText data = dataText(o, utf8, err, where);
    qr.SetEci(data.eci);
    qr.SetBinaryOperation(o.escapes);
    qr.SetCode(data.bytes);
    // Escapes give bytes as they are: ECI 26 only while they are UTF-8 still.
    if (o.escapes && o.eci < 0 && data.eci == eciUTF8 &&
        !IsValidUtf8({reinterpret_cast<const char*>(qr.Memory()), static_cast<std::size_t>(std::max(qr.Len(), 0))}))
        qr.SetEci(0);
    // A double-byte character whose second byte is '~' breaks escapes that were
    // sound as typed; the component then takes the text literally.
    if (o.escapes && !qr.BinaryOperation())
        throw Failure{exitUsage,
                      "the escapes of the text do not hold in code page " + AnsiCodePage() +
                          ": a character there ends in the byte of '~'; give it as an escape or use --codepage utf-8"};
}

} // namespace tessmaru::cli
