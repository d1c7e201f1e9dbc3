// SPDX-License-Identifier: MIT
// What the tool writes onto: its standard output under another name, a full
// device, a pipe whose reader is gone, a FIFO, links. Each target is made in the
// test's own folder; the device is reached through a link made there, and
// standard output through a link to /proc/self/fd/1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
    int code = -1;
    std::string err;
};

class ToolTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = ::testing::TempDir() + "tessmaru-targets-XXXXXX";
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t + "/";
        // Open to everyone: one case runs the tool as another user, who may not reach
        // the build folder (a clone under /root), so the tool runs from a copy here.
        chmod(t.c_str(), 0755);
        std::ofstream(dir_ + "stdin");
        tool_ = dir_ + "tessmaru";
        fs::copy_file(TESSMARU_CLI, tool_);
        fs::permissions(tool_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool with its standard output on out, as user (0: as we are);
    // standard input is an empty file.
    Result run(const std::vector<std::string>& args, int out, uid_t user = 0)
    {
        const std::string errPath = dir_ + "stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open((dir_ + "stdin").c_str(), O_RDONLY);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(126);
            std::vector<char*> argv = {tool_.data()};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(tool_.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(errPath)};
    }

    int openOut(const std::string& name) { return open((dir_ + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }

    // The PBM text of "HI", as -o - writes it.
    std::string reference()
    {
        const int out = openOut("reference");
        const Result r = run({"-o", "-", "-t", "pbm", "HI"}, out); // the bitmap a .pbm file gets
        close(out);
        EXPECT_EQ(r.code, 0) << r.err;
        return slurp(dir_ + "reference");
    }

    std::string dir_;
    std::string tool_;
};

TEST_F(ToolTargets, StandardOutputNamedThroughProcIsWrittenInPlace)
{
    const std::string pbm = reference();
    ASSERT_FALSE(pbm.empty());
    fs::create_symlink("/proc/self/fd/1", dir_ + "stdout");
    // Root may create files anywhere; another user may not, and still writes to
    // its standard output.
    std::vector<uid_t> users = {0};
    if (geteuid() == 0) users.push_back(65534);
    for (const uid_t user : users) {
        SCOPED_TRACE("user " + std::to_string(user));
        const int out = openOut("captured.pbm");
        const Result r = run({"-o", dir_ + "stdout", "-t", "pbm", "HI"}, out, user);
        close(out);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(slurp(dir_ + "captured.pbm"), pbm);
        EXPECT_EQ(fs::read_symlink(dir_ + "stdout"), "/proc/self/fd/1");
    }
}

TEST_F(ToolTargets, AWriteThatFailsIsAFileErrorWithItsReason)
{
    // A full device of the test's own: a node of the kernel's always-full device, made
    // in the folder, reached through a link.
    ASSERT_EQ(mknod((dir_ + "full-device").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    fs::create_symlink("full-device", dir_ + "full");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* out; // the tool's standard output: "full", "closed pipe" or a file of the folder
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a full device named by -o", {"-o", dir_ + "full", "-t", "pbm", "HI"}, "stdout.txt", "No space left on device"},
        {"a PNG onto a full device named by -o",
         {"-o", dir_ + "full", "-t", "png", "HI"},
         "stdout.txt",
         "No space left on device"},
        {"-o - onto a full device", {"-o", "-", "HI"}, "full", "Cannot write standard output: No space left on device"},
        {"a PNG to standard output on a full device",
         {"-o", "-", "-t", "png", "HI"},
         "full",
         "Cannot write standard output: No space left on device"},
        {"the terminal text onto a pipe without reader", {"HI"}, "closed pipe", "Broken pipe"},
        {"-o - onto a pipe without reader", {"-o", "-", "HI"}, "closed pipe", "Broken pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int out = -1;
        if (std::string(c.out) == "closed pipe") {
            int fd[2];
            ASSERT_EQ(pipe2(fd, O_CLOEXEC), 0);
            close(fd[0]);
            out = fd[1];
        } else if (std::string(c.out) == "full") {
            out = open((dir_ + "full").c_str(), O_WRONLY | O_CLOEXEC);
        } else {
            out = openOut(c.out);
        }
        ASSERT_GE(out, 0);
        const Result r = run(c.args, out);
        close(out);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir_ + "full"));
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_FALSE(e.path().filename().string().starts_with(".tessmaru-")) << "left behind: " << e.path();
    }
}

TEST_F(ToolTargets, AFifoAndALinkAreWrittenWhereTheyLead)
{
    const int out = openOut("stdout.txt");
    ASSERT_EQ(mkfifo((dir_ + "fifo.pbm").c_str(), 0600), 0);
    // Open before the tool, as the reader of a shell's pipeline would be; "HI" is
    // far less than the pipe holds.
    const int reader = open((dir_ + "fifo.pbm").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Result r = run({"-o", dir_ + "fifo.pbm", "HI"}, out);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string through(65536, '\0');
    const ssize_t n = read(reader, through.data(), through.size());
    close(reader);
    through.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::string pbm = reference();
    EXPECT_EQ(through, pbm);
    EXPECT_TRUE(fs::is_fifo(dir_ + "fifo.pbm"));

    fs::create_directory(dir_ + "real");
    fs::create_symlink("real/symbol.pbm", dir_ + "link.pbm");
    r = run({"-o", dir_ + "link.pbm", "HI"}, out);
    close(out);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ + "link.pbm"));
    EXPECT_EQ(slurp(dir_ + "real/symbol.pbm"), pbm);
}

} // namespace

namespace {

// The desktop belongs to the watcher program alone: the tool names no Qt library,
// so that no run of it loads one.
TEST(ToolBinary, NeedsNoQtLibrary)
{
    const std::string tool = slurp(TESSMARU_CLI);
    ASSERT_FALSE(tool.empty());
    EXPECT_EQ(tool.find("libQt6"), std::string::npos);
    EXPECT_EQ(tool.find("libQt5"), std::string::npos);
}

} // namespace
