// SPDX-License-Identifier: MIT
// The code page policy of the tool: which bytes and designator a text typed in UTF-8 goes in as
// (the component's text rule, TextEntry.h), and the bytes and code page of the comments.
#include "RunSteps.h"

#include <algorithm>
#include <string_view>
#include <tuple>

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

// True when code page 932 keeps every character of a comment: it converts to the
// code page and back to itself. ASCII alone is the same in every encoding.
bool keptIn932(const std::string& text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
    std::size_t lost = 0;
    const std::string bytes = ToCodePage("932", text, &lost);
    return lost == 0 && FromCodePage("932", bytes) == text;
}

} // namespace

std::string processCodePage(const Options& o)
{
    if (IsUtf8Name(o.codepage)) return "utf-8";
    return o.codepage == "auto" ? "932" : o.codepage;
}

void setComments(const Options& o, RunSetup& setup, std::ostream& err)
{
    // Under auto the comments keep every character: in the code page when it holds
    // both, as the window draws them, else in UTF-8, which the component is told.
    const bool utf8 = o.codepage == "auto" && !(keptIn932(o.commentUp) && keptIn932(o.commentDown));
    setup.commentCodePage = utf8 ? "utf-8" : "";
    const std::string page = utf8 ? "utf-8" : AnsiCodePage();
    for (auto [text, bytes, what] : {std::tuple{&o.commentUp, &setup.commentUp, "upper comment"},
                                     std::tuple{&o.commentDown, &setup.commentDown, "lower comment"}}) {
        std::size_t lost = 0;
        *bytes = ToCodePage(page, *text, &lost);
        warnLost(lost, what, *text, page, err, "");
    }
}

DataText dataText(const Options& o, const std::string& utf8, std::ostream& err, const std::string& where)
{
    const std::string page = o.codepage == "auto" ? "auto" : AnsiCodePage();
    const TQRText text = EncodeText(utf8, page, o.emode, o.split);
    warnLost(text.lost, "text", utf8, text.encoding == TQRTextEncoding::utf8 ? "utf-8" : page, err, where);
    return {text.bytes, o.eci >= 0 ? o.eci : text.eci};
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
