// SPDX-License-Identifier: MIT
#include "WatchSources.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <utility>

#include "Errors.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the watcher
// inherits the environment, display variables included.
extern char** environ;

namespace tessmaru::cli {
namespace {

constexpr const char* watcherName = "tessmaru-clipboard-watch";
// The watcher's first output line must equal this text exactly, or DesktopCopies gives up on it.
constexpr const char* watcherGreeting = "tessmaru-clipboard-watch 1";

// One line of in into text, of which only the first most bytes are kept; length
// is the whole line's. False at the end of in, with nothing read.
bool readLine(std::istream& in, std::size_t most, std::string& text, std::uint64_t& length)
{
    text.clear();
    length = 0;
    // Reading the buffer directly leaves the stream's state flags alone, so the end shows only in
    // the return value. An empty line returns true with length 0, and a last line without '\n'
    // still counts as a line.
    std::streambuf* buffer = in.rdbuf();
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) return false;
    // Counting goes on after storing stops: with most at 20, a line of 25 bytes gives 20 bytes of
    // text and a length of 25. The '\n' is consumed but not counted.
    for (; c != std::char_traits<char>::eof() && c != '\n'; c = buffer->sbumpc(), ++length)
        if (length < most) text.push_back(static_cast<char>(c));
    return true;
}

void refuse(std::ostream& err, const std::string& what, std::uint64_t length, std::size_t most)
{
    err << "tessmaru: " << what << " (" << length << " bytes) is longer than the largest series holds (" << most
        << " bytes); skipped\n";
}

// Reads a descriptor, for the watcher's frames.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    // Runs when the buffered bytes are used up and blocks until the pipe has data. A read cut
    // short by a signal is repeated; end of pipe and read errors both count as the end.
    int_type underflow() override
    {
        ssize_t n;
        do n = ::read(fd_, buffer_, sizeof buffer_);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + n);
        // The conversion keeps a byte of 0xFF distinct from eof.
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    // Borrowed: Watcher closes it.
    int fd_;
    char buffer_[65536];
};

// The running watcher: its pipes, and the end of it when the watch ends.
struct Watcher {
    // A value of -1 means there is no child to signal or reap, so it must be restored once the
    // child has been waited for.
    pid_t pid = -1;
    int input = -1;  // its standard input, held open while we watch
    int output = -1; // its standard output, the frames
    // The order of these three members matters. copies refers to frames, and frames points into
    // buffer; members are destroyed in reverse order, so each user goes before what it uses.
    std::unique_ptr<DescriptorBuffer> buffer;
    std::unique_ptr<std::istream> frames;
    TCopies copies;

    // Waiting after the signal reaps the child, which would otherwise remain a zombie while this
    // process runs.
    ~Watcher()
    {
        if (input >= 0) ::close(input); // its cue to end
        if (output >= 0) ::close(output);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The program's own folder is tried before PATH, so a watcher installed beside the tool wins. An
// empty result means none was found.
std::string findWatcher()
{
    namespace fs = std::filesystem;
    // With an error code, an unreadable link does not throw and the search moves on to PATH.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error && ::access((self.parent_path() / watcherName).c_str(), X_OK) == 0)
        return (self.parent_path() / watcherName).string();
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + watcherName).c_str(), X_OK) == 0) return folder + "/" + watcherName;
    return {};
}

[[noreturn]] void cannotFollow(const std::string& why) { throw EFileError("cannot follow the desktop clipboard: " + why); }

// The parent's pipe ends are stored in w as soon as they exist, so its destructor closes them if a
// later step throws. The child's ends are closed here after the spawn: while the parent held the
// output's write end, reading would never reach the end after the watcher exits.
void start(Watcher& w, const std::string& program)
{
    int in[2], out[2];
    // Close-on-exec keeps the original descriptors out of the watcher, while the copies made by
    // dup2 stay open. If the watcher inherited the write end of its own input, closing ours would
    // not signal the end to it.
    if (::pipe2(in, O_CLOEXEC) != 0) cannotFollow(std::strerror(errno));
    w.input = in[1];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        cannotFollow(std::strerror(errno));
    }
    w.output = out[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The tool ignores these to report failed writes; the watcher wants them back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t restored;
    sigemptyset(&restored);
    sigaddset(&restored, SIGPIPE);
    sigaddset(&restored, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &restored);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = ::posix_spawn(&w.pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        // The pid is unspecified after a failed spawn, and the destructor must not signal it.
        w.pid = -1;
        cannotFollow(program + ": " + std::strerror(spawned));
    }
}

} // namespace

// Without a display the choice is lines even if --watch-stdin was not given; unavailable needs a
// display and a build without the desktop watcher.
WatchSource ChooseWatchSource(bool watchStdin, bool display, bool desktopBuilt)
{
    if (watchStdin || !display) return WatchSource::lines;
    return desktopBuilt ? WatchSource::desktop : WatchSource::unavailable;
}

bool HaveDisplay()
{
    // A variable that is set but empty counts as no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

bool DesktopWatcherBuilt()
{
#ifdef TESSMARU_DESKTOP_WATCH
    return true;
#else
    return false;
#endif
}

// The lines as a batch takes them (ReadBatchLine, which holds a line whole): a
// trailing '\r' is not the line's, and an empty line makes nothing.
TCopies LinesOf(std::istream& in, std::size_t most, std::ostream& err)
{
    // The line number lives in the closure and carries over between calls. in and err are held by
    // reference and must outlive the result.
    return [&in, most, &err, number = std::uint64_t{0}]() mutable -> std::optional<std::string> {
        std::string text;
        // One byte more than a line may hold, for a '\r' after the longest one.
        for (std::uint64_t length = 0; readLine(in, most + 1, text, length);) {
            // Empty and refused lines are counted too, so the number in a message matches the
            // input.
            ++number;
            // The length test makes sure that the kept text is the whole line. With most at 10,
            // ten characters and '\r' shrink from 11 to 10 and pass; in a line of 12 bytes, a '\r'
            // kept as the eleventh is not the ending and stays.
            if (length == text.size() && text.ends_with('\r')) text.pop_back(), --length;
            if (length == 0) continue;
            if (length <= most) return text;
            refuse(err, "line " + std::to_string(number) + " of standard input", length, most);
        }
        return std::nullopt;
    };
}

// A frame is a line with a decimal byte count, then exactly that many bytes, so a text may contain
// newlines and NULs. A count of 0 yields an empty string, which does not end the watch.
TCopies FramesOf(std::istream& in, std::size_t most, std::ostream& err)
{
    return [&in, most, &err]() -> std::optional<std::string> {
        std::string header;
        for (std::uint64_t headerLength = 0; readLine(in, 20, header, headerLength);) {
            // Any number of up to 19 digits fits in 64 bits, so stoull cannot throw. After a bad
            // header the start of the next frame is unknown, so the watch ends instead of
            // skipping.
            if (header.empty() || headerLength > 19 || header.find_first_not_of("0123456789") != std::string::npos) {
                err << "tessmaru: the clipboard watcher sent an unreadable frame; the watch ends\n";
                return std::nullopt;
            }
            const std::uint64_t length = std::stoull(header);
            if (length > most) {
                refuse(err, "a copied text", length, most);
                // The refused text has to be passed over, or its content would be read as the next
                // header.
                in.ignore(static_cast<std::streamsize>(length));
                continue;
            }
            std::string text(static_cast<std::size_t>(length), '\0');
            in.read(text.data(), static_cast<std::streamsize>(length));
            // The stream ended inside the text; the partial copy is dropped.
            if (static_cast<std::uint64_t>(in.gcount()) != length) break;
            return text;
        }
        return std::nullopt;
    };
}

TCopies DesktopCopies(std::size_t most, std::ostream& err)
{
    const std::string program = findWatcher();
    if (program.empty()) cannotFollow(std::string(watcherName) + " is neither beside this program nor on PATH");
    // Shared ownership lets the returned function be copied, as std::function requires, although
    // Watcher itself cannot be.
    auto w = std::make_shared<Watcher>();
    start(*w, program);
    w->buffer = std::make_unique<DescriptorBuffer>(w->output);
    w->frames = std::make_unique<std::istream>(w->buffer.get());
    std::string greeting;
    std::uint64_t length = 0;
    // Blocks until the watcher has written a line or closed its output.
    const bool spoke = readLine(*w->frames, 64, greeting, length);
    if (!spoke || greeting != watcherGreeting) {
        // A program that gave the wrong greeting may still be running, and the wait below could
        // then last forever. One that said nothing is left alone so that its own exit status can
        // be reported.
        if (spoke) ::kill(w->pid, SIGTERM);
        int status = 0;
        ::waitpid(std::exchange(w->pid, -1), &status, 0);
        cannotFollow(program +
                     (WIFEXITED(status) ? " ended with status " + std::to_string(WEXITSTATUS(status))
                                        : std::string(" ended by a signal")) +
                     " (its message is above)");
    }
    w->copies = FramesOf(*w->frames, most, err);
    // The watcher lives as long as the result.
    return [w, &err]() {
        std::optional<std::string> text = w->copies();
        if (!text) err << "tessmaru: the clipboard watcher ended; so does the watch\n";
        return text;
    };
}

} // namespace tessmaru::cli
