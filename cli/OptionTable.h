// SPDX-License-Identifier: MIT
// The tool's options, one line each: the parser, the --help text and the warnings
// for options that do nothing on an output all read this one table.
//
// To add an option: add its line to the table in OptionTable.cpp where its help
// line belongs (a line with a heading starts a section of the help), with a set()
// that checks the value and stores it in Options, throwing UsageError for a bad
// one. A check that needs several options goes into CheckCombinations() there.
#pragma once

#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Tool.h"

namespace tessmaru::cli {

// A usage error: the message is printed after "tessmaru: ", the exit code is exitUsage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The outputs an option changes, as a mask of OutputType bits.
using OutputMask = unsigned;
constexpr OutputMask OutputBit(OutputType t) { return 1u << static_cast<unsigned>(t); }
constexpr OutputMask textOutputs = OutputBit(OutputType::pbmtext) | OutputBit(OutputType::utf8) |
                                   OutputBit(OutputType::utf8i) | OutputBit(OutputType::ansi) | OutputBit(OutputType::ascii);
constexpr OutputMask bitmapOutputs = OutputBit(OutputType::png) | OutputBit(OutputType::bmp) | OutputBit(OutputType::pbm);
// The pages: drawn at the drawing's size, on paper at --dpi.
constexpr OutputMask pageOutputs = OutputBit(OutputType::svg) | OutputBit(OutputType::eps) | OutputBit(OutputType::pdf);
constexpr OutputMask vectorOutputs = OutputBit(OutputType::emf) | OutputBit(OutputType::wmf) | pageOutputs;
constexpr OutputMask pictureOutputs = bitmapOutputs | vectorOutputs;
// The pictures that take colours: a PBM is black and white.
constexpr OutputMask colourOutputs = pictureOutputs & ~OutputBit(OutputType::pbm);
constexpr OutputMask allOutputs = textOutputs | pictureOutputs;

struct OptionEntry {
    const char* name;  // the long name, without "--"
    char letter;       // the short name, or 0
    const char* value; // the value's name in the help; nullptr for a switch
    const char* help;  // the help text; '\n' continues it on the next line
    // Stores the option into Options; value is "" for a switch. Throws UsageError.
    void (*set)(Options& o, const std::string& value);
    OutputMask affects = allOutputs; // given for another output, it draws a warning
    const char* heading = nullptr;   // starts a new section of the help
};

// Every option, in the order of the help.
std::span<const OptionEntry> OptionTable();

// Text the user gave, in double quotes for a message of one line: control
// characters are written as \n, \t or \xNN.
std::string Quoted(std::string_view text);

// The option of that long name, or nullptr.
const OptionEntry* FindOption(const std::string& name);

// The --help text, made from the table.
std::string HelpText();

// One warning on err for each option given that does nothing on an output of type.
void WarnWithoutEffect(const Options& o, OutputType type, std::ostream& err);

} // namespace tessmaru::cli
