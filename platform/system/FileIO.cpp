// SPDX-License-Identifier: MIT
#include "FileIO.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "Errors.h"

namespace tessmaru {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err)
{
    throw EFileError(what + " \"" + path + "\": " + std::strerror(err));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// --- The temporaries a signal removes ----------------------------------------------
//
// A fixed table that the handler can walk without locks or allocation: an entry is
// claimed (busy), filled, then published (live); the handler unlinks live entries
// only. The folder's descriptor keeps the name meaningful whatever the current
// directory is.

enum : int { slotFree, slotBusy, slotLive };
static_assert(std::atomic<int>::is_always_lock_free);

struct TemporarySlot {
    std::atomic<int> state{slotFree};
    int folder = -1;
    char name[32] = {};
};

TemporarySlot temporaries[256];

// The entry of the temporary, or -1 when every entry is taken (the temporary is
// then not removed by a signal, but still by every failure the writer sees).
int enlist(int folder, const std::string& name)
{
    if (name.size() >= sizeof temporaries[0].name) return -1;
    for (int i = 0; i < static_cast<int>(std::size(temporaries)); ++i) {
        int expected = slotFree;
        TemporarySlot& slot = temporaries[i];
        if (!slot.state.compare_exchange_strong(expected, slotBusy, std::memory_order_acquire)) continue;
        slot.folder = folder;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.state.store(slotLive, std::memory_order_release);
        return i;
    }
    return -1;
}

void delist(int i)
{
    if (i < 0) return;
    temporaries[i].state.store(slotBusy, std::memory_order_release);
    temporaries[i].folder = -1;
    temporaries[i].state.store(slotFree, std::memory_order_release);
}

extern "C" void removeTemporaries(int signal)
{
    for (TemporarySlot& slot : temporaries)
        if (slot.state.load(std::memory_order_acquire) == slotLive) ::unlinkat(slot.folder, slot.name, 0);
    std::signal(signal, SIG_DFL);
    std::raise(signal); // delivered once the handler returns: the process ends as it would have
}

// ".tessmaru-" and 12 random characters.
std::string temporaryName()
{
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<std::uint64_t>(::getpid()) << 40) ^ counter.fetch_add(0x9e3779b97f4a7c15);
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string name = ".tessmaru-";
    for (int i = 0; i < 12; ++i, bits >>= 6) name += digits[bits & 63];
    return name;
}

// The folder and the name of path; "." for a bare name.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool onProc(const std::string& folder)
{
    struct statfs fs {};
    return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// N when folder/name is /proc/self/fd/N under any name (/dev/fd/N, /proc/<our
// pid>/fd/N); otherwise -1.
int ownDescriptor(const std::string& folder, const std::string& name)
{
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
    struct stat here {
    }, own{};
    if (::stat(folder.c_str(), &here) != 0 || ::stat("/proc/self/fd", &own) != 0) return -1;
    if (here.st_dev != own.st_dev || here.st_ino != own.st_ino) return -1;
    return std::stoi(name);
}

// Where the link at path (in folder) points, as a path from here.
std::string linkTarget(const std::string& path, const std::string& folder)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) fail("Cannot open file", path, errno);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    return target.starts_with('/') ? target : folder + "/" + target;
}

} // namespace

int WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t limit)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail("Cannot open file", path, errno);
    std::vector<std::uint8_t> data;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        data.reserve(std::min(static_cast<std::size_t>(st.st_size), limit));
    std::uint8_t buf[1 << 16];
    while (data.size() < limit) {
        const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, limit - data.size()));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot read file", path, errno);
        }
        data.insert(data.end(), buf, buf + n);
    }
    return data;
}

void WriteToDescriptor(int fd, const void* data, std::size_t size, const std::string& name)
{
    if (const int err = WriteAll(fd, data, size)) throw EFileError("Cannot write " + name + ": " + std::strerror(err));
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    TFileWriter writer(path);
    writer.Write(data, size);
    writer.Commit();
}

// Follows the links of path to what is to be written, and opens it.
TFileWriter::TFileWriter(const std::string& path) : path_(path)
{
    try {
        openTarget();
    } catch (...) {
        abandon();
        throw;
    }
}

void TFileWriter::openTarget()
{
    constexpr int mostLinks = 40; // as the kernel's own limit
    std::string at = path_;
    for (int links = 0;; ++links) {
        if (links > mostLinks) fail("Cannot open file", path_, ELOOP);
        const auto [folder, name] = splitPath(at);
        if (name.empty()) fail("Cannot create file", path_, EISDIR);
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT) fail("Cannot create file", path_, errno);
            replace(folder, name, nullptr);
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            // Links in /proc name open files, not paths: they are opened, never read.
            if (onProc(folder)) {
                if (const int own = ownDescriptor(folder, name); own >= 0) useDescriptor(own);
                else openInPlace(at);
                return;
            }
            at = linkTarget(at, folder);
            continue;
        }
        if (S_ISDIR(st.st_mode)) fail("Cannot create file", path_, EISDIR);
        if (S_ISREG(st.st_mode) && st.st_nlink == 1 && replace(folder, name, &st)) return;
        openInPlace(at);
        return;
    }
}

// A temporary beside the file, which Commit renames over it. False, with nothing
// left behind, when the existing file's owner, group or mode cannot be kept.
bool TFileWriter::replace(const std::string& folder, const std::string& name, const struct stat* existing)
{
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) fail("Cannot create file", path_, errno);
    name_ = name;
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = temporaryName();
        // Listed before it exists, so that no signal finds it unlisted.
        slot_ = enlist(folder_, temporary_);
        // 0666: the kernel applies the umask, as for any new file.
        fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        const int err = errno;
        delist(std::exchange(slot_, -1));
        if (err != EEXIST || attempt == 100) {
            temporary_.clear();
            fail("Cannot create file", path_, err);
        }
    }
    sync_ = existing != nullptr;
    if (!existing) return true;
    struct stat mine {};
    bool kept = ::fstat(fd_, &mine) == 0;
    if (kept && (mine.st_uid != existing->st_uid || mine.st_gid != existing->st_gid))
        kept = ::fchown(fd_, existing->st_uid, existing->st_gid) == 0;
    // After the owner: a change of owner drops the set-user-ID and set-group-ID bits.
    if (kept) kept = ::fchmod(fd_, existing->st_mode & 07777) == 0;
    if (kept) return true;
    abandon();
    return false;
}

void TFileWriter::openInPlace(const std::string& path)
{
    // As the shell's > does: a FIFO waits here for its reader.
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) fail("Cannot open file", path_, errno);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) fail("Cannot write file", path_, errno);
}

void TFileWriter::useDescriptor(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) fail("Cannot open file", path_, errno);
    if ((flags & O_ACCMODE) == O_RDONLY) fail("Cannot open file", path_, EBADF);
    fd_ = fd;
    own_ = false;
}

TFileWriter::~TFileWriter() { abandon(); }

void TFileWriter::Write(const void* data, std::size_t size)
{
    if (const int err = WriteAll(fd_, data, size)) fail("Cannot write file", path_, err);
}

void TFileWriter::Commit()
{
    if (own_ && fd_ >= 0) {
        // A replacement is on the disk before its name is: a crash leaves the old
        // file or the new one, never an empty one. Some files cannot be synced (EINVAL).
        if (sync_ && ::fsync(fd_) != 0 && errno != EINVAL) fail("Cannot write file", path_, errno);
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) fail("Cannot write file", path_, errno);
    }
    if (folder_ >= 0 && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
        fail("Cannot create file", path_, errno);
    committed_ = true;
    abandon();
}

void TFileWriter::abandon() noexcept
{
    if (own_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (folder_ >= 0) {
        if (!committed_ && !temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
        delist(std::exchange(slot_, -1));
        ::close(std::exchange(folder_, -1));
    }
    temporary_.clear();
}

void RemoveTemporariesOnSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction was {};
            if (::sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
            struct sigaction now {};
            now.sa_handler = removeTemporaries;
            sigemptyset(&now.sa_mask);
            for (const int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&now.sa_mask, other);
            now.sa_flags = SA_RESTART;
            ::sigaction(signal, &now, nullptr);
        }
    });
}

} // namespace tessmaru
