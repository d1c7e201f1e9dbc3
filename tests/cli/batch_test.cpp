// SPDX-License-Identifier: MIT
// Batches: the -o pattern, the lines of a list, and the tool's --batch as a user
// runs it: its files are the files that single runs make of the same lines, for any
// number of jobs; failures name their line and keep or stop the rest as they should.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Batch.h"
#include "ToolRun.h"

using namespace tessmaru::cli;

namespace {

using namespace tessmaru::tooltest;

std::string tempDir()
{
    static const tessmaru::test::TempFolder folder("tessmaru-batch");
    return folder.path();
}

// A new empty folder in the test's folder.
std::string freshDir(const std::string& name)
{
    const std::string dir = tempDir() + name + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    return dir;
}

// Runs the tool with args; standard input holds input.
Result run(const std::vector<std::string>& args, const std::string& input = "")
{
    return runTool(TESSMARU_CLI, tempDir(), args, input);
}

// The regular files of a folder, hidden ones included: name to content.
std::map<std::string, std::string> filesIn(const std::string& dir)
{
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    while (const dirent* e = readdir(d))
        if (e->d_type == DT_REG) files[e->d_name] = slurp(dir + e->d_name); // temporaries too
    closedir(d);
    return files;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

TEST(BatchPattern, TheLineNumberTakesThePlaceOfItsConversion)
{
    struct Case {
        const char* pattern;
        std::uint64_t line;
        const char* path;
    };
    const Case cases[] = {
        {"sym%d.png", 7, "sym7.png"},
        {"sym%04d.png", 7, "sym0007.png"},
        {"sym%02d.png", 123, "sym123.png"},
        {"100%%/%d.svg", 3, "100%/3.svg"},
        {"%d", 1, "1"},
        {"out/%01d%%", 42, "out/42%"},
        {"%020d", 18446744073709551615u, "18446744073709551615"},
        {"%03d/x.png", 9, "009/x.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(FilePattern(c.pattern).For(c.line), c.path) << c.pattern;
}

TEST(BatchPattern, APatternWithoutExactlyOneNumberIsRefused)
{
    struct Case {
        const char* pattern;
        const char* message;
    };
    const Case cases[] = {
        {"sym.png", "no line number"},
        {"%%d.png", "no line number"},
        {"", "no line number"},
        {"%d-%d.png", "more than one"},
        {"%5d.png", "not %d"},
        {"%x.png", "not %d"},
        {"sym%", "not %d"},
        {"%00d", "takes N from 1 to 20"},
        {"%021d", "takes N from 1 to 20"},
        {"%0d", "takes N from 1 to 20"},
    };
    for (const Case& c : cases) {
        try {
            FilePattern pattern(c.pattern);
            ADD_FAILURE() << c.pattern << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.pattern << ": " << e.what();
        }
    }
}

TEST(BatchLines, LinesEndAtNewlinesWithoutTheirCarriageReturn)
{
    using L = std::vector<std::string>;
    struct Case {
        std::string list;
        L lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"\n\nc", {"", "", "c"}},
        {"\r\n", {""}},
        {"a\r\r\n", {"a\r"}},
        {"x\ry\n", {"x\ry"}},
        {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.list);
        L lines;
        for (std::string line; ReadBatchLine(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.list;
    }
}

// The lines of the equality test: a URL, kanji (Shift-JIS in the symbol), an
// escape, an empty line that keeps its number, a line that ends in CR LF, and
// digits.
const std::vector<std::string> lines = {
    "https://example.com/item/1?ref=271590",    "\u6f22\u5b57\u30c6\u30b9\u30c8 QR", "A~00ff~B tilde~~", "", "crlf line",
    "0123456789012345678901234567890123456789",
};

TEST(Batch, FilesEqualTheSingleRunsOfTheirLinesWhateverTheJobs)
{
    std::string list;
    for (std::size_t i = 0; i < lines.size(); ++i) list += lines[i] + (i == 4 ? "\r\n" : "\n");
    spit(tempDir() + "list.txt", list);
    struct Case {
        const char* name;
        const char* extension;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"png", "png", {"-e"}},
        {"svg with a comment", "svg", {"-e", "--comment-down", "\u30c6\u30b9\u30c8 %d", "--font-size", "14"}},
        {"bmp turned, level H", "bmp", {"-e", "-l", "H", "--angle", "90", "-s", "3"}},
        {"terminal text", "txt", {"-e"}},
        {"emf", "emf", {"-e", "--comment-up", "up"}},
        {"png in utf-8, transparent", "png", {"--codepage", "utf-8", "--transparent", "--fg", "#102030"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string singles = freshDir("singles");
        std::map<std::string, std::string> expected;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].empty()) continue;
            const std::string name = "s" + std::to_string(i + 1) + "." + c.extension;
            const Result r = run(concat(c.options, {"-o", singles + name, lines[i]}));
            ASSERT_EQ(r.code, 0) << r.err;
            expected[name] = slurp(singles + name);
            ASSERT_FALSE(expected[name].empty());
        }
        for (const char* jobs : {"1", "3", "16"}) {
            const std::string dir = freshDir("batch");
            const Result r = run(
                concat(c.options, {"--batch", tempDir() + "list.txt", "--jobs", jobs, "-o", dir + "s%d." + c.extension}));
            EXPECT_EQ(r.code, 0) << "jobs " << jobs << ": " << r.err;
            EXPECT_TRUE(r.err.empty()) << "jobs " << jobs << ": " << r.err;
            EXPECT_TRUE(r.out.empty()) << "jobs " << jobs;
            EXPECT_TRUE(filesIn(dir) == expected) << "jobs " << jobs;
        }
    }
}

TEST(Batch, TheListComesFromStandardInputAndTheNumbersArePadded)
{
    const std::string dir = freshDir("from-stdin");
    const Result r = run({"--batch", "-", "-o", dir + "%03d.svg"}, "one\ntwo\n\nfour");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto files = filesIn(dir);
    std::vector<std::string> names;
    for (const auto& [name, content] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"001.svg", "002.svg", "004.svg"}));
    const Result single = run({"-o", tempDir() + "four.svg", "four"});
    ASSERT_EQ(single.code, 0) << single.err;
    EXPECT_EQ(files.at("004.svg"), slurp(tempDir() + "four.svg"));
}

TEST(Batch, ALineThatDoesNotFitIsReportedAndTheOthersAreWritten)
{
    // Version 1-L holds 41 digits or 17 bytes; lines 2 and 5 are too long.
    const std::string list = "12345\n" + std::string(42, '7') + "\nshort\n\n" + std::string(18, 'x') + "\n99\n";
    for (const char* jobs : {"1", "4"}) {
        const std::string dir = freshDir("nofit");
        const Result r = run({"--batch", "-", "-v", "1", "--jobs", jobs, "-o", dir + "%d.png", "--info"}, list);
        EXPECT_EQ(r.code, 1) << r.err;
        std::vector<std::string> names;
        for (const auto& [name, content] : filesIn(dir)) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"1.png", "3.png", "6.png"})) << "jobs " << jobs;
        // The messages come in the order of the lines, each naming its line.
        const std::size_t two = r.err.find("tessmaru: line 2: the data does not fit version 1-L");
        const std::size_t five = r.err.find("tessmaru: line 5: the data does not fit version 1-L");
        EXPECT_NE(two, std::string::npos) << r.err;
        EXPECT_NE(five, std::string::npos) << r.err;
        EXPECT_LT(two, five) << r.err;
        EXPECT_LT(r.err.find("line 1: version=1"), r.err.find("line 3: version=1")) << r.err;
        EXPECT_LT(r.err.find("line 3: version=1"), r.err.find("line 6: version=1")) << r.err;
        EXPECT_EQ(count(r.err, "\n"), 5u) << r.err;
    }
    // A bad escape is that line's failure, not a usage error of the command.
    const std::string dir = freshDir("escapes");
    const Result r = run({"--batch", "-", "-e", "-o", dir + "%d.svg"}, "A~41~\nB~4~\nC~~\n");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("tessmaru: line 2: bad escape"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir).size(), 2u);
}

TEST(Batch, AFileThatCannotBeWrittenStopsTheBatch)
{
    std::string list;
    for (int i = 1; i <= 60; ++i) list += "line " + std::to_string(i) + "\n";
    for (const int jobs : {1, 4}) {
        const Result r = run({"--batch", "-", "--jobs", std::to_string(jobs), "-o", tempDir() + "no/such/dir/%d.png"}, list);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("tessmaru: line 1: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no/such/dir/1.png"), std::string::npos) << r.err;
        // No line starts after the failure: at most the lines already under way fail too.
        EXPECT_GE(count(r.err, "\n"), 1u);
        EXPECT_LE(count(r.err, "\n"), static_cast<std::size_t>(jobs)) << r.err;
    }
    // A list that cannot be read is a file error too.
    const Result missing = run({"--batch", tempDir() + "missing.txt", "-o", tempDir() + "%d.png"});
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.err.find("missing.txt\": No such file or directory"), std::string::npos) << missing.err;
    const Result folder = run({"--batch", freshDir("a-folder"), "-o", tempDir() + "%d.png"});
    EXPECT_EQ(folder.code, 3);
    EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;
}

// A list that arrives line by line, as from a pipe: each line's file is written
// before the next line is asked for (one job, so the order is certain).
class LineByLine : public std::streambuf {
public:
    LineByLine(std::vector<std::string> given, std::function<void(std::size_t)> asked)
        : lines_(std::move(given)), asked_(std::move(asked))
    {
    }

private:
    int_type underflow() override
    {
        if (next_ == lines_.size()) return traits_type::eof();
        asked_(next_);
        current_ = lines_[next_++] + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

    std::vector<std::string> lines_;
    std::function<void(std::size_t)> asked_;
    std::size_t next_ = 0;
    std::string current_;
};

TEST(BatchInProcess, EachLineIsMadeBeforeTheNextIsRead)
{
    const std::string dir = freshDir("line-by-line");
    std::vector<std::string> missing;
    LineByLine source({"one", "two", "three"}, [&](std::size_t asked) {
        for (std::size_t line = 1; line <= asked; ++line)
            if (filesIn(dir).count(std::to_string(line) + ".svg") == 0)
                missing.push_back("line " + std::to_string(line) + " before line " + std::to_string(asked + 1));
    });
    std::istream in(&source);
    Options o;
    o.batch = "-";
    o.output = dir + "%d.svg";
    o.jobs = 1;
    std::ostringstream err;
    ASSERT_EQ(RunBatch(o, in, err), exitOk) << err.str();
    EXPECT_TRUE(missing.empty()) << missing.front();
    EXPECT_EQ(filesIn(dir).size(), 3u);
}

TEST(Batch, NewFilesTakeTheUmaskAndReplacedOnesKeepTheirMode)
{
    std::string list;
    for (int i = 1; i <= 120; ++i) list += "mode " + std::to_string(i) + "\n";
    const std::string dir = freshDir("modes");
    const mode_t was = umask(027); // the tool inherits it
    const Result first = run({"--batch", "-", "--jobs", "16", "-o", dir + "%d.png"}, list);
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(chmod((dir + "7.png").c_str(), 0604), 0);
    const Result again = run({"--batch", "-", "--jobs", "16", "-o", dir + "%d.png"}, list);
    umask(was);
    ASSERT_EQ(again.code, 0) << again.err;
    int wrong = 0;
    for (int i = 1; i <= 120; ++i) {
        struct stat st {};
        ASSERT_EQ(stat((dir + std::to_string(i) + ".png").c_str(), &st), 0) << i;
        if ((st.st_mode & 07777) != (i == 7 ? 0604u : 0640u)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(filesIn(dir).size(), 120u) << "no temporary is left";
}

TEST(Batch, UsageErrors)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const std::string out = tempDir() + "usage-%d.png";
    const std::vector<Case> cases = {
        {"no -o", {"--batch", "-"}, "--batch needs -o"},
        {"a pattern without a number", {"--batch", "-", "-o", tempDir() + "x.png"}, "no line number"},
        {"two numbers", {"--batch", "-", "-o", tempDir() + "%d-%d.png"}, "more than one"},
        {"standard output", {"--batch", "-", "-o", "-"}, "no line number"},
        {"TEXT as well", {"--batch", "-", "-o", out, "text"}, "give no TEXT"},
        {"--input as well", {"--batch", "-", "-o", out, "-i", "-"}, "give no TEXT"},
        {"--watch as well", {"--batch", "-", "-o", out, "--watch"}, "give no TEXT"},
        {"no jobs", {"--batch", "-", "-o", out, "--jobs", "0"}, "--jobs takes a number from 1"},
        {"jobs not a number", {"--batch", "-", "-o", out, "--jobs", "all"}, "--jobs takes a number from 1"},
        {"no type", {"--batch", "-", "-o", tempDir() + "%d.jpeg"}, "cannot tell the output type"},
        {"jobs without a batch",
         {"--jobs", "4", "-o", tempDir() + "one.png", "text"},
         "--jobs sets the threads of a --batch"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args, "data\n");
        EXPECT_EQ(r.code, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
    EXPECT_TRUE(filesIn(tempDir()).count("usage-1.png") == 0);
}

// In the process: progress, and many jobs at once on shared state (the message
// windows, the code page, every thread's text engine) under the sanitizers.
TEST(BatchInProcess, ProgressIsALineRewrittenInPlaceAndEndsWithTheCount)
{
    const std::string dir = freshDir("progress");
    spit(dir + "list", "a\nb\n\nd\n");
    Options o;
    o.batch = dir + "list";
    o.output = dir + "%d.svg";
    o.jobs = 2;
    std::istringstream in;
    std::ostringstream err;
    ASSERT_EQ(RunBatch(o, in, err, {.show = true, .after = std::chrono::milliseconds(0)}), exitOk) << err.str();
    const std::string text = err.str();
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.ends_with("\r\033[Ktessmaru: 4 lines done\n")) << text;
    EXPECT_EQ(count(text, "\n"), 1u) << text;

    // Not on a terminal: nothing but the messages.
    std::ostringstream quiet;
    ASSERT_EQ(RunBatch(o, in, quiet, {.show = false}), exitOk);
    EXPECT_TRUE(quiet.str().empty()) << quiet.str();
}

TEST(BatchInProcess, ManyJobsMakeTheFilesOneJobMakes)
{
    std::string list;
    for (int i = 0; i < 160; ++i) list += (i % 3 == 0 ? "\u6f22\u5b57 " : "line ") + std::to_string(i * 7919) + "\n";
    Options o;
    o.batch = "-";
    o.scale = 2;
    o.commentDown = "\u30c6\u30b9\u30c8";
    o.fontSize = 10;
    std::map<std::string, std::map<std::string, std::string>> oneJob; // by extension
    for (const int jobs : {1, 16}) {
        for (const std::string ext : {"png", "svg"}) {
            const std::string dir = freshDir("many-" + ext);
            o.output = dir + "%d." + ext;
            o.jobs = jobs;
            std::istringstream in(list);
            std::ostringstream err;
            ASSERT_EQ(RunBatch(o, in, err), exitOk) << err.str();
            EXPECT_TRUE(err.str().empty()) << err.str();
            const auto files = filesIn(dir);
            EXPECT_EQ(files.size(), 160u);
            if (jobs == 1) oneJob[ext] = files;
            else EXPECT_TRUE(files == oneJob[ext]) << ext << " with " << jobs << " jobs";
        }
    }
}
