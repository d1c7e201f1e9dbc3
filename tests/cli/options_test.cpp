// SPDX-License-Identifier: MIT
// The tool's command line in process: argument vectors through the table of
// options into Options, the usage errors they draw, and the help made from the table.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "InProcess.h"
#include "OptionTable.h"
#include "Tool.h"

using namespace tessmaru;
using namespace tessmaru::cli;

namespace {

// The outcome of one parse: options is empty whenever the parse stopped, and code then tells a
// usage error from a help or version request that ended well.
struct Parsed {
    std::optional<Options> options;
    // Starts at a value no exit code has, so a parse that leaves the code unset fails the
    // comparison with exitOk or exitUsage.
    int code = -1;
    std::string out, err;
};

// Takes the arguments without the program's name. Each call has streams of its own, so what one
// case prints cannot satisfy or spoil the next.
Parsed parse(std::vector<std::string> args)
{
    std::ostringstream out, err;
    Parsed p;
    p.options = tooltest::parseInProcess(std::move(args), out, err, p.code);
    p.out = out.str();
    p.err = err.str();
    return p;
}

} // namespace

// Each case pairs an argument vector with a predicate on the Options it yields. A new option can
// be covered by adding a row, without touching the loop.
TEST(CliOptions, ValuesReachOptions)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // A predicate rather than a whole expected Options, so a case states just the fields it is
        // about and other defaults can change without breaking it.
        std::function<bool(const Options&)> holds;
    };
    // Some rows fix rules that are easy to break. In "-eifile.bin" the switch e takes nothing, so
    // i follows it in the cluster and gets the rest, "file.bin". Without --series, -n 5 gives a
    // connect series, but 17 gives a plus one, as connect ends at 16. A count of 0 stands for
    // automatic counting, and eci is -1 when none is given because 0 is a valid number. The level
    // counts from 0 in the order l, m, q, h, so "q" is 2.
    const std::vector<Case> cases = {
        {"text and short options", {"-l", "q", "-v", "7", "-k", "3", "-m", "alnum", "HELLO"},
         [](const Options& o) { return *o.text == "HELLO" && o.level == 2 && o.version == 7 && o.mask == 3 && o.emode == 1; }},
        {"options after TEXT", {"HELLO", "-s", "4"}, [](const Options& o) { return *o.text == "HELLO" && o.scale == 4; }},
        {"--name=value", {"--series=connect", "--count=5", "x"},
         [](const Options& o) { return o.series == qrConnect && o.count == 5; }},
        {"attached short value", {"-n7", "-s3", "x"}, [](const Options& o) { return o.count == 7 && o.scale == 3; }},
        {"switch cluster with a value last", {"-eifile.bin"}, [](const Options& o) { return o.escapes && *o.input == "file.bin"; }},
        {"abbreviated long name", {"--symv", "12", "x"}, [](const Options& o) { return o.version == 12; }},
        {"exact name before a longer one", {"--comment-up", "top", "x"},
         [](const Options& o) { return o.commentUp == "top" && o.commentUpLoc == locLeft; }},
        {"value that starts with a dash", {"--comment-up", "-40", "-o", "-", "x"},
         [](const Options& o) { return o.commentUp == "-40" && o.output == "-"; }},
        {"a lone dash is TEXT", {"-"}, [](const Options& o) { return *o.text == "-"; }},
        {"after -- everything is TEXT", {"--", "-v"}, [](const Options& o) { return *o.text == "-v" && o.version == 0; }},
        {"colours", {"--fg", "#1f3A93", "--bg", "#FFFFFF", "x"},
         [](const Options& o) { return o.fg == RGB(0x1f, 0x3a, 0x93) && o.bg == clWhite; }},
        {"the given options in order", {"--angle", "90", "-e", "--mirror", "x"},
         [](const Options& o) { return o.given == std::vector<std::string>{"angle", "escapes", "mirror"}; }},
        {"--watch needs no data", {"--watch"}, [](const Options& o) { return o.watch && !o.text && !o.input; }},
        {"no data: the run reads standard input", {}, [](const Options& o) { return !o.text && !o.input; }},
        {"colours as zint writes them", {"--fg", "1f3A93", "--bg", "ffffff", "x"},
         [](const Options& o) { return o.fg == RGB(0x1f, 0x3a, 0x93) && o.bg == clWhite; }},
        {"-n alone makes a connect series", {"-n", "5", "x"}, [](const Options& o) { return o.series == qrConnect && o.count == 5; }},
        {"-n above 16 makes a plus series", {"-n", "17", "x"}, [](const Options& o) { return o.series == qrPlus && o.count == 17; }},
        {"connect without -n counts itself", {"--series", "connect", "x"},
         [](const Options& o) { return o.series == qrConnect && o.count == 0; }},
        {"--count auto", {"--series", "plus", "-n", "auto", "x"}, [](const Options& o) { return o.series == qrPlus && o.count == 0; }},
        {"a single symbol", {"--series", "single", "-n", "1", "x"}, [](const Options& o) { return o.series == qrSingle && o.count == 1; }},
        {"light text terminal", {"-t", "utf8i", "x"}, [](const Options& o) { return o.type == OutputType::utf8i; }},
        {"zero spaces", {"--space-up", "0", "--left", "0", "x"}, [](const Options& o) { return o.spaceUp == 0 && o.left == 0; }},
        {"minimal split, code page auto and no ECI of its own by default", {"x"},
         [](const Options& o) { return o.split == splitMinimal && o.codepage == "auto" && o.eci == -1; }},
        {"--split and --eci", {"--split", "Classic", "--eci", "899", "x"},
         [](const Options& o) { return o.split == splitClassic && o.eci == 899; }},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        // Must be an ASSERT: the predicate below dereferences the options. A failure here ends the
        // whole test, so the remaining rows do not run.
        ASSERT_TRUE(p.options) << c.name << ": " << p.err;
        EXPECT_EQ(p.code, exitOk) << c.name;
        EXPECT_TRUE(c.holds(*p.options)) << c.name;
        // A parse that succeeds must also be silent, so even a warning fails the row.
        EXPECT_TRUE(p.err.empty()) << c.name << ": " << p.err;
    }
}

TEST(CliOptions, UsageErrorsNameTheProblem)
{
    struct Case {
        std::vector<std::string> args;
        // Looked for as a part of the error output, so a row may give just the telling words.
        // Where it ends in "\nTry", it also pins that the message stops there and the hint starts
        // the next line.
        const char* message;
    };
    // A control character must come out escaped: a real newline in the option is expected as a
    // backslash and an n, which keeps the message on one line. Bad values are reported under the
    // long name even when the letter was typed, as -v 41 draws "--symversion", while a missing
    // value repeats the spelling used, "-o" or "--output". A count of 17 is within 1 to 1024 and
    // fails only together with --series connect.
    const std::vector<Case> cases = {
        {{"--frobnicate", "x"}, "unknown option \"--frobnicate\""},
        {{"-x", "x"}, "unknown option \"-x\""},
        {{"--\n", "x"}, "unknown option \"--\\n\"\nTry"},
        {{"-l", "\x01", "x"}, "--level takes one of l, m, q, h, not \"\\x01\"\nTry"},
        {{"--space", "1", "x"}, "is ambiguous: --space-up, --space-down, --space-left, --space-right"},
        {{"--info=yes", "x"}, "\"--info\" takes no value"},
        {{"x", "-o"}, "\"-o\" needs a value"},
        {{"x", "--output"}, "\"--output\" needs a value"},
        {{"-l", "X", "x"}, "--level takes one of l, m, q, h, not \"X\""},
        {{"-v", "41", "x"}, "--symversion takes a number from 1 to 40, not \"41\""},
        {{"-n", "12x", "x"}, "--count takes a number from 1 to 1024"},
        {{"--fg", "red", "x"}, "--fg takes a colour"},
        {{"-t", "jpeg", "x"}, "--type takes pbm, pbmtext, utf8, utf8i,"},
        {{"--split", "greedy", "x"}, "--split takes one of minimal, classic, not \"greedy\""},
        {{"--eci", "1000000", "x"}, "--eci takes a number from 0 to 999999"},
        {{"a", "b"}, "one TEXT only"},
        {{"-i", "f", "x"}, "give either TEXT or --input, not both"},
        {{"--series", "connect", "-n", "17", "x"}, "--series connect takes --count 2 to 16 or auto, not 17"},
        {{"--series", "single", "-n", "2", "x"}, "--series single takes --count 1 or auto, not 2"},
        {{"--series", "plus", "-n", "1", "x"}, "--series plus takes --count 2 to 1024 or auto, not 1"},
        {{"--space-left", "-40", "x"}, "--space-left takes a number from 0 to 100000, not \"-40\""},
        {{"--space-up", "-100000", "x"}, "--space-up takes a number from 0 to 100000"},
        {{"--top", "-1", "x"}, "--top takes a number from 0 to 100000"},
        {{"--codepage", "", "x"}, "--codepage takes auto, 932, utf-8 or another code page iconv knows, not \"\""},
        {{"--fg", "#12345", "x"}, "--fg takes a colour #RRGGBB or RRGGBB, not \"#12345\""},
        {{"--bg", "1234567", "x"}, "--bg takes a colour"},
        {{"--watch", "x"}, "--watch takes its texts as they are copied; give no TEXT or --input with it"},
        {{"--watch", "-i", "f"}, "--watch takes its texts"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        // EXPECT is enough here, since nothing is dereferenced, and one failing row leaves the
        // others to run.
        EXPECT_FALSE(p.options) << c.message;
        EXPECT_EQ(p.code, exitUsage) << c.message;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("Try 'tessmaru --help'"), std::string::npos) << p.err;
        // Errors belong on the error stream alone, so that output sent to a file or pipe stays
        // free of them.
        EXPECT_TRUE(p.out.empty()) << c.message;
    }
}

TEST(CliOptions, HelpAndVersionStopTheParse)
{
    for (const char* flag : {"-h", "--help", "-V", "--version"}) {
        // The unknown option after the flag would draw a usage error if parsing went on, so exitOk
        // shows that the flag ended it at once. The TEXT before it must not get in the way.
        const Parsed p = parse({"x", flag, "--frobnicate"});
        EXPECT_FALSE(p.options) << flag;
        EXPECT_EQ(p.code, exitOk) << flag;
        EXPECT_TRUE(p.err.empty()) << flag << ": " << p.err;
        // The third character tells --version from --help. For "-h" it is the terminating null, so
        // reading it is within the string.
        if (flag[1] == 'V' || flag[2] == 'v') EXPECT_TRUE(p.out.starts_with("tessmaru ") && p.out.ends_with("\n")) << p.out;
        else EXPECT_EQ(p.out, HelpText());
    }
}

// Every line of the table shows in the help, under its own name, and the long
// names and letters are unique.
TEST(CliOptions, HelpShowsEveryOptionOfTheTable)
{
    const std::string help = HelpText();
    std::vector<std::string> names;
    std::string letters;
    for (const OptionEntry& s : OptionTable()) {
        // Rebuilds the heading as the help prints it: a switch with a letter becomes "-e,
        // --escapes", and an option with a value has the value's placeholder after its name.
        std::string shown = std::string("--") + s.name + (s.value ? std::string(" ") + s.value : "");
        if (s.letter) shown = std::string("-") + s.letter + ", " + shown;
        // The space after a switch keeps a longer name that begins the same from passing for it.
        EXPECT_NE(help.find("  " + shown + (s.value ? "" : " ")), std::string::npos) << shown;
        // Only the first line of a help text is compared, and it must end its line in the help
        // too.
        const std::string firstLine = std::string(s.help).substr(0, std::string(s.help).find('\n'));
        EXPECT_NE(help.find(firstLine + "\n"), std::string::npos) << s.name;
        // Compares addresses: the lookup must return this very entry of the table, not an equal
        // copy.
        EXPECT_EQ(FindOption(s.name), &s);
        // Counted before the name is added, so an entry does not meet itself.
        EXPECT_EQ(std::count(names.begin(), names.end(), s.name), 0) << s.name;
        names.emplace_back(s.name);
        // A zero letter means the option has none; such entries would otherwise collide with one
        // another.
        if (s.letter) {
            EXPECT_EQ(letters.find(s.letter), std::string::npos) << s.letter;
            letters += s.letter;
        }
    }
    // Measures each line without its newline, in bytes rather than characters, so 100 passes and
    // 101 fails.
    for (std::size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 100u) << help.substr(at, end - at);
}
