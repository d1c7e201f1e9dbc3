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
//   a new file: made whole without a name and then linked into its folder, one
//     change of the folder (where the file system cannot, through a temporary
//     renamed into place); it has nothing to lose and is not waited for on the disk;
//   a regular file with one link: written to a temporary file in the same folder,
//     put on the disk and renamed over it, so that a crash leaves its old content
//     or the new one; it keeps its mode, owner and group (where the owner or group
//     cannot be kept, or the folder takes no temporary, it is written in place, as
//     the shell's > writes it);
//   a regular file with several hard links: written in place, so that every name
//     sees the new content;
//   a symbolic link: its target (followed to the end; a missing one is created),
//     never the link itself; a link in a sticky folder that everyone may write, made
//     by neither this user nor the folder's owner, is refused (EACCES), as the
//     kernel's protected_symlinks refuses it to the shell, whatever the machine's
//     setting: another user's link must not turn a write onto their chosen file;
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

// Where a write lands, the same for every path that reaches it: the folder and the
// name of a file made or replaced, or the file itself when it is written in place.
struct TFileTarget {
    std::uint64_t device = 0, inode = 0;
    std::string name; // empty for a file written in place
    bool operator==(const TFileTarget&) const = default;
};

// A write of one whole file in steps: Write, then Commit. Until Commit the file
// named stays as it was (a file written in place is emptied by the first Write or
// by Commit, not before); an exception or destruction before Commit removes the
// temporary.
class TFileWriter {
public:
    explicit TFileWriter(const std::string& path);
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    const TFileTarget& Target() const { return target_; }
    // True when Commit puts the file on the disk before it takes the place of an
    // existing one. Many such writers are synced at once by StartSync on each, then
    // Sync on each (the disk's waits then overlap), then Commit on each.
    bool Replaces() const { return sync_; }
    void Write(const void* data, std::size_t size);
    // Starts the writing of the file onto the disk without waiting for it.
    void StartSync();
    // Waits until the file is on the disk (for a replacement; nothing otherwise).
    void Sync();
    void Commit();

private:
    void openTarget();
    void makeNew(const std::string& name);
    bool replace(const std::string& name, const struct stat& existing);
    template <class Make>
    int listedTemporary(Make&& make);
    int createTemporary();
    void dropTemporary() noexcept;
    int linkAs(const std::string& name);
    void openInPlace(const std::string& name, bool follow);
    void useDescriptor(int fd);
    void truncateOnce();
    void abandon() noexcept;

    std::string path_;      // as named, for the messages
    std::string name_;      // the file's name in folder_
    std::string temporary_; // the temporary's name in folder_
    TFileTarget target_;
    int folder_ = -1;       // the folder of the file
    bool sync_ = false;     // the replacement takes the place of an existing file
    bool synced_ = false;   // and is on the disk
    bool unnamed_ = false;  // made without a name (O_TMPFILE): Commit links it
    bool truncate_ = false; // written in place and not yet emptied
    int fd_ = -1;
    bool own_ = true; // false for a descriptor of the process, which stays open
    int slot_ = -1;   // the temporary's entry among those removed on a signal
    bool committed_ = false;
};

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT first remove the temporary files
// of the writes in flight (of every thread; no thread makes another from then on),
// then end the process as they would have.
// A signal the process ignores stays ignored. Idempotent.
void RemoveTemporariesOnSignals();

} // namespace tessmaru
