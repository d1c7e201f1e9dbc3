// The tool's --watch: the output follows every text copied to the clipboard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

} // namespace

TEST(CliWatch, RewritesTheOutputForEveryCopiedText)
{
    std::string dir = ::testing::TempDir() + "tessmaru-watch-XXXXXX";
    dir = std::string(mkdtemp(dir.data())) + "/";
    cli::Options o;
    o.watch = true;
    o.output = dir + "follow.pbm";
    o.type = cli::OutputType::pbmtext;
    o.info = true;
    const std::vector<std::string> copies = {"first", std::string(3000, 'x'), "\xe3\x81\x82 third", ""};
    std::vector<std::string> seen;
    std::size_t next = 0;
    std::ostringstream out, err;
    const int code = cli::Watch(o, out, err, [&]() -> std::optional<std::string> {
        if (next > 0) seen.push_back(slurp(o.output));
        if (next == copies.size()) return std::nullopt;
        return copies[next++];
    });
    EXPECT_EQ(code, cli::exitOk);
    ASSERT_EQ(seen.size(), copies.size());
    EXPECT_EQ(seen[0], pbmOf("first"));
    // A text that fits no symbol is reported; the file keeps the last symbol.
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_NE(err.str().find("does not fit any version"), std::string::npos) << err.str();
    EXPECT_EQ(seen[2], pbmOf("\xe3\x81\x82 third"));
    EXPECT_EQ(seen[3], pbmOf(""));
    EXPECT_NE(err.str().find("len=0"), std::string::npos);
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
    std::istringstream in("short\n123456789\n12345678\n\nlast");
    std::ostringstream err;
    EXPECT_EQ(drain(cli::LinesOf(in, 8, err)), (std::vector<std::string>{"short", "12345678", "", "last"}));
    EXPECT_EQ(err.str(), "tessmaru: line 2 of standard input (9 bytes) is longer than the largest series holds (8 "
                         "bytes); skipped\n");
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
    const std::string dir = std::string(mkdtemp((::testing::TempDir() + "tessmaru-watch-XXXXXX").data())) + "/";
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
        o.output = dir + "follow.pbm";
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
