// SPDX-License-Identifier: MIT
// The tool's --watch: the output follows every text copied to the clipboard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "Tool.h"
#include "WatchSources.h"

using namespace tessmaru;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The PBM text that the tool writes for text, as a plain run makes it.
std::string pbmOf(const std::string& text)
{
    cli::Options o;
    o.text = text;
    o.type = cli::OutputType::pbmtext;
    std::ostringstream out, err;
    EXPECT_EQ(cli::Run(o, out, err), cli::exitOk) << err.str();
    return out.str();
}

// The output file after each copied text, and what the tool said meanwhile (--info on).
struct Followed {
    int code = -1;
    std::vector<std::string> files, messages;
    std::string allMessages() const
    {
        std::string all;
        for (const std::string& m : messages) all += m;
        return all;
    }
};

Followed follow(const std::vector<std::string>& copies)
{
    const test::TempFolder dir("tessmaru-watch");
    cli::Options o;
    o.watch = true;
    o.output = dir / "follow.pbm";
    o.type = cli::OutputType::pbmtext;
    o.info = true;
    Followed f;
    std::size_t next = 0;
    std::ostringstream out, err;
    f.code = cli::Watch(o, out, err, [&]() -> std::optional<std::string> {
        if (next > 0) {
            f.files.push_back(slurp(o.output));
            f.messages.push_back(err.str());
            err.str("");
        }
        if (next == copies.size()) return std::nullopt;
        return copies[next++];
    });
    return f;
}

} // namespace

TEST(CliWatch, RewritesTheOutputForEveryCopiedText)
{
    const std::vector<std::string> copies = {"first", std::string(3000, 'x'), "\xe3\x81\x82 third", ""};
    const Followed f = follow(copies);
    EXPECT_EQ(f.code, cli::exitOk);
    ASSERT_EQ(f.files.size(), copies.size());
    EXPECT_EQ(f.files[0], pbmOf("first"));
    // A text that fits no symbol is reported; the file keeps the last symbol.
    EXPECT_EQ(f.files[1], f.files[0]);
    EXPECT_NE(f.allMessages().find("does not fit any version"), std::string::npos) << f.allMessages();
    EXPECT_EQ(f.files[2], pbmOf("\xe3\x81\x82 third"));
    EXPECT_EQ(f.files[3], pbmOf(""));
    EXPECT_NE(f.allMessages().find("len=0"), std::string::npos);
}

// Every copied text is judged as a TEXT is: Japanese in code page 932, anything that
// code page would lose in UTF-8 with ECI 26, whatever came before it.
TEST(CliWatch, EveryCopiedTextTakesItsOwnCodePage)
{
    const std::vector<std::string> copies = {"caf\u00e9", "\u3053\u3053", "\U0001F600 \u00e9t\u00e9", "plain"};
    // Latin text in ISO-8859-1 (ECI 3), Japanese in code page 932, the rest in UTF-8.
    const char* const eci[] = {" eci=3", nullptr, " eci=26", nullptr};
    const Followed f = follow(copies);
    EXPECT_EQ(f.code, cli::exitOk);
    ASSERT_EQ(f.files.size(), copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(copies[i]);
        EXPECT_EQ(f.files[i], pbmOf(copies[i]));
        if (eci[i]) EXPECT_NE(f.messages[i].find(eci[i]), std::string::npos) << f.messages[i];
        else EXPECT_EQ(f.messages[i].find(" eci="), std::string::npos) << f.messages[i];
        EXPECT_EQ(f.messages[i].find("warning"), std::string::npos) << f.messages[i];
    }
}

namespace {

// Every text of copies until its end.
std::vector<std::string> drain(const cli::TCopies& copies)
{
    std::vector<std::string> texts;
    while (auto text = copies()) texts.push_back(*text);
    return texts;
}

} // namespace

TEST(CliWatch, LinesLongerThanTheLimitAreRefusedAndTheNextFollows)
{
    std::istringstream in("short\n123456789\n12345678\r\n\nlast");
    std::ostringstream err;
    EXPECT_EQ(drain(cli::LinesOf(in, 8, err)), (std::vector<std::string>{"short", "12345678", "last"}));
    EXPECT_EQ(err.str(), "tessmaru: line 2 of standard input (9 bytes) is longer than the largest series holds (8 "
                         "bytes); skipped\n");
}

// The lines of standard input are taken as a batch takes its lines: a '\r' before
// the newline is not the text's, a NUL is one of its bytes, an empty line (also one
// of a '\r' alone) makes nothing. Each line's symbol follows the last on standard
// output, as its own run of TEXT writes it.
TEST(CliWatch, StandardInputLinesAreTakenAsABatchTakesThem)
{
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> texts;
    };
    const std::string nul("a\0b", 3);
    const std::vector<Case> cases = {
        {"a line ended by CR LF", "abc\r\n", {"abc"}},
        {"a NUL inside", nul + "\n", {nul}},
        {"empty lines", "\n\r\none\n\n", {"one"}},
        {"a CR inside, and the last line without its newline", "x\ry\nlast\r", {"x\ry", "last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cli::Options o;
        o.watch = o.watchStdin = true;
        o.type = cli::OutputType::pbmtext;
        std::istringstream in(c.input);
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunWatch(o, out, err, in), cli::exitOk) << err.str();
        std::string expected;
        for (const std::string& text : c.texts) expected += pbmOf(text);
        EXPECT_EQ(out.str(), expected);
        EXPECT_EQ(err.str(), "");
    }
}

TEST(CliWatch, TheWatchersFramesKeepTheirNewlines)
{
    struct Case {
        const char* name;
        std::string frames;
        std::vector<std::string> texts;
        const char* message; // on standard error, or ""
    };
    const std::vector<Case> cases = {
        {"texts with newlines, empty and as long as allowed", "5\nab\ncd0\n8\n12345678", {"ab\ncd", "", "12345678"}, ""},
        {"one too long, skipped", "9\n1234567892\nok", {"ok"}, "a copied text (9 bytes) is longer than the largest"},
        {"cut short: the watcher ended", "2\nok5\nab", {"ok"}, ""},
        {"an unreadable header", "2\nokx\n2\nno", {"ok"}, "unreadable frame"},
        {"a header too long to be a length", std::string(30, '9') + "\n", {}, "unreadable frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.frames);
        std::ostringstream err;
        EXPECT_EQ(drain(cli::FramesOf(in, 8, err)), c.texts);
        if (*c.message) {
            EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        } else {
            EXPECT_EQ(err.str(), "");
        }
    }
}

TEST(CliWatch, TheSourceIsTheDesktopOnlyWithADisplayAndTheWatcherBuilt)
{
    using S = cli::WatchSource;
    struct Case {
        bool watchStdin, display, built;
        S source;
    };
    for (const Case& c : std::vector<Case>{{false, false, false, S::lines},
                                           {false, false, true, S::lines},
                                           {false, true, true, S::desktop},
                                           {false, true, false, S::unavailable},
                                           {true, true, true, S::lines},
                                           {true, true, false, S::lines},
                                           {true, false, true, S::lines}})
        EXPECT_EQ(cli::ChooseWatchSource(c.watchStdin, c.display, c.built), c.source)
            << c.watchStdin << c.display << c.built;
}

// --watch-stdin whatever the display says, --watch without one: the lines of
// standard input, one far too long among them.
TEST(CliWatch, StandardInputLinesAreTheSourceWithoutADisplayOrWithWatchStdin)
{
    const test::TempFolder dir("tessmaru-watch");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::optional<std::string> savedDisplay = display ? std::optional<std::string>(display) : std::nullopt;
    const std::optional<std::string> savedWayland = wayland ? std::optional<std::string>(wayland) : std::nullopt;
    struct Case {
        const char* name;
        bool watchStdin;
        const char* display; // nullptr: none
    };
    for (const Case& c :
         {Case{"--watch-stdin with a display", true, ":4242"}, Case{"--watch without a display", false, nullptr}}) {
        SCOPED_TRACE(c.name);
        if (c.display) setenv("DISPLAY", c.display, 1);
        else unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        cli::Options o;
        o.watch = true;
        o.watchStdin = c.watchStdin;
        o.type = cli::OutputType::pbmtext;
        o.output = dir / "follow.pbm";
        std::istringstream in("first\n" + std::string(cli::largestSeriesBytes + 1, '7') + "\nthird\n");
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunWatch(o, out, err, in), cli::exitOk) << err.str();
        EXPECT_EQ(slurp(o.output), pbmOf("third"));
        EXPECT_NE(err.str().find("line 2 of standard input (7259137 bytes) is longer than the largest series holds"),
                  std::string::npos)
            << err.str();
    }
    if (savedDisplay) setenv("DISPLAY", savedDisplay->c_str(), 1);
    else unsetenv("DISPLAY");
    if (savedWayland) setenv("WAYLAND_DISPLAY", savedWayland->c_str(), 1);
}
