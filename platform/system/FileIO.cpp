#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { int f = fd_; fd_ = -1; return f; }

private:
    int fd_;
};

} // namespace

bool FileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail("Cannot open file", path, errno);
    std::vector<std::uint8_t> data;
    struct stat st{};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) data.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot read file", path, errno);
        }
        data.insert(data.end(), buf, buf + n);
    }
    return data;
}

void WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    const std::string slash = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
    std::string tmpl = slash + ".tessmaru-XXXXXX";
    Fd fd(::mkstemp(tmpl.data()));
    if (fd.get() < 0) fail("Cannot create file", path, errno);
    auto abandon = [&](const char* what, int err) {
        ::unlink(tmpl.c_str());
        fail(what, path, err);
    };
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t left = size; left > 0;) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon("Cannot write file", errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Keep the permissions an existing file had; new files get the usual 0666 & ~umask.
    struct stat st{};
    mode_t mode = 0666;
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd.get(), mode);
    if (::close(fd.release()) != 0) abandon("Cannot write file", errno);
    if (::rename(tmpl.c_str(), path.c_str()) != 0) abandon("Cannot create file", errno);
}

} // namespace tessmaru
