// SPDX-License-Identifier: MIT
// tessmaru-gui, and the tool's --watch, on a real X server, seen from outside as
// another program sees them.
//
// Each test starts its own Xvfb on a display it picks itself (-displayfd) and the
// program on it. xdotool clicks the copy button as the mouse would; xclip, another
// process, reads the CLIPBOARD selection as image/png and puts text on it. The
// symbols are read back by zxing-cpp and compared with the text in code page 932,
// written out here as bytes. The program's --state-dir tells what its edit box
// holds and gives a picture of its image box as it is shown. The tool writes PBM
// text, compared with what it writes for the same text given on its command line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ExternalTools.h"
#include "GrayImage.h"
#include "SymbolReaders.h"

namespace tessmaru::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = oracle::Bytes;
using Args = std::vector<std::string>;

const std::string initialUtf8 = "ここにQRコードにしたい文字列を入れます";
const Bytes initialCp932 = {0x82, 0xb1, 0x82, 0xb1, 0x82, 0xc9, 0x51, 0x52, 0x83, 0x52, 0x81, 0x5b, 0x83,
                            0x68, 0x82, 0xc9, 0x82, 0xb5, 0x82, 0xbd, 0x82, 0xa2, 0x95, 0xb6, 0x8e, 0x9a,
                            0x97, 0xf1, 0x82, 0xf0, 0x93, 0xfc, 0x82, 0xea, 0x82, 0xdc, 0x82, 0xb7};
// 26 bytes: version 2 at level L (version 1 holds 17).
const std::string copiedUtf8 = "クリップボードから来た文字";
const Bytes copiedCp932 = {0x83, 0x4e, 0x83, 0x8a, 0x83, 0x62, 0x83, 0x76, 0x83, 0x7b, 0x81, 0x5b, 0x83,
                           0x68, 0x82, 0xa9, 0x82, 0xe7, 0x97, 0x88, 0x82, 0xbd, 0x95, 0xb6, 0x8e, 0x9a};

// The copy button's centre in the window: it stands at (448, 64), 138 x 52.
constexpr int buttonX = 448 + 138 / 2;
constexpr int buttonY = 64 + 52 / 2;
constexpr auto patience = std::chrono::seconds(30);

// A child process, ended (SIGTERM) and reaped when it goes out of scope unless it
// has ended by itself.
class Process {
public:
    Process() = default;
    // The child's descriptors 0, 1, 3 and 2 are taken from in, out, extra and err
    // (-1: inherited, or none for 3). Every other descriptor of ours is closed on
    // exec, since pipes are made with O_CLOEXEC.
    Process(const Args& args, const std::string& display, int in, int out, int extra, int err = -1)
    {
        pid_ = fork();
        if (pid_ == 0) exec(args, display, in, out, extra, err);
    }
    Process(Process&& o) noexcept : pid_(std::exchange(o.pid_, -1)), status_(o.status_) {}
    Process& operator=(Process&& o) noexcept
    {
        std::swap(pid_, o.pid_);
        std::swap(status_, o.status_);
        return *this;
    }
    ~Process() { End(); }

    bool Running()
    {
        if (pid_ <= 0) return false;
        if (waitpid(pid_, &status_, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }
    // The exit status once ended; -1 for a signal.
    int Wait()
    {
        if (pid_ > 0) waitpid(pid_, &status_, 0);
        pid_ = -1;
        return ExitStatus();
    }
    int ExitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    pid_t Pid() const { return pid_; }
    void End()
    {
        if (!Running()) return;
        kill(pid_, SIGTERM);
        Wait();
    }

private:
    static void take(int from, int to)
    {
        if (from < 0) return;
        if (from == to) fcntl(to, F_SETFD, 0);
        else dup2(from, to);
    }
    [[noreturn]] static void exec(const Args& args, const std::string& display, int in, int out, int extra, int err)
    {
        take(extra, 3);
        take(in, 0);
        take(out, 1);
        take(err, 2);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    pid_t pid_ = -1;
    int status_ = 0;
};

bool Pipe(int (&fd)[2]) { return pipe2(fd, O_CLOEXEC) == 0; }

// Reads what is there within the time left; false once the writer closed it.
bool ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// Runs a program to its end; its standard output when it exits with 0.
std::optional<std::string> RunToEnd(const Args& args, const std::string& display)
{
    int out[2];
    if (!Pipe(out)) return std::nullopt;
    Process child(args, display, -1, out[1], -1);
    close(out[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (ReadSome(out[0], text, deadline)) {
    }
    close(out[0]);
    if (child.Wait() != 0) return std::nullopt;
    return text;
}

// Polls done until it holds; false when watched ends first or patience runs out.
bool WaitUntil(const std::function<bool()>& done, Process& watched)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        if (!watched.Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An X server of the test's own, a folder, and xclip as the other program.
class OnXServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        TESSMARU_REQUIRE_TOOLS("Xvfb", "xclip");
        std::string dirTemplate = ::testing::TempDir() + "tessmaru-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate.data()), nullptr);
        dir_ = dirTemplate;
        StartServer();
    }
    void TearDown() override
    {
        clipboardText_.End();
        program_.End();
        server_.End();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void StartServer()
    {
        int fd[2];
        ASSERT_TRUE(Pipe(fd));
        server_ = Process({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, "", -1,
                          -1, fd[1]);
        close(fd[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (number.find('\n') == std::string::npos && ReadSome(fd[0], number, deadline)) {
        }
        close(fd[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not report its display";
        display_ = ":" + number.substr(0, number.find('\n'));
        std::cout << "Xvfb on display " << display_ << std::endl;
    }

    void CopyToClipboard(const std::string& text)
    {
        int in[2];
        ASSERT_TRUE(Pipe(in));
        // -quiet keeps it in the foreground, so that it is ours to end; its chatter
        // about selection requests goes nowhere.
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        clipboardText_ = Process({"xclip", "-selection", "clipboard", "-quiet"}, display_, in[0], quiet, -1, quiet);
        close(in[0]);
        close(quiet);
        ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(in[1]);
    }

    fs::path dir_;
    std::string display_;
    Process server_;
    Process program_;
    Process clipboardText_;
};

// The window, clicked as the mouse would by xdotool.
class DesktopEndToEnd : public OnXServer {
protected:
    void SetUp() override
    {
        TESSMARU_REQUIRE_TOOLS("xdotool");
        OnXServer::SetUp();
    }

    void StartProgram(Args options)
    {
        options.insert(options.begin(), TESSMARU_GUI_PROGRAM);
        program_ = Process(options, display_, -1, -1, -1);
        ASSERT_TRUE(WaitUntil([&] { return !WindowId().empty(); }, program_)) << "no window appeared";
    }

    std::string WindowId()
    {
        const std::optional<std::string> found =
            RunToEnd({"xdotool", "search", "--onlyvisible", "--name", "^Tessmaru$"}, display_);
        return found ? found->substr(0, found->find('\n')) : std::string();
    }

    void ClickCopy()
    {
        ASSERT_TRUE(RunToEnd({"xdotool", "mousemove", "--window", WindowId(), std::to_string(buttonX),
                              std::to_string(buttonY), "click", "1"},
                             display_));
    }

    // The CLIPBOARD selection as a PNG file, once its owner offers one.
    std::optional<fs::path> ClipboardPng()
    {
        std::string png;
        const bool offered = WaitUntil(
            [&] {
                const auto out = RunToEnd({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, display_);
                if (out && out->starts_with("\x89PNG")) png = *out;
                return !png.empty();
            },
            program_);
        if (!offered) return std::nullopt;
        const fs::path path = dir_ / "clipboard.png";
        std::ofstream(path, std::ios::binary) << png;
        return path;
    }

    fs::path StateDir() const { return dir_ / "state"; }
    bool EditBoxHolds(const std::string& utf8) const { return ReadFile(StateDir() / "edit.txt") == utf8; }

    static void ExpectSymbol(const fs::path& png, const Bytes& content, int side, int version)
    {
        const oracle::GrayImage image = oracle::LoadPng(png.string());
        if (side) {
            EXPECT_EQ(image.width, side);
            EXPECT_EQ(image.height, side);
        }
        const std::vector<oracle::ZXingSymbol> found = oracle::ReadWithZXing(image);
        ASSERT_EQ(found.size(), 1u) << png;
        EXPECT_EQ(found[0].bytes, content) << oracle::Hex(found[0].bytes);
        EXPECT_EQ(found[0].version, version);
    }
};

TEST_F(DesktopEndToEnd, TheCopyButtonPutsTheSymbolOfTheEditBoxOnTheClipboard)
{
    StartProgram({"--state-dir", StateDir().string()});
    ASSERT_TRUE(WaitUntil([&] { return EditBoxHolds(initialUtf8); }, program_));
    ClickCopy();
    const std::optional<fs::path> png = ClipboardPng();
    ASSERT_TRUE(png) << "the clipboard offered no image/png";
    ExpectSymbol(*png, initialCp932, 296, 3);
}

TEST_F(DesktopEndToEnd, WatchingShowsTheSymbolOfATextCopiedByAnotherProgram)
{
    StartProgram({"--watch", "--state-dir", StateDir().string()});
    CopyToClipboard(copiedUtf8);
    ASSERT_TRUE(WaitUntil([&] { return EditBoxHolds(copiedUtf8); }, program_))
        << "the edit box holds \"" << ReadFile(StateDir() / "edit.txt") << "\"";
    // As it stands on the screen, shrunk into the 200 x 200 box...
    ExpectSymbol(StateDir() / "shown.png", copiedCp932, 200, 2);
    // ...and at full size, copied by the button.
    ClickCopy();
    const std::optional<fs::path> png = ClipboardPng();
    ASSERT_TRUE(png) << "the clipboard offered no image/png";
    ExpectSymbol(*png, copiedCp932, 264, 2);
}

TEST_F(DesktopEndToEnd, TheScreenshotIsAPictureOfTheWholeWindow)
{
    const fs::path shot = dir_ / "window.png";
    program_ = Process({TESSMARU_GUI_PROGRAM, "--screenshot", shot.string()}, display_, -1, -1, -1);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (program_.Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(program_.Running()) << "the program did not end after its screenshot";
    ASSERT_EQ(program_.ExitStatus(), 0);
    const oracle::GrayImage image = oracle::LoadPng(shot.string());
    EXPECT_EQ(image.width, 594);
    EXPECT_EQ(image.height, 371);
    // The symbol in the window's image box, at (16, 152).
    oracle::GrayImage box(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) box.at(x, y) = image.at(16 + x, 152 + y);
    const std::vector<oracle::ZXingSymbol> found = oracle::ReadWithZXing(box);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bytes, initialCp932);
}

// The tool, following the desktop clipboard through its watcher program.
class ToolWatch : public OnXServer {
protected:
    void TearDown() override
    {
        if (input_ >= 0) close(input_);
        if (errors_ >= 0) close(errors_);
        OnXServer::TearDown();
    }

    // Starts `tessmaru --watch` with options; true once it says it follows the
    // clipboard. Its standard input is a pipe that nothing is written to.
    bool StartWatch(const Args& options)
    {
        int in[2], err[2];
        if (!Pipe(in) || !Pipe(err)) return false;
        Args args = {TESSMARU_CLI, "--watch"};
        args.insert(args.end(), options.begin(), options.end());
        program_ = Process(args, display_, in[0], -1, -1, err[1]);
        close(in[0]);
        close(err[1]);
        input_ = in[1];
        errors_ = err[0];
        return SaysSoon("following the desktop clipboard");
    }

    // Reads the tool's standard error until it holds text; false when it ends
    // first or patience runs out.
    bool SaysSoon(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (said_.find(text) == std::string::npos)
            if (!ReadSome(errors_, said_, deadline)) return false;
        return true;
    }

    // The PBM text of text, as the tool writes it for text on its command line.
    std::string Pbm(const std::string& text)
    {
        return RunToEnd({TESSMARU_CLI, "-o", "-", text}, display_).value_or("(the tool failed)");
    }

    // The child processes of the program.
    std::vector<pid_t> ChildrenOfProgram()
    {
        std::vector<pid_t> children;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::istringstream status(ReadFile(entry.path() / "status"));
            for (std::string line; std::getline(status, line);)
                if (line == "PPid:\t" + std::to_string(program_.Pid()))
                    children.push_back(std::stoi(entry.path().filename().string()));
        }
        return children;
    }

    int input_ = -1, errors_ = -1;
    std::string said_;
};

TEST_F(ToolWatch, EveryTextCopiedOnTheDesktopIsWrittenAnewAndTheWatcherEndsWithTheTool)
{
    const fs::path output = dir_ / "follow.pbm";
    ASSERT_TRUE(StartWatch({"-t", "pbmtext", "-o", output.string()})) << said_;
    struct Copy {
        const char* name;
        std::string text;
        const char* message; // what the tool says instead of writing, or nullptr
    };
    const std::vector<Copy> copies = {
        {"a word", "first", nullptr},
        {"two lines, the newline kept", "two\nlines", nullptr},
        {"Japanese, into code page 932", copiedUtf8, nullptr},
        {"more than any symbol holds", std::string(3000, 'x'), "does not fit any version"},
        {"one more, the watch goes on", "after", nullptr},
    };
    std::string last;
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        CopyToClipboard(c.text);
        if (c.message) {
            EXPECT_TRUE(SaysSoon(c.message)) << said_;
            EXPECT_EQ(ReadFile(output), last) << "the file changed";
            continue;
        }
        last = Pbm(c.text);
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(output) == last; }, program_))
            << "the file holds:\n"
            << ReadFile(output) << "\nthe tool said: " << said_;
    }
    const std::vector<pid_t> watcher = ChildrenOfProgram();
    ASSERT_EQ(watcher.size(), 1u) << "the watcher program is not running beside the tool";
    program_.End();
    // With the tool gone, its pipe tells the watcher to end.
    const auto gone = [pid = watcher[0]] {
        const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
        return status.empty() || status.find("State:\tZ") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!gone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(gone()) << "the watcher outlived the tool";
    if (!gone()) kill(watcher[0], SIGKILL);
}

} // namespace
} // namespace tessmaru::testing
