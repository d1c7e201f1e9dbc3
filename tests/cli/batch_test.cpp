// SPDX-License-Identifier: MIT
// Batches: the -o pattern, the lines of a list, and the tool's --batch as a user
// runs it: its files are the files that single runs make of the same lines, for any
// number of jobs; failures name their line and keep or stop the rest as they should.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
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

// The lines of a list, read from a stream and from a descriptor alike; a line of
// more than the bound (here 4 bytes) ends the reading there, nothing after it read.
TEST(BatchLines, LinesEndAtNewlinesWithoutTheirCarriageReturnAndAtMostTheBound)
{
    using L = std::vector<std::string>;
    struct Case {
        std::string list;
        L lines;
        bool tooLong = false; // after the lines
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
        {"four\r\nfive!\nsix\n", {"four"}, true},
        {"12345", {}, true},
        {"ok\n" + std::string(200000, 'z') + "\nlater\n", {"ok"}, true},
    };
    const std::string path = tempDir() + "lines";
    for (const Case& c : cases) {
        for (const bool descriptor : {false, true}) {
            SCOPED_TRACE(std::string(descriptor ? "descriptor: " : "stream: ") + c.list.substr(0, 20));
            std::istringstream in(c.list);
            spit(path, c.list);
            const int fd = open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            const auto lines = descriptor ? BatchLines::FromDescriptor(fd, 4) : BatchLines::FromStream(in, 4);
            L got;
            std::string line;
            BatchLines::Got last;
            while ((last = lines->Next(line)) == BatchLines::Got::line) got.push_back(line);
            close(fd);
            EXPECT_EQ(got, c.lines);
            EXPECT_EQ(last, c.tooLong ? BatchLines::Got::tooLong : BatchLines::Got::end);
        }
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

// Replaced files too: the group that waits for one sync is closed as soon as the
// list keeps the jobs waiting.
TEST(BatchInProcess, EachLineIsMadeBeforeTheNextIsRead)
{
    const std::string dir = freshDir("line-by-line");
    std::map<std::string, ino_t> before; // the files of the first run
    for (const char* round : {"new", "replaced"}) {
        SCOPED_TRACE(round);
        std::vector<std::string> missing;
        LineByLine source({"one", "two", "three"}, [&](std::size_t asked) {
            for (std::size_t line = 1; line <= asked; ++line) {
                const std::string name = dir + std::to_string(line) + ".svg";
                struct stat st {};
                if (stat(name.c_str(), &st) != 0 || (before.count(name) && before[name] == st.st_ino))
                    missing.push_back("line " + std::to_string(line) + " before line " + std::to_string(asked + 1));
            }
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
        for (int line = 1; line <= 3; ++line) {
            struct stat st {};
            const std::string name = dir + std::to_string(line) + ".svg";
            ASSERT_EQ(stat(name.c_str(), &st), 0);
            before[name] = st.st_ino;
        }
    }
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

namespace {

// The tool started with standard input a pipe that the test writes and holds open;
// its messages go to a file.
struct Started {
    pid_t pid = -1;
    int input = -1; // the pipe's end the test writes
    std::string errPath;
};

Started startTool(const std::vector<std::string>& args, const std::string& errPath)
{
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none); // SIGQUIT would leave a core
        dup2(fds[0], 0);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(TESSMARU_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TESSMARU_CLI, argv.data());
        _exit(127);
    }
    close(fds[0]);
    return {pid, fds[1], errPath};
}

// The exit status of a started tool, or -1 when it has not ended within a minute (a
// guard against a hang, not a measure of speed): it is then killed.
int waitFor(const Started& s)
{
    for (int tenth = 0; tenth < 600; ++tenth) {
        int status = 0;
        if (waitpid(s.pid, &status, WNOHANG) == s.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        usleep(100000);
    }
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    return -1;
}

} // namespace

// A file that cannot be written stops a batch fed by a pipe at once: it does not
// wait for the next line first.
TEST(Batch, AFileThatCannotBeWrittenStopsAPipeFedBatchAtOnce)
{
    const std::string dir = freshDir("stops-at-once");
    const Started s = startTool({"--batch", "-", "-o", dir + "nodir/%d.png"}, dir + "err");
    ASSERT_EQ(write(s.input, "a\n", 2), 2);
    const int code = waitFor(s); // the pipe stays open: no more lines, no end
    close(s.input);
    EXPECT_EQ(code, 3) << "-1: still waiting for the next line";
    EXPECT_NE(slurp(dir + "err").find("line 1: Cannot create file"), std::string::npos) << slurp(dir + "err");
}

// A line longer than any text of the options ends the batch there: its number named,
// exit 1, nothing after it read, and an endless one costs no more memory than the bound.
TEST(Batch, ALineLongerThanAnySymbolHoldsEndsTheBatch)
{
    const std::string dir = freshDir("long-line");
    // One symbol takes at most 7089 digits, as typed at most four times that.
    const std::string list = "first\n" + std::string(40000, '7') + "\nlater\n";
    for (const char* jobs : {"1", "4"}) {
        std::system(("rm -f '" + dir + "'*.png").c_str());
        const Result r = run({"--batch", "-", "--jobs", jobs, "-o", dir + "%d.png"}, list);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("tessmaru: line 2: the line is longer than the 28360 bytes"), std::string::npos) << r.err;
        EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
        EXPECT_TRUE(filesIn(dir).count("1.png")) << jobs;
        EXPECT_FALSE(filesIn(dir).count("3.png")) << "a line after the long one was read, jobs " << jobs;
    }
    // Too long for the version given but not for every version: that line's failure only.
    std::system(("rm -f '" + dir + "'*.png").c_str());
    const Result fixed = run({"--batch", "-", "-v", "1", "-o", dir + "%d.png"}, "a\n" + std::string(300, '7') + "\nc\n");
    EXPECT_EQ(fixed.code, 1) << fixed.err;
    EXPECT_NE(fixed.err.find("line 2: the data does not fit version 1-L"), std::string::npos) << fixed.err;
    EXPECT_TRUE(filesIn(dir).count("3.png")) << fixed.err;
    // Endless: /dev/zero is one line without end. Beside the sanitizers, which map
    // much more (ASan's and TSan's shadow memory), the address space is bounded too,
    // so that a fault cannot take the machine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string bound;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    const std::string bound;
#else
    const std::string bound = "ulimit -v 2000000; ";
#endif
#else
    const std::string bound = "ulimit -v 2000000; ";
#endif
    const std::string command =
        bound + "exec '" + std::string(TESSMARU_CLI) + "' --batch /dev/zero -o '" + dir + "z%d.png' 2>'" + dir + "err'";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << slurp(dir + "err");
    EXPECT_NE(slurp(dir + "err").find("tessmaru: line 1: the line is longer"), std::string::npos) << slurp(dir + "err");
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "kilobytes at the peak";
    EXPECT_FALSE(filesIn(dir).count("z1.png"));
}

// Lines that name one file, through ".." or symbolic links: the file is the last
// line's for every number of jobs, new or replaced.
TEST(Batch, LinesNamingOneFileLeaveTheLastLinesWhateverTheJobs)
{
    constexpr int count = 48;
    std::string list;
    for (int i = 1; i <= count; ++i) list += "line " + std::to_string(i) + " of the list\n";
    const std::string singles = freshDir("one-file-single");
    const Result last = run({"-o", singles + "last.svg", "line " + std::to_string(count) + " of the list"});
    ASSERT_EQ(last.code, 0) << last.err;
    const std::string expected = slurp(singles + "last.svg");
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> prepare; // the pattern
    };
    const std::vector<Case> cases = {
        {"through ..",
         [](const std::string& d) {
             for (int i = 1; i <= count; ++i) mkdir((d + "d" + std::to_string(i)).c_str(), 0755);
             return d + "d%d/../same.svg";
         }},
        {"through links",
         [](const std::string& d) {
             for (int i = 1; i <= count; ++i) EXPECT_EQ(symlink("same.svg", (d + "l" + std::to_string(i)).c_str()), 0);
             return d + "l%d";
         }},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"1", "4", "16"}) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + jobs);
            const std::string dir = freshDir("one-file");
            const std::string pattern = c.prepare(dir);
            for (const char* round : {"new", "replaced"}) {
                const Result r = run({"--batch", "-", "--jobs", jobs, "-t", "svg", "-o", pattern}, list);
                ASSERT_EQ(r.code, 0) << r.err;
                EXPECT_TRUE(slurp(dir + "same.svg") == expected) << round;
            }
        }
    }
}

// --number-from gives the first line's number: the parts of a list split up make the
// files, and name the lines, as the whole list does.
TEST(Batch, ThePartsOfASplitListNameTheirFilesAsOneBatch)
{
    const std::string whole = freshDir("whole"), parts = freshDir("parts");
    const std::string list = "one\ntwo\n\nfour\nfive\n" + std::string(20, 'x') + "\n";
    const Result one = run({"--batch", "-", "-v", "1", "-o", whole + "%03d.png"}, list);
    EXPECT_EQ(one.code, 1);
    const Result first = run({"--batch", "-", "-v", "1", "-o", parts + "%03d.png"}, "one\ntwo\n\n");
    const Result second = run({"--batch", "-", "-v", "1", "--number-from", "4", "-o", parts + "%03d.png"},
                              "four\nfive\n" + std::string(20, 'x') + "\n");
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(second.code, 1) << second.err;
    EXPECT_EQ(one.err, second.err);
    EXPECT_NE(second.err.find("tessmaru: line 6: "), std::string::npos) << second.err;
    EXPECT_EQ(filesIn(whole).size(), 4u);
    EXPECT_TRUE(filesIn(parts) == filesIn(whole));
    // Usage.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--batch", "-", "--number-from", "-1", "-o", parts + "%d.png"},
          {"--batch", "-", "--number-from", "x", "-o", parts + "%d.png"},
          {"--batch", "-", "--number-from", "1000000000000000000", "-o", parts + "%d.png"},
          {"--number-from", "3", "-o", parts + "x.png", "text"}}) {
        const Result r = run(bad);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("--number-from"), std::string::npos) << r.err;
    }
}

// A signal in the middle of a batch that replaces its files: none of its
// temporaries stays, whichever of the four signals ends it.
TEST(Batch, ASignalLeavesNoTemporaryInAReplacingBatch)
{
    constexpr int count = 3000;
    std::string list;
    for (int i = 1; i <= count; ++i) list += "x" + std::to_string(i) + "\n";
    const std::string dir = freshDir("signals");
    spit(dir + "list", list);
    const Result first = run({"--batch", dir + "list", "-o", dir + "%d.png"});
    ASSERT_EQ(first.code, 0) << first.err;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        struct stat was {};
        ASSERT_EQ(stat((dir + "1.png").c_str(), &was), 0);
        const Started s = startTool({"--batch", "-", "--jobs", "8", "-o", dir + "%d.png"}, tempDir() + "signal-err");
        // The whole list at once, the pipe kept open: the jobs stay busy replacing.
        std::thread feed([&] {
            for (std::size_t at = 0; at < list.size();) {
                const ssize_t n = write(s.input, list.data() + at, list.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
        });
        // Once line 1's file has been replaced, the later lines are under way.
        for (int tenth = 0; tenth < 600; ++tenth) {
            struct stat now {};
            if (stat((dir + "1.png").c_str(), &now) == 0 && now.st_ino != was.st_ino) break;
            usleep(1000);
        }
        kill(s.pid, sig);
        int status = 0;
        waitpid(s.pid, &status, 0);
        // The list fits the pipe's buffer, so the feed has ended; its descriptor is
        // closed only after it.
        feed.join();
        close(s.input);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << ": " << slurp(s.errPath);
        std::size_t left = 0, files = 0;
        for (const auto& [name, content] : filesIn(dir)) {
            if (name.starts_with(".tessmaru-")) ++left;
            else ++files;
        }
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(files, static_cast<std::size_t>(count) + 1) << "the list and every line's file";
    }
}
