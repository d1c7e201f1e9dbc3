// SPDX-License-Identifier: MIT
// The loop closed: --verify reads every symbol back before a run reports success,
// and --read gives back the exact bytes of a series from its pictures, in every
// series mode, turned and mirrored, large, and after a printer and a scanner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Batch.h"
#include "ExternalTools.h"
#include "InProcess.h"
#include "SymbolReader.h"
#include "TempFolder.h"
#include "Tool.h"
#include "ToolRun.h"

using namespace tessmaru;
using namespace tessmaru::cli;
namespace fs = std::filesystem;

namespace {

// The result of one call of tool(): the exit code and everything written to the two streams. Tests
// compare out byte for byte, so it may hold NULs and bytes of 0x80 and above.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// The tool in process: a run, a batch or --read, as main chooses.
Outcome tool(std::vector<std::string> args)
{
    std::ostringstream out, err;
    Outcome r;
    // When the arguments are refused no options come back, and r.code is what parseInProcess left
    // there; neither RunRead nor Run is then called, and the tests for usage errors still get
    // their code.
    const auto options = tooltest::parseInProcess(std::move(args), out, err, r.code);
    if (options) r.code = options->read ? RunRead(*options, out, err) : Run(*options, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on every run and
// platform. Keeping the low 8 bits lets any byte value occur, NUL included, so the data is true
// binary and not text.
std::string bytesOf(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
}

// Googletest builds a new fixture object for each test, so tests share no files. Within one test
// the names "data" and the pictures are reused, and each write replaces the one before.
class ReadBack : public ::testing::Test {
protected:
    test::TempFolder folder{"tessmaru-read"};
    // Initialised from folder, so it must stay declared after it. File names are appended to it
    // directly.
    const std::string dir = folder.path();

    // The data in a file of the folder, made into out with args; then read back.
    std::string roundTrip(const std::string& data, std::vector<std::string> args, const std::string& out)
    {
        tooltest::spit(dir + "data", data);
        args.insert(args.end(), {"-i", dir + "data", "-o", dir + out});
        const Outcome made = tool(args);
        // EXPECT and not ASSERT, since an ASSERT returns without a value and this method returns a
        // string. After a failure it goes on, and the caller's comparison of the bytes reports as
        // well.
        EXPECT_EQ(made.code, exitOk) << made.err;
        // No -o here, so the bytes read come out on standard output, which is what the caller
        // compares.
        const Outcome read = tool({"--read", dir + out});
        EXPECT_EQ(read.code, exitOk) << read.err;
        return read.out;
    }
};

} // namespace

TEST_F(ReadBack, EverySeriesModeScaleTurnAndMirrorGivesBackTheBytes)
{
    // 1500 bytes still fit one symbol at level M, whose largest version holds 2331 bytes, so the
    // "single" case can use the same data as the series.
    const std::string data = bytesOf(1500, 1);
    struct Series {
        const char* what;
        std::vector<std::string> args;
    };
    // Seven symbols in 3 columns leave the last row with one symbol and two empty cells. A turn or
    // a mirror moves those cells, so the order of a plus series, which has no headers, must be
    // found from the layout as it was before the turn.
    const Series series[] = {
        {"single", {"-l", "M"}},
        {"connect", {"--series", "connect", "-n", "5", "--columns", "3"}},
        {"plus", {"--series", "plus", "-n", "7", "--columns", "3", "--numbering", "none"}},
    };
    for (const Series& s : series)
        for (const char* scale : {"2", "3"})
            for (const char* angle : {"0", "90", "180", "270"})
                for (const bool mirror : {false, true}) {
                    SCOPED_TRACE(std::string(s.what) + " -s " + scale + " --angle " + angle + (mirror ? " --mirror" : ""));
                    // A copy, because the 16 combinations of scale, angle and mirror all start
                    // from the same s.args.
                    std::vector<std::string> args = s.args;
                    args.insert(args.end(), {"-s", scale, "--angle", angle, "--verify"});
                    if (mirror) args.push_back("--mirror");
                    EXPECT_EQ(roundTrip(data, args, "p.png"), data);
                }
}

TEST_F(ReadBack, EveryFileFormatTheReaderTakes)
{
    const std::string data = bytesOf(700, 2);
    for (const char* name : {"p.png", "p.bmp", "p.pbm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(roundTrip(data, {"--series", "connect", "-n", "3", "--verify"}, name), data);
    }
    // The order of the files for symbols without headers, one a file.
    std::string joined;
    std::vector<std::string> args = {"--read"};
    for (int k = 0; k < 3; ++k) {
        // Seeds 10, 11 and 12 make the three pieces differ, so files joined in the wrong order
        // would show in the comparison.
        const std::string piece = bytesOf(200, 10 + k), file = dir + "piece" + std::to_string(k) + ".png";
        joined += piece;
        tooltest::spit(dir + "data", piece);
        ASSERT_EQ(tool({"-i", dir + "data", "-o", file}).code, exitOk);
        args.push_back(file);
    }
    const Outcome read = tool(args);
    EXPECT_EQ(read.code, exitOk) << read.err;
    EXPECT_EQ(read.out, joined);
}

TEST_F(ReadBack, AFileASymbolReassembles)
{
    // Each symbol in a file of its own: by their headers, in any order of the files;
    // without headers, in the order the files are given.
    const std::string data = bytesOf(2000, 8);
    tooltest::spit(dir + "data", data);
    for (const char* series : {"connect", "plus"}) {
        SCOPED_TRACE(series);
        // The %d makes one file for each symbol, numbered from 1.
        const Outcome made = tool({"-i", dir + "data", "--series", series, "-n", "4", "--verify", "-o", dir + series + "-%d.png"});
        ASSERT_EQ(made.code, exitOk) << made.err;
        std::vector<std::string> args = {"--read"};
        for (const int k : {1, 2, 3, 4}) args.push_back(dir + series + "-" + std::to_string(k) + ".png");
        // args[0] is --read, so this swaps the first and third files: they are given as 3, 2, 1,
        // 4. Only connect can stand this, as its headers hold each symbol's place; for plus the
        // order given is the only order there is.
        if (std::string(series) == "connect") std::swap(args[1], args[3]);
        const Outcome read = tool(args);
        EXPECT_EQ(read.code, exitOk) << read.err;
        EXPECT_EQ(read.out, data);
    }
}

TEST_F(ReadBack, AMegabyteComesBackWhole)
{
    // 1048576 bytes at no more than 2953 a symbol need at least 356 symbols. A connect series ends
    // at 16, so only plus can carry this much.
    const std::string data = bytesOf(1 << 20, 3);
    EXPECT_EQ(roundTrip(data, {"--series", "plus", "-s", "2", "--numbering", "none"}, "mb.png"), data);
}

TEST_F(ReadBack, InfoListsWhatWasFound)
{
    tooltest::spit(dir + "data", bytesOf(600, 4));
    ASSERT_EQ(tool({"-i", dir + "data", "--series", "connect", "-n", "3", "-o", dir + "c.png"}).code, exitOk);
    // With -o the bytes go to a file; the list that --info makes is looked for among the messages.
    const Outcome r = tool({"--read", "--info", dir + "c.png", "-o", dir + "back"});
    EXPECT_EQ(r.code, exitOk) << r.err;
    EXPECT_NE(r.err.find("symbol 3: picture 1 at "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("place 3 of 3, parity "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("series: 3 symbols joined by their headers, 600 bytes"), std::string::npos) << r.err;
}

TEST_F(ReadBack, WhatCannotBeReadIsRefusedWithItsReason)
{
    tooltest::spit(dir + "data", bytesOf(600, 5));
    ASSERT_EQ(tool({"-i", dir + "data", "--series", "connect", "-n", "3", "-o", dir + "c.png"}).code, exitOk);
    tooltest::spit(dir + "other", bytesOf(600, 6));
    // Another series with other data and another count, 2 against 3, so the symbols of both files
    // cannot belong together.
    ASSERT_EQ(tool({"-i", dir + "other", "--series", "connect", "-n", "2", "-o", dir + "d.png"}).code, exitOk);
    const Outcome mixed = tool({"--read", dir + "c.png", dir + "d.png", "-o", dir + "back"});
    EXPECT_EQ(mixed.code, exitNoFit);
    EXPECT_NE(mixed.err.find("two series are mixed"), std::string::npos) << mixed.err;
    // A refused read must not leave an output file behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir + "back"));
    tooltest::spit(dir + "junk.png", "not a picture");
    // A file that exists but is no picture gives the same exit code as a file that is missing.
    EXPECT_EQ(tool({"--read", dir + "junk.png"}).code, exitFile);
    EXPECT_EQ(tool({"--read", dir + "missing.png"}).code, exitFile);
    EXPECT_EQ(tool({"--read"}).code, exitUsage);
    EXPECT_EQ(tool({"--read", "--batch", "x", dir + "c.png"}).code, exitUsage);
}

TEST(SeriesAssembly, HeadersPutTheSeriesInOrderAndCheckIt)
{
    // Index counts from 0, while messages count from 1: without index 1 the message names symbol
    // 2. An index, count and parity of -1 stand for a symbol without a header.
    auto symbol = [](std::string bytes, std::int32_t index, std::int32_t count, std::int32_t parity) {
        TReadSymbol s;
        s.Bytes.assign(bytes.begin(), bytes.end());
        s.Index = index, s.Count = count, s.Parity = parity;
        return s;
    };
    // The parity is the XOR of all data bytes of the series: 0x61 ^ 0x62 ^ 0x63 = 0x60. A symbol
    // read twice must count once, since a second 'b' would cancel the first and give 0x02. In the
    // mismatch case 'a' ^ 'b' is 3 where the headers say 7.
    const std::int32_t parity = 'a' ^ 'b' ^ 'c';
    struct Case {
        const char* what;
        std::vector<TReadSymbol> symbols;
        const char* result; // the bytes, or a part of the message
    };
    const Case cases[] = {
        {"in any order", {symbol("c", 2, 3, parity), symbol("a", 0, 3, parity), symbol("b", 1, 3, parity)}, "abc"},
        {"one read twice",
         {symbol("a", 0, 3, parity), symbol("b", 1, 3, parity), symbol("b", 1, 3, parity), symbol("c", 2, 3, parity)},
         "abc"},
        {"one missing", {symbol("a", 0, 3, parity), symbol("c", 2, 3, parity)}, "symbol 2 of the series of 3 is missing"},
        {"a parity that does not match",
         {symbol("a", 0, 2, 7), symbol("b", 1, 2, 7)},
         "the parity of the series does not match"},
        {"two series", {symbol("a", 0, 2, 1), symbol("b", 1, 2, 2)}, "two series are mixed"},
        {"headers and none", {symbol("a", 0, 2, 1), symbol("b", -1, -1, -1)}, "two series are mixed"},
        {"nothing", {}, "no QR Code symbol was found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TSeriesData d = AssembleSeries(c.symbols);
        // One string serves both outcomes: if a series that should be refused is accepted, its
        // bytes are compared with the message text and differ, and a wrong refusal lacks the
        // expected bytes in its message.
        if (d.Ok) EXPECT_EQ(std::string(d.Bytes.begin(), d.Bytes.end()), c.result);
        else EXPECT_NE(d.Message.find(c.result), std::string::npos) << d.Message;
    }
}

TEST_F(ReadBack, VerifyRefusesWhatDoesNotReadBackAndKeepsTheOlderFile)
{
    tooltest::spit(dir + "old.png", "older file");
    // Modules a shade off the background: the file would be made, and read by no one.
    const Outcome r = tool({"--verify", "--fg", "#F8F8F8", "--bg", "#FFFFFF", "-o", dir + "old.png", "HELLO"});
    EXPECT_EQ(r.code, exitUnread);
    EXPECT_NE(r.err.find("--verify: the symbol does not read back"), std::string::npos) << r.err;
    EXPECT_EQ(tooltest::slurp(dir + "old.png"), "older file");
    // Every output the tool writes is checked and passes when it reads.
    for (const char* name : {"v.png", "v.bmp", "v.pbm", "v.svg", "v.emf", "v.wmf", "v.txt", "v.pbmtext"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"--verify", "--series", "connect",  "-n",
                                         "2",        "-o",       dir + name, "HELLO WORLD 12345"};
        // The type goes in front because the text to encode must stay the last argument.
        if (std::string(name) == "v.pbmtext") args.insert(args.begin(), {"-t", "pbmtext"});
        const Outcome ok = tool(args);
        EXPECT_EQ(ok.code, exitOk) << ok.err;
    }
    EXPECT_EQ(tool({"--verify", "--transparent", "-o", dir + "t.png", "CLEAR"}).code, exitOk);
}

TEST_F(ReadBack, VerifyInABatchChecksEveryLine)
{
    tooltest::spit(dir + "lines", "one\ntwo\n");
    std::ostringstream out, err;
    int code = -1;
    const auto options =
        tooltest::parseInProcess({"--batch", dir + "lines", "--verify", "--fg", "#F8F8F8", "-o", dir + "%d.png"}, out, err,
                                 code);
    ASSERT_TRUE(options);
    std::istringstream none;
    // The lines come from the file named by --batch, so the input stream passed here is empty.
    EXPECT_EQ(RunBatch(*options, none, err), exitUnread);
    EXPECT_NE(err.str().find("line 2: --verify"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(dir + "1.png"));
    EXPECT_FALSE(fs::exists(dir + "2.png"));
}

TEST_F(ReadBack, AfterAPrinterAndAScannerAsFarAsTheReaderReads)
{
    TESSMARU_REQUIRE_TOOLS("convert");
    const std::string data = bytesOf(400, 7);
    tooltest::spit(dir + "data", data);
    ASSERT_EQ(
        tool({"-i", dir + "data", "--series", "connect", "-n", "2", "-s", "6", "-l", "M", "-o", dir + "clean.png"}).code,
        exitOk);
    // Each step harsher than the one before; the first ones must read, and the test
    // shows where the reader stops.
    struct Step {
        const char* what;
        const char* effects;
        // False only records how far the reader gets; such a step cannot fail the test by not
        // reading.
        bool mustRead;
    };
    const Step steps[] = {
        {"JPEG at quality 75", "-quality 75", true},
        {"a slight blur", "-blur 0x1 -quality 75", true},
        {"turned 2 degrees", "-background white -rotate 2 -blur 0x1 -quality 75", true},
        {"noise", "-background white -rotate 2 -blur 0x1 -attenuate 0.4 +noise Gaussian -quality 60", true},
        {"turned 7 degrees, blurred more",
         "-background white -rotate 7 -blur 0x2 -attenuate 0.6 +noise Gaussian -quality 40", false},
        {"halved, heavy blur and noise",
         "-resize 50% -background white -rotate 5 -blur 0x2.5 -attenuate 1 +noise Gaussian -quality 25", false},
    };
    // Each step starts again from clean.png, so the damage does not add up from one step to the
    // next. ImageMagick's noise is random, so a step near the limit may read in one run and not in
    // another.
    for (const Step& s : steps) {
        const std::string scanned = dir + "scanned.jpg";
        // The effects stand outside the quotes so that the shell splits them into separate
        // options, which ImageMagick applies from left to right.
        const std::string command = "convert '" + dir + "clean.png' " + s.effects + " '" + scanned + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Outcome r = tool({"--read", scanned});
        // Success needs the exact bytes as well as the exit code, so a partial or wrong reading
        // counts as not read.
        const bool read = r.code == exitOk && r.out == data;
        std::printf("  scanned, %s: %s\n", s.what, read ? "read back" : "not read");
        if (s.mustRead) {
            EXPECT_TRUE(read) << s.what << ": " << r.err;
        }
    }
}
