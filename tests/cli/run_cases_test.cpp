// SPDX-License-Identifier: MIT
// The tool in process, from the command line to its outcome: what it refuses,
// what it warns about, how much it reads, and the counts it picks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "ImageFile.h"
#include "InProcess.h"
#include "Tool.h"
#include "ToolRun.h"

using namespace tessmaru;
using namespace tessmaru::cli;
namespace fs = std::filesystem;

namespace {

std::string tempDir()
{
    static const test::TempFolder folder("tessmaru-run");
    return folder.path();
}

struct Outcome {
    int code = -1;
    std::string out, err;
};

// Parses args and runs them as the tool would, with the console given.
Outcome tool(std::vector<std::string> args, const Console& console = {})
{
    std::ostringstream out, err;
    Outcome r;
    const auto options = tooltest::parseInProcess(std::move(args), out, err, r.code);
    if (options) r.code = Run(*options, out, err, console);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// An endless source of one byte that counts what it hands out.
class EndlessBytes : public std::streambuf {
public:
    explicit EndlessBytes(char c) { std::fill(std::begin(buf_), std::end(buf_), c); }
    std::uint64_t served = 0;

protected:
    int_type underflow() override
    {
        served += sizeof buf_;
        setg(buf_, buf_, buf_ + sizeof buf_);
        return traits_type::to_int_type(buf_[0]);
    }

private:
    char buf_[4096];
};

// The exit code, and the message (or none at all when says is empty).
void expectOutcome(const Outcome& r, int code, const std::string& says, const char* name)
{
    EXPECT_EQ(r.code, code) << name << ": " << r.err;
    if (says.empty()) {
        EXPECT_EQ(r.err, "") << name;
    } else {
        EXPECT_NE(r.err.find(says), std::string::npos) << name << ": " << r.err;
    }
}

int countOf(const std::string& info)
{
    const auto at = info.find("count=");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

} // namespace

TEST(ToolRuns, CasesAndTheirOutcomes)
{
    const std::string d = tempDir();
    const std::string plusText(1024, 'a');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string says; // in the messages; "" for none at all
    };
    const std::vector<Case> cases = {
        // A bad escape is refused, named with its place, instead of turning all escapes off.
        {"unclosed escape",
         {"-e", "-o", "-", "tab~09~end~"},
         exitUsage,
         "bad escape \"~\" at character 11: no '~' closes it"},
        {"not hex", {"-e", "-o", "-", "x ~zz~"}, exitUsage, "bad escape \"~zz~\" at character 3"},
        {"odd digits", {"-e", "-o", "-", "~abc~"}, exitUsage, "bad escape \"~abc~\" at character 1: an odd number"},
        {"place in characters", {"-e", "-o", "-", "\xe3\x81\x93\xe3\x81\x93~zz~"}, exitUsage, "at character 3"},
        {"a newline in a bad escape", {"-e", "-o", "-", "a~\n"}, exitUsage, "bad escape \"~\\n\" at character 2"},
        {"sound escapes", {"-e", "-o", "-", "a~~b~41~"}, exitOk, ""},
        // Sizes in messages come from 64-bit sums.
        {"huge grid",
         {"-s", "10", "-n", "1024", "--columns", "1024", "--space-right", "100000", "--numbering", "none", "-o",
          d + "huge.png", plusText},
         exitNoFit,
         "(102696960 x 290 pixels)"},
        // Options that change nothing on the output say so.
        {"angle on svg", {"--angle", "90", "-o", d + "a.svg", "HI"}, exitOk, "--angle has no effect on svg output"},
        {"angle on emf", {"--angle", "180", "-o", d + "a.emf", "HI"}, exitOk, "--angle has no effect on emf output"},
        {"angle on wmf", {"--angle", "270", "-o", d + "a.wmf", "HI"}, exitOk, "--angle has no effect on wmf output"},
        {"angle on pbm", {"--angle", "90", "-o", "-", "HI"}, exitOk, "--angle has no effect on pbmtext output"},
        {"mirror on the terminal", {"--mirror", "HI"}, exitOk, "--mirror has no effect on utf8 output"},
        {"mirror on utf8i", {"--mirror", "-t", "utf8i", "HI"}, exitOk, "--mirror has no effect on utf8i output"},
        {"angle and mirror on png", {"--angle", "90", "--mirror", "-o", d + "a.png", "HI"}, exitOk, ""},
        {"transparent on svg", {"--transparent", "-o", d + "t.svg", "HI"}, exitOk, ""},
        {"transparent on emf", {"--transparent", "-o", d + "t.emf", "HI"}, exitOk, "--transparent has no effect on emf"},
        {"cmyk on png", {"--cmyk", "-o", d + "c.png", "HI"}, exitOk, "--cmyk has no effect on png"},
        {"angle on pdf", {"--angle", "90", "-o", d + "a.pdf", "HI"}, exitOk, "--angle has no effect on pdf"},
        {"transparent on bmp", {"--transparent", "-o", d + "t.bmp", "HI"}, exitOk, "--transparent has no effect on bmp"},
        {"transparent on png", {"--transparent", "-o", d + "t.png", "HI"}, exitOk, ""},
        {"unknown font",
         {"--font", "nosuchfont", "--comment-up", "A", "-o", d + "f.png", "HI"},
         exitOk,
         "no font family \"nosuchfont\" is installed; the comments use \""},
        {"colours on pbm", {"--fg", "102030", "-o", "-", "HI"}, exitOk, "--fg has no effect on pbmtext output"},
        // ...and so do options that the others leave without effect.
        {"columns on one symbol",
         {"--columns", "3", "-o", d + "w.png", "HI"},
         exitOk,
         "--columns has no effect on a single symbol"},
        {"numbering on one symbol",
         {"--numbering", "head", "-o", d + "w.png", "HI"},
         exitOk,
         "--numbering has no effect on a single symbol"},
        {"columns and numbering of a series",
         {"--columns", "1", "--numbering", "head", "-n", "2", "-o", d + "w.png", "HELLO"},
         exitOk,
         ""},
        {"font size without text",
         {"--font-size", "20", "-o", d + "w.png", "HI"},
         exitOk,
         "--font-size has no effect without a comment or the numbers of a series"},
        {"font size of the numbers", {"--font-size", "20", "-n", "2", "-o", d + "w.png", "HELLO"}, exitOk, ""},
        {"font size of a comment", {"--font-size", "20", "--comment-down", "x", "-o", d + "w.png", "HI"}, exitOk, ""},
        {"alignment without its comment",
         {"--comment-up-align", "right", "--comment-down", "x", "-o", d + "w.png", "HI"},
         exitOk,
         "--comment-up-align has no effect without its comment"},
        {"alignment of its comment",
         {"--comment-down-align", "center", "--comment-down", "x", "-o", d + "w.png", "HI"},
         exitOk,
         ""},
        {"split with a fixed mode",
         {"--split", "classic", "-m", "byte", "-o", "-", "HI"},
         exitOk,
         "--split has no effect with a fixed --mode"},
        {"split in auto mode", {"--split", "classic", "-o", "-", "HI"}, exitOk, ""},
        {"escapes with -i", {"-e", "-i", d + "in.bin", "-o", "-"}, exitOk, "--escapes has no effect with --input"},
        {"code page with -i",
         {"--codepage", "932", "-i", d + "in.bin", "-o", "-"},
         exitOk,
         "--codepage has no effect with --input and no comment"},
        {"code page of -i's comment",
         {"--codepage", "932", "--comment-up", "x", "-i", d + "in.bin", "-o", d + "w.png"},
         exitOk,
         ""},
        {"ECI 0", {"--eci", "0", "-o", "-", "HI"}, exitOk, "--eci 0 gives the symbols no designator"},
        {"ECI 3", {"--eci", "3", "-o", "-", "HI"}, exitOk, ""},
        // Bytes that are not UTF-8 no code page keeps: the warning says how to give bytes.
        {"text not in UTF-8",
         {"-o", "-", "\xff\xfe"},
         exitOk,
         "warning: the text is not valid UTF-8: 2 byte(s) became '?'; to give bytes as they are, use -i FILE, or ~hex~ escapes with -e\n"},
        {"text not in UTF-8 under 932",
         {"--codepage", "932", "-o", "-", "a\xe3\x81"},
         exitOk,
         "warning: the text is not valid UTF-8: 2 byte(s) became '?'"},
        {"comment not in UTF-8",
         {"--comment-up", "\xff", "-o", d + "w.png", "HI"},
         exitOk,
         "warning: the upper comment is not valid UTF-8: 1 byte(s) became '?'\n"},
        {"text not in code page 932",
         {"--codepage", "932", "-o", "-", "\xc3\xa9"},
         exitOk,
         "1 character(s) of the text are not in code page 932 and became '?'; use --codepage utf-8"},
        // Series counts.
        {"auto count of one text", {"--series", "connect", "-o", "-", "HI"}, exitOk, ""},
        {"plus that cannot fit",
         {"--series", "plus", "-v", "1", "-o", "-", std::string(50000, '9')},
         exitNoFit,
         "does not fit version 1-L"},
    };
    tooltest::spit(d + "in.bin", "bytes ~41~");
    for (const Case& c : cases) {
        const Outcome r = tool(c.args);
        expectOutcome(r, c.code, c.says, c.name);
        if (c.code != exitOk) {
            EXPECT_EQ(r.out, "") << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(d + "huge.png"));
}

// A metafile is refused by its rectangles before it is recorded: at one pixel a
// module its pixels are few, and the picture of the same series is made.
TEST(ToolRuns, MetafilesOfTooManyRectanglesAreRefused)
{
    const std::string d = tempDir();
    for (const std::string type : {"svg", "emf", "wmf", "png"}) {
        const std::string path = d + "big." + type;
        const Outcome r =
            tool({"--series", "plus", "-n", "1024", "-v", "40", "-s", "1", "-o", path, std::string(1024, 'a')});
        if (type == "png") {
            expectOutcome(r, exitOk, "", "png");
            fs::remove(path);
            continue;
        }
        expectOutcome(r, exitNoFit, "pixels, up to 16131072 rectangles of dark modules), more than the 1024 MiB",
                      type.c_str());
        EXPECT_FALSE(fs::exists(path)) << type;
    }
}

TEST(ToolRuns, ConsoleDecidesWhereTextComesFromAndWherePicturesGo)
{
    const std::string pbmOfX = tool({"-o", "-", "x"}).out;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* input;
        bool inTerminal, outTerminal;
        int code;
        std::string says, out;
    };
    const std::vector<Case> cases = {
        {"piped text without its newline", {"-o", "-"}, "x\n", false, false, exitOk, "", pbmOfX},
        {"no text and a terminal", {"-o", "-"}, "x\n", true, false, exitUsage, "no data", ""},
        {"empty standard input", {"-o", "-"}, "", false, false, exitUsage, "standard input is empty", ""},
        {"picture to a terminal", {"-t", "png", "HI"}, "", false, true, exitUsage, "standard output is a terminal", ""},
        {"picture to a terminal by -o -",
         {"-t", "bmp", "-o", "-", "HI"},
         "",
         false,
         true,
         exitUsage,
         "give -o FILE for the bmp picture",
         ""},
        {"text to a terminal", {"-o", "-", "x"}, "", false, true, exitOk, "", pbmOfX},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        const Outcome r = tool(c.args, {&in, c.inTerminal, c.outTerminal});
        expectOutcome(r, c.code, c.says, c.name);
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

// An endless or huge input is read up to the most the series can hold plus one
// byte, then refused: 1024 symbols of 7089 digits at 40-L.
TEST(ToolRuns, ReadingStopsPastTheLargestSeries)
{
    const std::uint64_t limit = 1024ull * 7089;
    const std::string d = tempDir();
    const std::string big = d + "100MB.bin";
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
        ::close(fd);
    }
    Outcome r = tool({"-i", big, "-n", "1024", "-o", d + "big.pbm"});
    EXPECT_EQ(r.code, exitNoFit) << r.err;
    EXPECT_NE(r.err.find("holds more than the " + std::to_string(limit) + " bytes that 1024 symbol(s) hold"),
              std::string::npos)
        << r.err;

    // A FIFO that a writer fills without end.
    const std::string fifo = d + "endless.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::signal(SIGPIPE, SIG_IGN);
    std::atomic<std::uint64_t> written{0};
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string zeros(1 << 16, '\0');
        for (ssize_t n; fd >= 0 && (n = ::write(fd, zeros.data(), zeros.size())) > 0;)
            written += static_cast<std::uint64_t>(n);
        if (fd >= 0) ::close(fd);
    });
    r = tool({"-i", fifo, "--series", "plus", "-v", "10", "-o", d + "fifo.pbm"});
    // Should the tool not have opened it, a reader that leaves at once lets the writer go.
    if (const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK); unblock >= 0) ::close(unblock);
    writer.join();
    EXPECT_EQ(r.code, exitNoFit) << r.err;
    EXPECT_NE(r.err.find("does not fit version 10-L"), std::string::npos) << r.err;
    EXPECT_LT(written.load(), 1024ull * 652 + (1 << 20)); // 652 digits at 10-L

    // Standard input, as bytes (-i -) and as text (four bytes a character at most).
    for (const bool asText : {false, true}) {
        EndlessBytes source('7');
        std::istream in(&source);
        std::vector<std::string> args = {"--series", "connect", "-l", "H", "-o", d + "stdin.pbm"};
        if (!asText) args.insert(args.end(), {"-i", "-"});
        r = tool(args, {&in, false, false});
        EXPECT_EQ(r.code, exitNoFit) << r.err;
        const std::uint64_t connectLimit = 16ull * 3057; // 40-H numeric
        EXPECT_NE(r.err.find("more than the " + std::to_string(connectLimit) + " bytes that 16 symbol(s)"),
                  std::string::npos)
            << r.err;
        EXPECT_LE(source.served, (asText ? 4 * connectLimit + 5 : connectLimit + 1) + 4096) << asText;
    }
}

// --count auto and connect or plus without -n: the fewest symbols whose pieces fit
// the version, checked against the runs with one symbol fewer and the count found.
TEST(ToolRuns, AutomaticCountIsTheSmallestThatFits)
{
    const std::string d = tempDir();
    std::string data;
    for (int i = 0; i < 10000; ++i) data += static_cast<char>('a' + i * 7 % 26);
    std::ofstream(d + "data.txt", std::ios::binary) << data;
    struct Case {
        std::vector<std::string> args;
        int count; // 0: only checked against count - 1
    };
    const std::vector<Case> cases = {
        // 10000 bytes, 2953 a symbol at 40-L: four pieces of 2500.
        {{"--series", "connect"}, 4},
        // 1273 at 40-H: eight of 1250.
        {{"--series", "plus", "-n", "auto", "-l", "H"}, 8},
        {{"--series", "connect", "-v", "25", "-l", "M"}, 0},
        {{"--series", "plus", "-v", "5"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-i", d + "data.txt", "--info", "-o", d + "auto.pbm"});
        const Outcome r = tool(args);
        ASSERT_EQ(r.code, exitOk) << r.err;
        const int count = countOf(r.err);
        if (c.count) {
            EXPECT_EQ(count, c.count) << r.err;
        }
        args.insert(args.end(), {"-n", std::to_string(count - 1)});
        EXPECT_EQ(tool(args).code, exitNoFit) << "count " << count - 1 << " fits too";
    }
}

// A comment without a space of its own gets the height of its line: the picture
// grows by it and shows ink above the symbol.
TEST(ToolRuns, CommentsTakeTheSpaceOfTheirLine)
{
    const std::string d = tempDir();
    ASSERT_EQ(tool({"-o", d + "plain.png", "HI"}).code, exitOk);
    for (const char* where : {"--comment-up", "--comment-down"}) {
        SCOPED_TRACE(where);
        const std::string path = d + (where + 2) + ".png";
        const Outcome r = tool({where, "TOP", "-o", path, "HI"});
        ASSERT_EQ(r.code, exitOk) << r.err;
        const TBitmap plain = ReadPng(d + "plain.png"), with = ReadPng(path);
        const std::int32_t grown = with.Height() - plain.Height();
        EXPECT_GT(grown, 8);
        EXPECT_LT(grown, 40);
        EXPECT_EQ(with.Width(), plain.Width());
        const std::int32_t top = where[10] == 'u' ? 0 : plain.Height();
        int ink = 0;
        for (std::int32_t y = top; y < top + grown; ++y)
            for (std::int32_t x = 0; x < with.Width(); ++x) ink += with.Pixel(x, y) != clWhite;
        EXPECT_GT(ink, 20);
    }
}

namespace {

// The --info line of a run that writes a PBM into the test's folder.
std::string infoOf(std::vector<std::string> args)
{
    args.insert(args.end(), {"--info", "-o", tempDir() + "/info.pbm"});
    const Outcome r = tool(std::move(args));
    EXPECT_EQ(r.code, exitOk) << r.err;
    return r.err;
}

std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

TEST(ToolRuns, TheTextRuleDecidesTheDataAndNotTheComments)
{
    // A comment that code page 932 lacks no longer turns Japanese data into UTF-8
    // bytes: the kanji stay in kanji mode, and the comment is drawn from UTF-8.
    const std::string kanji = repeated("漢", 90);
    const std::string plain = infoOf({kanji});
    EXPECT_NE(plain.find("version=7 level=L"), std::string::npos) << plain;
    EXPECT_NE(plain.find("segments=K90"), std::string::npos) << plain;
    const std::string commented = infoOf({"--comment-up", "é", kanji});
    EXPECT_NE(commented.find("version=7 level=L"), std::string::npos) << commented;
    EXPECT_NE(commented.find("segments=K90"), std::string::npos) << commented;
    EXPECT_EQ(commented.find("warning"), std::string::npos) << commented;
    // Accented Latin in ISO-8859-1, half-width katakana with their designator.
    const std::string latin = infoOf({repeated("àéîõüçñ", 20)});
    EXPECT_NE(latin.find("eci=3"), std::string::npos) << latin;
    EXPECT_NE(latin.find("version=7 level=L"), std::string::npos) << latin;
    EXPECT_NE(infoOf({"ｶﾞ"}).find("eci=20"), std::string::npos);
    EXPECT_EQ(infoOf({"--codepage", "932", "ｶﾞ"}).find("eci="), std::string::npos) << "a named code page stays as named";
}

TEST(ToolRuns, DoubleByteCodePagesCutBetweenCharacters)
{
    // Every piece holds whole characters: an even number of bytes.
    for (const char* page : {"936", "950", "949"}) {
        SCOPED_TRACE(page);
        const std::string text = std::string(page) == "949" ? repeated("한국어시험", 8) : repeated("中文測試", 10);
        const std::string info = infoOf({"--codepage", page, "--series", "connect", "-n", "3", text});
        const std::size_t at = info.find("segments=");
        ASSERT_NE(at, std::string::npos) << info;
        std::istringstream pieces(info.substr(at + 9));
        std::string piece;
        int n = 0;
        while (std::getline(pieces, piece, ';')) {
            ++n;
            EXPECT_EQ(piece[0], 'B') << info;
            EXPECT_EQ(std::stoi(piece.substr(1)) % 2, 0) << info;
        }
        EXPECT_EQ(n, 3) << info;
    }
}
