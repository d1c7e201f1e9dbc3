// SPDX-License-Identifier: MIT
// The steps of a run that the tool's files share: failures, the text's bytes, input limits, the
// searches, painting and writing. Internal to the tool.
#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <ostream>
#include <string>
#include <vector>

#include "Errors.h"
#include "Tool.h"

namespace tessmaru::cli {

// A run that ends early: its exit code and the message for standard error.
struct Failure {
    int code;
    std::string message;
};

inline bool isPicture(OutputType t)
{
    return t != OutputType::pbmtext && t != OutputType::utf8 && t != OutputType::utf8i && t != OutputType::ansi &&
           t != OutputType::ascii;
}

inline bool isBitmap(OutputType t) { return t == OutputType::png || t == OutputType::bmp || t == OutputType::pbm; }

// Whether the picture shows any text: the comments, or the numbers of a series.
inline bool drawsText(const Options& o)
{
    return !o.commentUp.empty() || !o.commentDown.empty() || (o.series != qrSingle && o.numbering != nbrNone);
}

inline std::string levelName(std::int32_t level) { return std::string(1, "LMQH"[level]); }

inline std::string modeName(std::int32_t emode)
{
    constexpr const char* names[] = {"numeric", "alnum", "byte", "kanji"};
    return emode < 0 ? "auto" : names[emode];
}

// The process settings, the output type and the comments a run needs (Tool.cpp).
RunSetup prepare(const Options& o, std::ostream& err, const Console& console = {});

// The code page policy (CodePagePolicy.cpp).
// The process's code page for a run of the options: 932 under auto.
std::string processCodePage(const Options& o);
// The comments of the options in setup, with a warning for the characters they lose.
void setComments(const Options& o, RunSetup& setup, std::ostream& err);
// The bytes of a text for the symbols and their designator: --eci when given, else
// the text rule of the component (EncodeText) under auto, else the code page's.
struct DataText {
    std::string bytes;
    std::int32_t eci;
};
DataText dataText(const Options& o, const std::string& utf8, std::ostream& err, const std::string& where);
// Gives the component a text as TEXT is taken: escapes checked, bytes and designator.
void setText(TQRCode& qr, const Options& o, const std::string& utf8, std::ostream& err, const std::string& where);

// Escapes (Escapes.cpp): Failure (exitUsage) for a malformed one.
void checkEscapes(const std::string& text);

// Input limits (InputLimits.cpp).
std::int32_t largestCount(const Options& o);
// The most bytes one symbol of version v holds in the densest mode the options allow.
std::uint64_t symbolLimit(const Options& o, std::int32_t v);
// The most data bytes the series the options ask for can hold.
std::uint64_t dataLimit(const Options& o);
void loadInput(TQRCode& qr, const Options& o, const Console& console);
std::string textFromStandardInput(const Options& o, const Console& console);

// The searches (Search.cpp).
// The series of the options, left set in qr with SymbolDebug on: the count (--count
// auto) and the version (0: the smallest) from the component's searches, which make
// no symbol. A picture is left with painting off, for the one paint that makes it;
// a text output gets a dry run, whose series it reads. Returns the version; Failure
// (exitNoFit) when nothing holds the data.
std::int32_t searchSeries(TQRCode& qr, const Options& o, bool picture);
// Why the series does not fit, from the component's reason.
Failure noFit(TQRCode& qr, const Options& o, const std::string& where);

// Painting and writing (Painting.cpp).
void warnAboutFont(const TFont& font, std::ostream& err);
void configure(TQRCode& qr, const Options& o, const RunSetup& setup);
void paint(TQRCode& qr, const Options& o, OutputType type);
std::vector<std::uint8_t> outputBytes(TQRCode& qr, const Options& o, OutputType type);
void writeOutput(TQRCode& qr, const Options& o, OutputType type, const std::string& path, std::ostream& out);
void printInfo(TQRCode& qr, std::ostream& err, const std::string& where);
// --verify (Verify.cpp): every symbol of the painted series read back from the
// pixels the output is made of; Failure (exitUnread) naming the first that is not.
void verifyOutput(TQRCode& qr, const Options& o, OutputType type);

// A file a symbol (SymbolFiles.cpp): whether a run of the options writes each
// symbol of its series into the file its -o pattern names, and that writing.
bool WritesSymbolFiles(const Options& o);
void writeSymbolFiles(TQRCode& qr, const Options& o, OutputType type);
// Runs one make-and-write; Failure and the component's exceptions come out.
void makeAndWrite(TQRCode& qr, const Options& o, OutputType type, const std::string& path, std::ostream& out,
                  std::ostream& err, const std::string& where = "");

inline int report(std::ostream& err, const std::string& where, int code, const std::string& message)
{
    err << "tessmaru: " << where << message << "\n";
    return code;
}

// Runs body, turning what it throws into its message on err and the exit code.
template <class F>
int guarded(std::ostream& err, F&& body, const std::string& where = "")
{
    try {
        return body();
    } catch (const Failure& f) {
        return report(err, where, f.code, f.message);
    } catch (const EFileError& e) {
        return report(err, where, exitFile, e.what());
    } catch (const std::exception& e) {
        return report(err, where, exitNoFit, e.what());
    }
}

} // namespace tessmaru::cli
