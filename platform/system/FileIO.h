// SPDX-License-Identifier: MIT
// Whole-file reads and writes, with errors that name the file and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace tessmaru {

// True for an existing file (symbolic links followed).
bool FileExists(const std::string& path);
// The whole file, or its first limit bytes (reading stops there, so that an endless
// or huge source costs no more than the limit); EFileError when it cannot be
// opened or read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t limit = SIZE_MAX);

// Writes a whole file the way the one who named it means, and never leaves a
// half-written file where a whole one stood:
//   a new file, or a regular file with one link: written to a temporary file in
//     the same folder and renamed over it; an existing file's temporary is first
//     flushed to the disk, so that a crash leaves its old content or the new one
//     (a new file has nothing to lose and is written as other tools write theirs:
//     a batch of thousands would otherwise wait for the disk on each), and it
//     keeps its mode, owner and group (where the owner or group cannot be kept, it
//     is written in place instead);
//   a regular file with several hard links: written in place, so that every name
//     sees the new content;
//   a symbolic link: its target (followed to the end; a missing one is created),
//     never the link itself;
//   one of this process's descriptors named through /proc (/dev/stdout,
//     /dev/fd/N, /proc/self/fd/N): written to that descriptor as it stands;
//   anything else that is not a regular file (a device, a FIFO, another process's
//     descriptor): opened and written in place.
// EFileError, naming path and the reason, when the file cannot be opened or a
// write fails (a full disk or device, a pipe without reader). The umask is never
// changed: several threads may write files at once.
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);

// Writes every byte to fd, going on after short writes and EINTR: 0, or the errno
// of the write that failed (EIO for a write that took nothing).
int WriteAll(int fd, const void* data, std::size_t size);
// The same, with EFileError
// naming name on failure.
void WriteToDescriptor(int fd, const void* data, std::size_t size, const std::string& name);

// A write of one whole file in steps: Write, then Commit. Until Commit the file
// named stays as it was when it is replaced through a temporary; an exception or
// destruction before Commit removes the temporary.
class TFileWriter {
public:
    explicit TFileWriter(const std::string& path);
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    void Write(const void* data, std::size_t size);
    void Commit();

private:
    void openTarget();
    bool replace(const std::string& folder, const std::string& name, const struct stat* existing);
    void openInPlace(const std::string& path);
    void useDescriptor(int fd);
    void abandon() noexcept;

    std::string path_;      // as named, for the messages
    std::string name_;      // the file's name in folder_
    std::string temporary_; // the temporary's name in folder_
    int folder_ = -1;       // the folder of a replacement
    bool sync_ = false;     // the replacement takes the place of an existing file
    int fd_ = -1;
    bool own_ = true; // false for a descriptor of the process, which stays open
    int slot_ = -1;   // the temporary's entry among those removed on a signal
    bool committed_ = false;
};

// From now on SIGINT, SIGTERM and SIGHUP first remove the temporary files of the
// writes in flight (of every thread), then end the process as they would have.
// A signal the process ignores stays ignored. Idempotent.
void RemoveTemporariesOnSignals();

} // namespace tessmaru
