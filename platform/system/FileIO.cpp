// SPDX-License-Identifier: MIT
#include "FileIO.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sched.h>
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
#include <string>
#include <utility>
#include <vector>

#include "Errors.h"

namespace tessmaru {
namespace {

// Set once a handled signal has begun to end the process.
std::atomic<bool> dying{false};

[[noreturn]] void fail(const std::string& what, const std::string& path, int err)
{
    // The handler may have removed this write's temporary: the process is ending,
    // and no failure of it is to be reported or acted on meanwhile.
    while (dying.load()) ::pause();
    throw EFileError(what + " \"" + path + "\": " + std::strerror(err));
}

// A descriptor that closes itself, and that can be handed on.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// --- The temporaries a signal removes ----------------------------------------------
//
// A fixed table that the handler can walk without locks or allocation: an entry is
// claimed (busy), filled, then published (live); the handler unlinks live entries
// only. The folder's descriptor keeps the name meaningful whatever the current
// directory is.
//
// A temporary is listed and created inside a window that the handled signals
// cannot interrupt on that thread; the handler first closes the window to every
// thread (dying), waits for the threads inside it, and only then unlinks: no
// thread can make a temporary after the handler has looked.

enum : int { slotFree, slotBusy, slotLive };
static_assert(std::atomic<int>::is_always_lock_free);

struct TemporarySlot {
    std::atomic<int> state{slotFree};
    int folder = -1;
    char name[32] = {};
};

// A batch keeps a group of replacements waiting for one sync, besides its jobs.
TemporarySlot temporaries[1024];

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::atomic<int> creating{0};

sigset_t handledSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : handledSignals) sigaddset(&set, signal);
    return set;
}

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

// Only the state changes: a handler that saw the entry live may still be reading its
// folder and name (no one enlists once a handler has begun, so they stay as they
// were), and unlinking a name that has just been renamed or removed does nothing.
void delist(int i)
{
    if (i < 0) return;
    temporaries[i].state.store(slotFree, std::memory_order_release);
}

// Runs make (which lists and creates a temporary) where no handled signal can come
// between the two on this thread, and not at all once a handler has begun.
template <class F>
auto listedCreation(F&& make)
{
    const sigset_t held = handledSet();
    sigset_t was;
    pthread_sigmask(SIG_BLOCK, &held, &was);
    creating.fetch_add(1);
    if (dying.load()) {
        // The handler on another thread ends the process; nothing more is made here.
        creating.fetch_sub(1);
        for (;;) ::pause();
    }
    auto result = make();
    creating.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    return result;
}

extern "C" void removeTemporaries(int signal)
{
    // The thread the signal interrupted finds errno as it left it.
    const int savedErrno = errno;
    dying.store(true);
    while (creating.load() != 0) sched_yield();
    for (TemporarySlot& slot : temporaries)
        if (slot.state.load(std::memory_order_acquire) == slotLive) ::unlinkat(slot.folder, slot.name, 0);
    std::signal(signal, SIG_DFL);
    std::raise(signal); // delivered once the handler returns: the process ends as it would have
    errno = savedErrno;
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

// --- The walk from a path to the file it names ---------------------------------------

bool onProc(int folder)
{
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// N when name in folder is /proc/self/fd/N under any name (/dev/fd/N, /proc/<our
// pid>/fd/N); otherwise -1.
int ownDescriptor(int folder, const std::string& name)
{
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
    struct stat here {
    }, own{};
    if (::fstat(folder, &here) != 0 || ::stat("/proc/self/fd", &own) != 0) return -1;
    if (here.st_dev != own.st_dev || here.st_ino != own.st_ino) return -1;
    return std::stoi(name);
}

// protected_symlinks' rule: in a sticky folder that everyone may write, only a
// link of this user or of the folder's owner is followed.
bool mayFollow(int folder, const struct stat& link)
{
    struct stat dir {};
    if (::fstat(folder, &dir) != 0) return false;
    if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Where the link opened as link points.
std::string linkText(int link, const std::string& path)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(link, "", target.data(), target.size());
        if (n < 0) fail("Cannot open file", path, errno);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The components of path, the last one at the front; "." and empty ones dropped.
void pushComponents(std::vector<std::string>& rest, const std::string& path)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        at = slash + 1;
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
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

// True for a path that can only name a folder ("a/", "a/.", "a/..").
bool namesFolder(const std::string& path)
{
    return path.ends_with('/') || path == "." || path == ".." || path.ends_with("/.") || path.ends_with("/..");
}

// The path is walked one name at a time, each opened as a path only and without
// following it: every symbolic link on the way, not only the last, is seen and
// judged here, and nothing can be swapped between the look and the open.
void TFileWriter::openTarget()
{
    constexpr int mostLinks = 40; // as the kernel's own limit
    if (path_.empty() || namesFolder(path_)) fail("Cannot create file", path_, EISDIR);
    std::vector<std::string> rest;
    pushComponents(rest, path_);
    Fd folder(::open(path_.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) fail("Cannot create file", path_, errno);
    for (int links = 0; !rest.empty();) {
        const std::string name = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        Fd at(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (at.get() < 0) {
            const int err = errno;
            if (!last || err != ENOENT) fail("Cannot create file", path_, err);
            folder_ = folder.release();
            return makeNew(name);
        }
        struct stat st {};
        if (::fstat(at.get(), &st) != 0) fail("Cannot open file", path_, errno);
        if (S_ISLNK(st.st_mode)) {
            if (++links > mostLinks) fail("Cannot open file", path_, ELOOP);
            // Links in /proc name open files and folders, not paths: they are opened, never read.
            if (onProc(folder.get())) {
                if (last) {
                    if (const int own = ownDescriptor(folder.get(), name); own >= 0) return useDescriptor(own);
                    folder_ = folder.release();
                    return openInPlace(name, true);
                }
                folder.reset(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.get() < 0) fail("Cannot open file", path_, errno);
                continue;
            }
            if (!mayFollow(folder.get(), st))
                throw EFileError("Cannot open file \"" + path_ + "\": " + std::strerror(EACCES) +
                                 " (a symbolic link that another user made in a sticky folder open to all is not "
                                 "followed)");
            const std::string target = linkText(at.get(), path_);
            if (target.empty()) fail("Cannot open file", path_, ENOENT);
            if (last && namesFolder(target)) fail("Cannot create file", path_, EISDIR);
            if (target.starts_with('/')) {
                folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.get() < 0) fail("Cannot open file", path_, errno);
            }
            pushComponents(rest, target);
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode)) fail("Cannot create file", path_, ENOTDIR);
            folder.reset(at.release());
            continue;
        }
        if (S_ISDIR(st.st_mode)) fail("Cannot create file", path_, EISDIR);
        folder_ = folder.release();
        if (S_ISREG(st.st_mode) && st.st_nlink == 1 && replace(name, st)) return;
        return openInPlace(name, false);
    }
    fail("Cannot create file", path_, EISDIR); // the walk ended on a folder ("/" through a link)
}

void TFileWriter::makeNew(const std::string& name)
{
    name_ = name;
    struct stat dir {};
    if (::fstat(folder_, &dir) == 0) target_ = {dir.st_dev, dir.st_ino, name};
    // Without a name until it is whole: Commit links it in, one change of the folder.
    // 0666: the kernel applies the umask, as for any new file.
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        unnamed_ = true;
        return;
    }
    int err = errno;
    // A file system without unnamed files: a temporary renamed into place.
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) err = createTemporary();
    if (err != 0) fail("Cannot create file", path_, err);
}

// A temporary beside the file, which Commit renames over it. False, with nothing
// left behind, when the existing file's owner, group or mode cannot be kept or the
// folder takes no new file: the file is then written in place.
bool TFileWriter::replace(const std::string& name, const struct stat& existing)
{
    name_ = name;
    struct stat dir {};
    if (::fstat(folder_, &dir) == 0) target_ = {dir.st_dev, dir.st_ino, name};
    if (const int err = createTemporary()) {
        target_ = {};
        if (err == EACCES || err == EPERM) return false;
        fail("Cannot create file", path_, err);
    }
    sync_ = true;
    struct stat mine {};
    bool kept = ::fstat(fd_, &mine) == 0;
    if (kept && (mine.st_uid != existing.st_uid || mine.st_gid != existing.st_gid))
        kept = ::fchown(fd_, existing.st_uid, existing.st_gid) == 0;
    // After the owner: a change of owner drops the set-user-ID and set-group-ID bits.
    if (kept) kept = ::fchmod(fd_, existing.st_mode & 07777) == 0;
    if (kept) return true;
    ::close(std::exchange(fd_, -1));
    dropTemporary();
    sync_ = false;
    target_ = {};
    return false;
}

// Lists and runs make, which makes the temporary temporary_ in folder_ and returns
// 0 or the errno of its failure; a new name for each EEXIST. 0 or the last errno.
template <class Make>
int TFileWriter::listedTemporary(Make&& make)
{
    for (int attempt = 0;; ++attempt) {
        temporary_ = temporaryName();
        const int err = listedCreation([&] {
            slot_ = enlist(folder_, temporary_);
            const int e = make();
            if (e != 0) delist(std::exchange(slot_, -1));
            return e;
        });
        if (err == 0) return 0;
        temporary_.clear();
        if (err != EEXIST || attempt == 100) return err;
    }
}

// A named temporary in folder_ opened as fd_: 0, or the errno of the failure.
int TFileWriter::createTemporary()
{
    return listedTemporary([&] {
        // 0666: the kernel applies the umask, as for any new file.
        fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        return fd_ < 0 ? errno : 0;
    });
}

void TFileWriter::dropTemporary() noexcept
{
    if (folder_ >= 0 && !committed_ && !temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    delist(std::exchange(slot_, -1));
    temporary_.clear();
}

void TFileWriter::openInPlace(const std::string& name, bool follow)
{
    // As the shell's > does: a FIFO waits here for its reader. The file is emptied
    // when the new content comes, not before.
    fd_ = ::openat(folder_, name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd_ < 0) fail("Cannot open file", path_, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail("Cannot open file", path_, errno);
    target_ = {st.st_dev, st.st_ino, {}};
    truncate_ = S_ISREG(st.st_mode);
}

void TFileWriter::useDescriptor(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) fail("Cannot open file", path_, errno);
    if ((flags & O_ACCMODE) == O_RDONLY) fail("Cannot open file", path_, EBADF);
    fd_ = fd;
    own_ = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0) target_ = {st.st_dev, st.st_ino, {}};
}

TFileWriter::~TFileWriter() { abandon(); }

void TFileWriter::truncateOnce()
{
    if (truncate_ && ::ftruncate(fd_, 0) != 0) fail("Cannot write file", path_, errno);
    truncate_ = false;
}

void TFileWriter::Write(const void* data, std::size_t size)
{
    truncateOnce();
    if (const int err = WriteAll(fd_, data, size)) fail("Cannot write file", path_, err);
}

void TFileWriter::StartSync()
{
    if (sync_ && !synced_ && fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void TFileWriter::Sync()
{
    // A replacement is on the disk before its name is: a crash leaves the old file
    // or the new one, never an empty one. Some files cannot be synced (EINVAL).
    if (sync_ && !synced_ && fd_ >= 0 && ::fdatasync(fd_) != 0 && errno != EINVAL) fail("Cannot write file", path_, errno);
    synced_ = true;
}

// Links the unnamed file in as name of folder_: 0, or the errno of the failure.
int TFileWriter::linkAs(const std::string& name)
{
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    if (::linkat(AT_FDCWD, self, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc, the privileged form.
    if (errno == ENOENT && ::linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

void TFileWriter::Commit()
{
    truncateOnce();
    if (unnamed_) {
        if (int err = linkAs(name_)) {
            // The name was made since it was looked at: the file takes its place as a
            // replacement does, on the disk first, then under a temporary name renamed over it.
            if (err == EEXIST) {
                sync_ = true;
                Sync();
                err = listedTemporary([&] { return linkAs(temporary_); });
            }
            if (err != 0) fail("Cannot create file", path_, err);
        }
        unnamed_ = false;
    }
    if (own_ && fd_ >= 0) {
        Sync();
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) fail("Cannot write file", path_, errno);
    }
    if (folder_ >= 0 && !temporary_.empty() && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
        fail("Cannot create file", path_, errno);
    committed_ = true;
    abandon();
}

void TFileWriter::abandon() noexcept
{
    if (own_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    dropTemporary();
    if (folder_ >= 0) ::close(std::exchange(folder_, -1));
}

void RemoveTemporariesOnSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : handledSignals) {
            struct sigaction was {};
            if (::sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
            struct sigaction now {};
            now.sa_handler = removeTemporaries;
            now.sa_mask = handledSet();
            now.sa_flags = SA_RESTART;
            ::sigaction(signal, &now, nullptr);
        }
    });
}

} // namespace tessmaru
