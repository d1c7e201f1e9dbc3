// SPDX-License-Identifier: MIT
// The command-line tool as a user runs it: series written as PBM and read back by
// zxing-cpp, exit codes, messages and untouched output files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SymbolReaders.h"
#include "ToolRun.h"

using namespace tessmaru::oracle;

namespace {

using namespace tessmaru::tooltest;

// The static local makes the folder on the first call and gives every test in the process the same
// one. Callers append file names without a separator, and a name used twice refers to the same
// file.
std::string tempDir()
{
    static const tessmaru::test::TempFolder folder("tessmaru-cli");
    return folder.path();
}

// Runs the tool with args; standard input holds input.
Result run(const std::vector<std::string>& args, const std::string& input = "")
{
    return runTool(TESSMARU_CLI, tempDir(), args, input);
}

// The blocks of a PBM text, each decoded by zxing-cpp.
std::vector<ZXingSymbol> decodePbm(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Only EXPECT_ works here, since a fatal assertion needs a function returning void. The plain
    // return below is what guards the indexing.
    EXPECT_GE(lines.size(), 3u);
    if (lines.size() < 3 || lines[0] != "P1") return {};
    // stoi stops at the space, so "66 66" gives 66. Only the first number is used: blocks are
    // taken to be square and all of one size.
    const int side = std::stoi(lines[2]);
    std::vector<ZXingSymbol> symbols;
    for (std::size_t start = 5; start + side <= lines.size(); start += side + 2) {
        // Each PBM cell becomes 2 by 2 pixels. A row has two characters per cell with the digit
        // second, so cell x is at index 2 * x + 1; k runs over the four pixels, k % 2 across and k
        // / 2 down.
        GrayImage image(side * 2, side * 2);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (lines[start + y][2 * x + 1] == '1')
                    for (int k = 0; k < 4; ++k) image.at(2 * x + k % 2, 2 * y + k / 2) = 0;
        auto found = ReadWithZXing(image, {.pure = false, .tryHarder = true, .maxSymbols = 1});
        // A block that does not decode is reported here and left out of the result, so the
        // callers' size checks fail as well and their indexing stays in range.
        EXPECT_EQ(found.size(), 1u) << "block at line " << start;
        if (!found.empty()) symbols.push_back(found[0]);
    }
    return symbols;
}

// Built from a range, not a C string, so zero bytes in the symbol survive.
std::string bytesOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

} // namespace

TEST(Cli, ConnectSeriesReadsBackWithIndexCountAndParity)
{
    // The sequence of mt19937 is fixed by the standard, so this seed gives the same 900 bytes on
    // every run. The cast to char keeps the low eight bits of each number, zero bytes included.
    std::mt19937 rng(20261221);
    std::printf("seed 20261221\n");
    std::string data(900, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    spit(tempDir() + "data.bin", data);
    // Structured append puts the XOR of all the data bytes into every symbol, so the parity is
    // taken over the whole input and not per piece. Bytes 0x12 and 0x34, for example, give 0x26.
    std::uint8_t parity = 0;
    for (unsigned char c : data) parity ^= c;

    // 16 is the most symbols a structured-append series can have, 2 the fewest that make a real
    // series.
    for (const int count : {2, 5, 16}) {
        // The PBM goes to standard output and the --info line to standard error, so the picture
        // text can be parsed without stripping anything.
        const Result r = run({"-i", tempDir() + "data.bin", "--series", "connect", "-n", std::to_string(count), "-l", "M",
                              "-o", "-", "--info"});
        ASSERT_EQ(r.code, 0) << r.err;
        const auto symbols = decodePbm(r.out);
        ASSERT_EQ(symbols.size(), static_cast<std::size_t>(count));
        std::string joined;
        for (int i = 0; i < count; ++i) {
            // Indexes count from 0 and must match the order of the blocks, which is also what
            // makes the joined bytes equal the input.
            EXPECT_EQ(symbols[i].saIndex, i);
            EXPECT_EQ(symbols[i].saCount, count);
            EXPECT_EQ(symbols[i].saParity, parity);
            EXPECT_EQ(symbols[i].level, 'M');
            joined += bytesOf(symbols[i].bytes);
        }
        EXPECT_EQ(joined, data);
        EXPECT_NE(r.err.find("count=" + std::to_string(count) + " len=900"), std::string::npos) << r.err;
    }
}

TEST(Cli, PlusSeriesGivesThePieces)
{
    // 100 characters over 20 symbols, in runs that suit different modes: lower case, digits, upper
    // case.
    const std::string text = std::string(60, 'a') + "0123456789" + std::string(30, 'Z');
    const Result r = run({"--series", "plus", "-n", "20", "-o", "-", text});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto symbols = decodePbm(r.out);
    ASSERT_EQ(symbols.size(), 20u);
    std::string joined;
    for (const auto& s : symbols) {
        // -1 means the symbol carries no structured-append header. Nothing in it tells its place,
        // so the pieces must join in block order.
        EXPECT_EQ(s.saIndex, -1);
        joined += bytesOf(s.bytes);
    }
    EXPECT_EQ(joined, text);
}

TEST(Cli, TextEscapesAndCodePage)
{
    // UTF-8 on the command line becomes Shift-JIS in the symbol.
    Result r = run({"-o", "-", "ここにQR"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto symbols = decodePbm(r.out);
    ASSERT_EQ(symbols.size(), 1u);
    // Each kana takes two bytes in Shift-JIS and the Latin letters one, so the five characters
    // come back as eight bytes.
    EXPECT_EQ(bytesOf(symbols[0].bytes), "\x82\xb1\x82\xb1\x82\xc9QR");

    // The hex digits between the tildes are bytes: 00 and ff land between A and B.
    r = run({"-e", "-o", "-", "A~00ff~B"});
    ASSERT_EQ(r.code, 0) << r.err;
    symbols = decodePbm(r.out);
    ASSERT_EQ(symbols.size(), 1u);
    // The literal is split because B is a hex digit and would be read as part of the \xff escape.
    // The length 4 is given because a C string would end at the zero byte.
    EXPECT_EQ(bytesOf(symbols[0].bytes), std::string("A\x00\xff"
                                                     "B",
                                                     4));

    // Under --codepage 932 a character it lacks becomes '?', with a warning naming
    // the way out.
    r = run({"--codepage", "932", "-o", "-", "caf\u00e9 \u20ac"});
    // Losing characters is a warning and not a failure, so the exit code stays 0.
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("--codepage utf-8 (or auto)"), std::string::npos) << r.err;
    symbols = decodePbm(r.out);
    ASSERT_EQ(symbols.size(), 1u);
    // One '?' per character, not per byte: é is two bytes in UTF-8 and the euro sign three, yet
    // each gives a single '?'.
    EXPECT_EQ(bytesOf(symbols[0].bytes), "caf? ?");
    r = run({"--codepage", "utf-8", "-o", "-", "caf\u00e9"});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    symbols = decodePbm(r.out);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(bytesOf(symbols[0].bytes), "caf\u00e9");
}

TEST(Cli, PbmFileIsExactlyThePbmText)
{
    const std::string path = tempDir() + "one.pbm";
    const Result r = run({"-v", "2", "-k", "3", "-s", "2", "-t", "pbmtext", "-o", path, "12345"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = slurp(path);
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Three header lines, two lines before the block, then the rows: version 2 has 25 modules, 33
    // with four quiet modules on each side, and -s 2 doubles that to 66.
    ASSERT_EQ(lines.size(), 3u + 2 + 66);
    EXPECT_EQ(lines[0], "P1");
    EXPECT_EQ(lines[1], "Single Mode (Count = 1)");
    EXPECT_EQ(lines[2], "66 66");
    // getline gives the same lines with or without a final newline, so the ending is checked on
    // the raw text.
    EXPECT_EQ(text.back(), '\n');
    // Four newlines in a row would mean three empty lines together.
    EXPECT_EQ(text.find("\n\n\n\n"), std::string::npos);
}

TEST(Cli, FailuresExitCleanlyAndLeaveOutputAlone)
{
    // Most cases name this file as their output. A failing run must neither truncate nor replace
    // it.
    const std::string keep = tempDir() + "keep.pbm";
    spit(keep, "old content");
    std::string big(3000, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // In this table 1 stands for data that cannot be encoded as asked, 2 for a command line
        // that is wrong, and 3 for a file that cannot be read or written.
        int code;
        const char* message;
    };
    // The bit counts can be worked out by hand. 3000 bytes in version 40 need 4 mode bits, 16
    // count bits and 24000 data bits, 24020 in all. Half of them in version 1, as part of a
    // series, need 20 header bits, 4 + 8 and 12000, so 12032. The 43 digits need 4 + 10 + 140 + 4
    // = 158 bits where 1-L holds 152.
    const std::vector<Case> cases = {
        {"too long for any version", {"-o", keep, big}, 1, "does not fit any version"},
        {"too long for version 1",
         {"-v", "1", "-o", keep, "0123456789012345678901234567890123456789012"},
         1,
         "does not fit version 1-L"},
        {"by how much, version automatic", {"-o", keep, big}, 1, "it needs 24020 bits, 40-L holds 23648"},
        {"by how much, version fixed",
         {"-v", "1", "--split", "classic", "-o", keep, "1-8f08f1933B496"},
         1,
         "does not fit version 1-L in mode auto: it needs 153 bits, 1-L holds 152"},
        {"by how much, the largest symbol of a series",
         {"--series", "connect", "-n", "2", "-v", "1", "-o", keep, big},
         1,
         "symbol 1 of 2 needs 12032 bits, 1-L holds 152"},
        {"letters in numeric mode",
         {"-m", "numeric", "-o", keep, "12a"},
         1,
         "holds characters that mode numeric cannot take"},
        {"unknown option", {"--frobnicate", "x"}, 2, "unknown option"},
        {"bad level", {"-l", "X", "x"}, 2, "--level takes one of"},
        {"bad version", {"-v", "41", "x"}, 2, "--symversion takes a number from 1 to 40"},
        {"bad colour", {"--fg", "red", "x"}, 2, "--fg takes a colour"},
        {"no data", {"-o", keep}, 2, "no data"},
        {"unknown code page", {"--codepage", "klingon", "-o", keep, "x"}, 2, "Unknown code page: \"klingon\""},
        {"code page name of lines", {"--codepage", "x\n\ny", "-o", keep, "x"}, 2, "Unknown code page: \"x\\n\\ny\""},
        {"unknown extension", {"-o", tempDir() + "x.jpeg", "x"}, 2, "cannot tell the output type"},
        {"missing input", {"-i", tempDir() + "missing.bin", "-o", keep}, 3, "missing.bin"},
        {"unreadable input", {"-i", "/proc/self/mem", "-o", keep}, 3, "/proc/self/mem"},
        {"unwritable output", {"-o", tempDir() + "no/such/dir/x.pbm", "x"}, 3, "no/such/dir/x.pbm"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // At most two lines of message. The code page name containing newlines passes only because
        // the message prints them escaped.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') <= 2, true) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name;
        EXPECT_EQ(slurp(keep), "old content") << c.name;
    }
    struct stat st {};
    // The unwritable output must not lead the tool to create the missing parent folders.
    EXPECT_NE(stat((tempDir() + "no").c_str(), &st), 0);
}

TEST(Cli, TerminalDrawing)
{
    const Result r = run({"HELLO"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Version 1 with its quiet zone: 29 columns of half blocks on 15 lines.
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    // Version 1 is 21 modules, 29 with the quiet zone. Two module rows share a text line, so 29
    // rows take 15 lines and the lower half of the last is spare; hence the image height of 30
    // modules.
    ASSERT_EQ(lines.size(), 15u);
    GrayImage image(29 * 2, 30 * 2);
    for (std::size_t y = 0; y < lines.size(); ++y) {
        // Each cell is one of " ", "▄", "▀", "█" (the last three three bytes long).
        std::size_t x = 0;
        // i counts bytes and x counts cells. They drift apart because a space is one byte and a
        // block character three.
        for (std::size_t i = 0; i < lines[y].size(); ++x) {
            const bool space = lines[y][i] == ' ';
            const std::string cell = space ? " " : lines[y].substr(i, 3);
            i += cell.size();
            const bool top = cell == "\u2580" || cell == "\u2588";
            const bool bottom = cell == "\u2584" || cell == "\u2588";
            for (int k = 0; k < 4; ++k) {
                // A text line covers four pixel rows, the upper module in the first two and the
                // lower in the last two. The cell at x 5, y 3 fills columns 10 and 11, rows 12 and
                // 13 for its top half and 14 and 15 for its bottom half.
                if (top) image.at(2 * static_cast<int>(x) + k % 2, 4 * static_cast<int>(y) + k / 2) = 0;
                if (bottom) image.at(2 * static_cast<int>(x) + k % 2, 4 * static_cast<int>(y) + 2 + k / 2) = 0;
            }
        }
        EXPECT_EQ(x, 29u);
    }
    const auto symbols = ReadWithZXing(image);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(bytesOf(symbols[0].bytes), "HELLO");
}

// With no TEXT and no -i, text on standard input is TEXT without its final
// newline (code page and all); -i - takes the bytes as they are.
TEST(Cli, StandardInputAsTextOrAsBytes)
{
    struct Case {
        std::vector<std::string> args;
        std::string input, symbol;
    };
    // Just one newline is dropped, so "two lines\n\n" keeps its first. The input e3 81 93 is UTF-8
    // and comes back as the Shift-JIS bytes 82 b1.
    const std::vector<Case> cases = {
        {{"-o", "-"}, "x\n", "x"},
        {{"-o", "-"}, "two lines\n\n", "two lines\n"},
        {{"-o", "-"}, "no newline", "no newline"},
        {{"-o", "-"}, "\xe3\x81\x93\n", "\x82\xb1"},
        {{"-e", "-o", "-"}, "A~00~\n", std::string("A\0", 2)},
        {{"-i", "-", "-o", "-"}, "x\n", "x\n"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args, c.input);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto symbols = decodePbm(r.out);
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_EQ(bytesOf(symbols[0].bytes), c.symbol);
    }
}

// Pictures go to standard output when it is a file; -t utf8i is utf8 with every
// cell the other way round, for light text on a dark terminal.
TEST(Cli, PictureToStandardOutputAndTheInvertedTerminal)
{
    Result r = run({"-t", "png", "HI"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 8), "\x89PNG\r\n\x1a\n");

    const Result dark = run({"HELLO"}), light = run({"-t", "utf8i", "HELLO"});
    ASSERT_EQ(light.code, 0) << light.err;
    // The newline maps to itself so that the line structure has to match too. A full block, a
    // space and an upper half become a space, a full block and a lower half.
    const std::vector<std::pair<std::string, std::string>> opposite = {
        {" ", "\u2588"}, {"\u2588", " "}, {"\u2580", "\u2584"}, {"\u2584", "\u2580"}, {"\n", "\n"}};
    std::string flipped;
    for (std::size_t i = 0; i < dark.out.size();) {
        bool found = false;
        for (const auto& [from, to] : opposite)
            if (dark.out.compare(i, from.size(), from) == 0) {
                flipped += to;
                i += from.size();
                found = true;
                break;
            }
        // Stopping here also keeps the loop finite, since i moves on only when a cell was
        // recognised.
        ASSERT_TRUE(found) << "at byte " << i;
    }
    EXPECT_EQ(light.out, flipped);
}
// Under --codepage auto (the default) every text reads back as given: Japanese in
// code page 932 (kanji mode, no designator), everything else in UTF-8 with ECI 26,
// in one symbol and across a structured-append series, by zxing-cpp and by zbar.
TEST(Cli, CodePageAutoLosesNoCharacter)
{
    struct Case {
        const char* name;
        std::string text;
        bool eci; // UTF-8 with ECI 26, else code page 932
    };
    const std::vector<Case> cases = {
        {"ASCII", "Hello, World! 1+1=2 a\\b~c", false},
        {"accented Latin", "caf\u00e9, na\u00efve fa\u00e7ade, \u00c6r\u00f8, \u0141\u00f3d\u017a", true},
        {"symbols", "\u20ac 100 \u2260 \u2211 \u2122 \u2603 \u00bd", true},
        {"emoji", "ok \U0001F600\U0001F389\U0001F44D", true},
        {"Japanese", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3001QR\u30b3\u30fc\u30c9", false},
        {"fullwidth tilde, which the readers' Shift JIS reads as a wave dash", "\u3042\uff5e", true},
        {"minus sign, which code page 932 gives back as a fullwidth hyphen-minus", "\u3042\u2212", true},
        {"Japanese with a backslash, which the readers' Shift JIS reads as a yen sign", "\u3042\\", true},
    };
    for (const Case& c : cases)
        for (const int count : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " symbol(s)");
            const std::string png = tempDir() + "auto.png";
            std::vector<std::string> args = {"-l", "M", "--info", "-s", "3", "-o", png, c.text};
            // The options are appended after the text, so this also relies on the tool accepting
            // options behind its TEXT argument.
            if (count > 1) args.insert(args.end(), {"--series", "connect", "-n", std::to_string(count)});
            const Result r = run(args);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(" eci=26") != std::string::npos, c.eci) << r.err;
            // A short text holds fewer characters than the count asks for.
            const std::size_t at = r.err.find("count=");
            ASSERT_NE(at, std::string::npos) << r.err;
            // The six characters of "count=" are skipped and stoi stops after the number. The
            // later checks use the count actually made, not the one asked for.
            const int made = std::stoi(r.err.substr(at + 6));
            // size() counts UTF-8 bytes. The last three cases, of 6, 6 and 4 bytes, fall below the
            // limit, so they may yield fewer than three symbols.
            if (c.text.size() >= 12) {
                EXPECT_EQ(made, count) << r.err;
            }
            const GrayImage image = LoadPng(png);
            const auto zxing = ReadWithZXing(image);
            ASSERT_EQ(zxing.size(), static_cast<std::size_t>(made));
            std::string joined;
            for (const auto& s : zxing) {
                EXPECT_EQ(s.hasECI, c.eci);
                // Joins the reader's text and not its bytes, so the character set the reader
                // settles on is tested as well.
                joined += s.text;
            }
            EXPECT_EQ(joined, c.text) << "zxing-cpp";
            const auto zbar = ReadTextWithZBar(image);
            // One text is expected even for a series, which is why it is compared with the whole
            // input.
            ASSERT_EQ(zbar.size(), 1u);
            EXPECT_EQ(zbar[0], c.text) << "zbar";
        }
}

// --codepage utf-8 is UTF-8 with ECI 26; the bytes of -i go in as they are, with a
// designator only when --eci gives one; --info names the split and the segments.
TEST(Cli, EciSplitAndSegments)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string info; // a part of the --info line
        int eci;          // the designator zxing-cpp reports, -1 none
    };
    // Seven bytes in UTF-8, two each for ü and ß, which is the B7 expected below.
    spit(tempDir() + "utf8.bin", "gr\u00fc\u00dfe");
    // A letter gives the mode and a number the length, with commas between segments and a
    // semicolon between symbols. An expected part ending in a newline also proves that no eci=
    // follows.
    const std::vector<Case> cases = {
        {"utf-8 text", {"--codepage", "utf-8", "gr\u00fc\u00dfe"}, "segments=B7 eci=26", 26},
        {"bytes as they are", {"-i", tempDir() + "utf8.bin"}, "segments=B7\n", -1},
        {"bytes with a designator", {"-i", tempDir() + "utf8.bin", "--eci", "26"}, "segments=B7 eci=26", 26},
        {"minimal split", {"-v", "1", "abcd123456789012"}, "split=minimal segments=B4,N12", -1},
        {"classic split", {"--split", "classic", "-v", "2", "abcd123456789012"}, "split=classic segments=", -1},
        {"kanji counted in characters", {"\u3053\u3053\u306bQR"}, "segments=K3,A2\n", -1},
        {"a series", {"--series", "connect", "-n", "2", "ABCDEFGH12345678"}, "segments=A8;N8", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--info", "-o", tempDir() + "eci.png"});
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find(c.info), std::string::npos) << r.err;
        const auto zxing = ReadWithZXing(LoadPng(tempDir() + "eci.png"));
        ASSERT_FALSE(zxing.empty());
        EXPECT_EQ(zxing[0].hasECI, c.eci >= 0);
        // Without a designator the reader has to guess the encoding, so the text is compared only
        // where ECI 26 states it.
        if (c.eci == 26) {
            EXPECT_EQ(zxing[0].text, "gr\u00fc\u00dfe");
        }
    }
}

// The tool as root meets what another user prepared: a link of theirs in a sticky
// folder open to all is refused (exit 3) and the file it points at stays; a file of
// root's that the user may write, in a folder they cannot, is written in place.
TEST(Cli, AnotherUsersLinkIsRefusedAndAWritableFileInALockedFolderIsWritten)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    constexpr uid_t other = 65534;
    const std::string dir = tempDir() + "users/";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // The other user has to be able to pass through the temporary folder to reach anything inside
    // it.
    ASSERT_EQ(chmod(tempDir().c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "shared").c_str(), 01777), 0);
    // mkdir applies the umask to its mode, so chmod sets the exact bits, the sticky one included.
    ASSERT_EQ(chmod((dir + "shared").c_str(), 01777), 0);
    spit(dir + "victim", "root's own");
    spit(dir + "open.pbm", "old");
    // The other user may write this file but cannot create or rename anything beside it, so only
    // writing in place can succeed.
    ASSERT_EQ(chmod((dir + "open.pbm").c_str(), 0666), 0);
    // As the other user: the link, then a run onto the writable file.
    const auto asOther = [](const std::function<int()>& body) {
        const pid_t pid = fork();
        // The group goes first, because after setuid the process no longer has the right to change
        // it. _exit ends the child without running the destructors and test code it inherited from
        // the parent. 98 marks a failed switch of user, apart from the codes of the body.
        if (pid == 0) _exit(setgid(other) == 0 && setuid(other) == 0 ? body() : 98);
        int status = 0;
        waitpid(pid, &status, 0);
        // -1 stands for a child that did not exit normally, such as one ended by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(asOther([&] { return symlink((dir + "victim").c_str(), (dir + "shared/evil.png").c_str()) == 0 ? 0 : 1; }), 0);
    // This run is root's, so plain file permissions would not stop it from following the link.
    const Result refused = run({"-o", dir + "shared/evil.png", "X"});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_NE(refused.err.find("Permission denied"), std::string::npos) << refused.err;
    EXPECT_EQ(slurp(dir + "victim"), "root's own");

    const std::string command = "'" + std::string(TESSMARU_CLI) + "' -o '" + dir + "open.pbm' X </dev/null >/dev/null 2>&1";
    EXPECT_EQ(asOther([&] {
                  const int status = std::system(command.c_str());
                  return WIFEXITED(status) ? WEXITSTATUS(status) : 97;
              }),
              0);
    // P4 is the binary PBM signature: the .pbm extension alone selects that form, while -t pbmtext
    // gives P1.
    EXPECT_TRUE(slurp(dir + "open.pbm").starts_with("P4")) << slurp(dir + "open.pbm");
    // The shared temporary folder outlives this test, and the first mkdir above would fail if the
    // folder were still there on a repeated run.
    std::system(("rm -rf '" + dir + "'").c_str());
}
