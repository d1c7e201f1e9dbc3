// SPDX-License-Identifier: MIT
// Writing whole files onto what a path names: new and existing files, hard and
// symbolic links, FIFOs, this process's descriptors, devices, and writes that fail
// or are cut short by a signal. Every target is made in the test's own folder;
// the only device is reached through a link made there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"
#include "FileIO.h"

using namespace tessmaru;
namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Every name in the folder (and its subfolders), sorted; temporaries included.
std::set<std::string> namesIn(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string().substr(dir.size()));
    return names;
}

struct stat lstatOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

class FileWriting : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = ::testing::TempDir() + "tessmaru-fileio-XXXXXX";
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t + "/";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The exit status of body run in a child process; -signal when a signal ended it.
    static int inChild(const std::function<int()>& body)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            int code = 99; // an exception: the child must never go on with the tests
            try {
                code = body();
            } catch (...) {
            }
            _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    std::string dir_;
};

// Each target is made in the folder, written through the path named, and checked.
struct Target {
    const char* name;
    std::function<std::string(const std::string& dir)> make; // the path to write
    std::function<void(const std::string& dir)> check;
};

TEST_F(FileWriting, EachKindOfTargetGetsTheWholeContentTheWayItsNameMeans)
{
    const std::string content = "P1\n# new content\n1 1\n1\n";
    const bool root = geteuid() == 0;
    const std::vector<Target> targets = {
        {"a new file, with the mode the umask leaves",
         [](const std::string& d) {
             close(open((d + "reference").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
             return d + "new.pbm";
         },
         [](const std::string& d) { EXPECT_EQ(lstatOf(d + "new.pbm").st_mode, lstatOf(d + "reference").st_mode); }},
        {"a file with one link: replaced, its mode, owner and group kept",
         [root](const std::string& d) {
             spit(d + "old.pbm", "old content, longer than the new one so that a left-over tail would show");
             chmod((d + "old.pbm").c_str(), 0640);
             if (root) {
                 EXPECT_EQ(chown((d + "old.pbm").c_str(), 1234, 5678), 0);
             }
             spit(d + "inode", std::to_string(lstatOf(d + "old.pbm").st_ino));
             return d + "old.pbm";
         },
         [root](const std::string& d) {
             const struct stat st = lstatOf(d + "old.pbm");
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             if (root) {
                 EXPECT_EQ(st.st_uid, 1234u);
                 EXPECT_EQ(st.st_gid, 5678u);
             }
             EXPECT_NE(std::to_string(st.st_ino), slurp(d + "inode")) << "written in place, not replaced";
         }},
        {"a file with two hard links: written in place, both names see it",
         [](const std::string& d) {
             spit(d + "first.pbm", "old content, longer than the new one so that a left-over tail would show");
             EXPECT_EQ(link((d + "first.pbm").c_str(), (d + "second.pbm").c_str()), 0);
             return d + "first.pbm";
         },
         [content](const std::string& d) {
             EXPECT_EQ(slurp(d + "second.pbm"), content);
             EXPECT_EQ(lstatOf(d + "first.pbm").st_ino, lstatOf(d + "second.pbm").st_ino);
         }},
        {"a chain of symbolic links: the last target written, the links kept",
         [](const std::string& d) {
             fs::create_directory(d + "sub");
             spit(d + "sub/real.pbm", "old");
             fs::create_symlink("real.pbm", d + "sub/inner");
             fs::create_symlink("sub/inner", d + "outer");
             return d + "outer";
         },
         [content](const std::string& d) {
             EXPECT_EQ(fs::read_symlink(d + "outer"), "sub/inner");
             EXPECT_EQ(fs::read_symlink(d + "sub/inner"), "real.pbm");
             EXPECT_EQ(slurp(d + "sub/real.pbm"), content);
         }},
        {"a symbolic link to a missing file: the file created, the link kept",
         [](const std::string& d) {
             fs::create_symlink(d + "made.pbm", d + "dangling");
             return d + "dangling";
         },
         [content](const std::string& d) {
             EXPECT_TRUE(S_ISLNK(lstatOf(d + "dangling").st_mode));
             EXPECT_EQ(slurp(d + "made.pbm"), content);
         }},
        {"a FIFO: written into, still a FIFO",
         [](const std::string& d) {
             EXPECT_EQ(mkfifo((d + "fifo").c_str(), 0600), 0);
             // The reader is there before the writer, as the shell's reader would be.
             const int reader = open((d + "fifo").c_str(), O_RDONLY | O_NONBLOCK);
             spit(d + "reader", std::to_string(reader));
             return d + "fifo";
         },
         [content](const std::string& d) {
             EXPECT_TRUE(S_ISFIFO(lstatOf(d + "fifo").st_mode));
             const int reader = std::stoi(slurp(d + "reader"));
             char buffer[256] = {};
             EXPECT_EQ(read(reader, buffer, sizeof buffer), static_cast<ssize_t>(content.size()));
             EXPECT_EQ(std::string(buffer), content);
             close(reader);
         }},
        {"a link to one of our descriptors through /proc: written to the descriptor, which stays open",
         [](const std::string& d) {
             int fd[2];
             EXPECT_EQ(pipe2(fd, O_CLOEXEC | O_NONBLOCK), 0);
             spit(d + "pipe", std::to_string(fd[0]) + " " + std::to_string(fd[1]));
             fs::create_symlink("/proc/self/fd/" + std::to_string(fd[1]), d + "descriptor");
             return d + "descriptor";
         },
         [content](const std::string& d) {
             int reader = -1, writer = -1;
             std::istringstream(slurp(d + "pipe")) >> reader >> writer;
             EXPECT_EQ(write(writer, "!", 1), 1) << "the descriptor was closed";
             char buffer[256] = {};
             EXPECT_EQ(read(reader, buffer, sizeof buffer), static_cast<ssize_t>(content.size() + 1));
             EXPECT_EQ(std::string(buffer), content + "!");
             close(reader);
             close(writer);
         }},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        const std::string path = t.make(dir_);
        const std::set<std::string> before = namesIn(dir_);
        const mode_t mask = umask(027);
        umask(mask);
        ASSERT_NO_THROW(WriteWholeFile(path, content.data(), content.size()));
        EXPECT_EQ(umask(mask), mask) << "the umask was changed";
        if (!S_ISFIFO(lstatOf(path).st_mode) && path.find("descriptor") == std::string::npos) {
            EXPECT_EQ(slurp(path), content);
        }
        t.check(dir_);
        std::set<std::string> after = namesIn(dir_);
        for (const char* made : {"new.pbm", "made.pbm"}) after.erase(made);
        EXPECT_EQ(after, before) << "a file left behind or lost";
    }
}

TEST_F(FileWriting, AFailedWriteNamesTheReasonAndLeavesNothingBehind)
{
    struct Failure {
        const char* name;
        std::function<std::string(const std::string& dir)> make;
        const char* reason;
    };
    const std::vector<Failure> failures = {
        {"a full device through a link",
         [](const std::string& d) {
             // A node of the kernel's always-full device, made in the folder.
             EXPECT_EQ(mknod((d + "full-device").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
             fs::create_symlink("full-device", d + "full");
             return d + "full";
         },
         "No space left on device"},
        {"a pipe without reader",
         [](const std::string& d) {
             int fd[2];
             EXPECT_EQ(pipe2(fd, O_CLOEXEC), 0);
             close(fd[0]);
             fs::create_symlink("/proc/self/fd/" + std::to_string(fd[1]), d + "pipe");
             return d + "pipe";
         },
         "Broken pipe"},
        {"a folder",
         [](const std::string& d) {
             fs::create_directory(d + "folder");
             return d + "folder";
         },
         "Is a directory"},
        {"a missing folder", [](const std::string& d) { return d + "missing/x.pbm"; }, "No such file or directory"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // The full device and the pipe fail on the write, in a child that ignores
        // SIGPIPE as the tool does.
        const int code = inChild([&] {
            signal(SIGPIPE, SIG_IGN);
            const std::string path = f.make(dir_);
            const std::set<std::string> before = namesIn(dir_);
            try {
                WriteWholeFile(path, "data", 4);
            } catch (const EFileError& e) {
                const std::string message = e.what();
                if (message.find(path) == std::string::npos || message.find(f.reason) == std::string::npos) return 2;
                return namesIn(dir_) == before ? 0 : 3;
            }
            return 1;
        });
        EXPECT_EQ(code, 0) << "1: no error, 2: the message lacks the path or the reason, 3: a file left behind";
        // The device was written through, never replaced.
        struct stat device {};
        if (lstat((dir_ + "full-device").c_str(), &device) == 0) {
            EXPECT_TRUE(S_ISCHR(device.st_mode));
        }
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
}

// A file size limit cuts the write of the temporary short: the old file stays
// whole and the temporary goes.
TEST_F(FileWriting, AWriteCutShortLeavesTheOldFileWhole)
{
    spit(dir_ + "kept.png", "old content");
    const int code = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string data(1000, 'x');
        try {
            WriteWholeFile(dir_ + "kept.png", data.data(), data.size());
        } catch (const EFileError& e) {
            return std::string(e.what()).find("File too large") == std::string::npos ? 2 : 0;
        }
        return 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(slurp(dir_ + "kept.png"), "old content");
    EXPECT_EQ(namesIn(dir_), std::set<std::string>{"kept.png"});
}

// A signal while writes are in flight ends the process and removes every
// temporary; the files keep their old content.
TEST_F(FileWriting, ASignalRemovesTheTemporariesOfEveryWriteInFlight)
{
    fs::create_directory(dir_ + "sub");
    const std::vector<std::string> files = {"a.png", "b.svg", "sub/c.pbm"};
    for (const std::string& f : files) spit(dir_ + f, "old " + f);
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const int code = inChild([&] {
            RemoveTemporariesOnSignals();
            std::vector<std::unique_ptr<TFileWriter>> writers;
            for (const std::string& f : files) {
                writers.push_back(std::make_unique<TFileWriter>(dir_ + f));
                writers.back()->Write("partial", 7);
            }
            if (namesIn(dir_).size() != 4 + files.size()) return 2; // the temporaries are there
            raise(sig);
            return 1;
        });
        EXPECT_EQ(code, -sig);
        EXPECT_EQ(namesIn(dir_), (std::set<std::string>{"a.png", "b.svg", "sub", "sub/c.pbm"}));
        for (const std::string& f : files) EXPECT_EQ(slurp(dir_ + f), "old " + f);
    }
}

// The user a test becomes in a child to act as someone else; root only.
constexpr uid_t otherUser = 65534;

// body run in a child as otherUser: its exit status.
int asOtherUser(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 98;
        if (setgid(otherUser) == 0 && setuid(otherUser) == 0) {
            try {
                code = body();
            } catch (...) {
                code = 99;
            }
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another user's symbolic link in a sticky folder open to all does not turn a
// write onto the file it points at (the kernel's protected_symlinks rule, kept here
// whatever the machine's setting); links that the rule lets through still work.
TEST_F(FileWriting, AnotherUsersLinkInAStickyFolderIsNotFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        const char* written; // the path written, in the folder
        bool refused;
    };
    const std::vector<Case> cases = {
        {"another user's link in a sticky folder open to all", 01777, 0, otherUser, "evil.png", true},
        {"another user's link to a folder, on the way", 01777, 0, otherUser, "evil/x.png", true},
        {"root's own link there", 01777, 0, 0, "evil.png", false},
        {"a link of the folder's owner", 01777, otherUser, otherUser, "evil.png", false},
        {"another user's link in a folder open to all, not sticky", 0777, 0, otherUser, "evil.png", false},
        {"another user's link in a sticky folder that only root writes", 01755, 0, otherUser, "evil.png", false},
    };
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0); // the other user reaches the folder
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ + "shared");
        fs::remove_all(dir_ + "root");
        fs::create_directory(dir_ + "root");
        spit(dir_ + "root/victim", "root's own");
        ASSERT_EQ(mkdir((dir_ + "shared").c_str(), 0700), 0);
        ASSERT_EQ(chown((dir_ + "shared").c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(chmod((dir_ + "shared").c_str(), c.folderMode), 0);
        const std::string written = c.written;
        const bool throughFolder = written.find('/') != std::string::npos;
        const std::string link = dir_ + "shared/" + written.substr(0, written.find('/'));
        const std::string target = throughFolder ? dir_ + "root" : dir_ + "root/victim";
        const auto makeLink = [&] { return symlink(target.c_str(), link.c_str()) == 0 ? 0 : 1; };
        if (c.linkOwner != 0 && ((c.folderMode & 02) != 0 || c.folderOwner == c.linkOwner)) {
            ASSERT_EQ(asOtherUser(makeLink), 0);
        } else {
            ASSERT_EQ(makeLink(), 0);
            ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        }
        ASSERT_EQ(lstatOf(link).st_uid, c.linkOwner);
        const std::string path = dir_ + "shared/" + written;
        const std::string reached = throughFolder ? dir_ + "root/x.png" : dir_ + "root/victim";
        if (c.refused) {
            try {
                WriteWholeFile(path, "PNG", 3);
                ADD_FAILURE() << "written through the link";
            } catch (const EFileError& e) {
                EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            EXPECT_EQ(slurp(dir_ + "root/victim"), "root's own");
            EXPECT_FALSE(fs::exists(dir_ + "root/x.png"));
            EXPECT_EQ(namesIn(dir_ + "shared").size(), 1u) << "nothing but the link";
        } else {
            ASSERT_NO_THROW(WriteWholeFile(path, "PNG", 3));
            EXPECT_EQ(slurp(reached), "PNG");
        }
    }
}

// A writable file in a folder that the user cannot write: no temporary can go
// beside it, so it is written in place, as the shell's > writes it.
TEST_F(FileWriting, AWritableFileInAFolderOneCannotWriteIsWrittenInPlace)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    spit(dir_ + "open.png", "old content, longer than the new one");
    ASSERT_EQ(chmod((dir_ + "open.png").c_str(), 0666), 0);
    const ino_t inode = lstatOf(dir_ + "open.png").st_ino;
    const int code = asOtherUser([&] {
        try {
            WriteWholeFile(dir_ + "open.png", "new", 3);
        } catch (const EFileError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        // A new file there is still refused, as > refuses it.
        try {
            WriteWholeFile(dir_ + "new.png", "new", 3);
        } catch (const EFileError& e) {
            return std::string(e.what()).find("Permission denied") != std::string::npos ? 0 : 2;
        }
        return 3;
    });
    EXPECT_EQ(code, 0) << "1: the writable file refused, 2 or 3: the new file not refused as it should be";
    EXPECT_EQ(slurp(dir_ + "open.png"), "new");
    EXPECT_EQ(lstatOf(dir_ + "open.png").st_ino, inode);
    EXPECT_EQ(namesIn(dir_), std::set<std::string>{"open.png"});
}

// A new file is made without a name and linked in whole: while it is written the
// folder holds nothing of it, and a file of that name made meanwhile is replaced.
TEST_F(FileWriting, ANewFileHasNoNameUntilItIsWhole)
{
    {
        TFileWriter writer(dir_ + "new.png");
        writer.Write("new", 3);
        EXPECT_TRUE(namesIn(dir_).empty());
        writer.Commit();
    }
    EXPECT_EQ(slurp(dir_ + "new.png"), "new");
    {
        TFileWriter writer(dir_ + "late.png");
        writer.Write("ours", 4);
        spit(dir_ + "late.png", "made meanwhile");
        writer.Commit();
    }
    EXPECT_EQ(slurp(dir_ + "late.png"), "ours");
    {
        TFileWriter abandoned(dir_ + "never.png");
        abandoned.Write("lost", 4);
    }
    EXPECT_EQ(namesIn(dir_), (std::set<std::string>{"new.png", "late.png"}));
}

// Threads replacing files while a signal comes: whichever signal it is and
// wherever the threads are, no temporary stays, and every file is whole.
TEST_F(FileWriting, NoTemporaryOutlivesASignalWhileThreadsReplaceFiles)
{
    constexpr int threads = 8, rounds = 4;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("signal " + std::to_string(sig) + ", round " + std::to_string(round));
            for (int t = 0; t < threads; ++t) spit(dir_ + "f" + std::to_string(t), "old");
            const int code = inChild([&] {
                const rlimit none{0, 0};
                setrlimit(RLIMIT_CORE, &none); // SIGQUIT would leave a core
                RemoveTemporariesOnSignals();
                std::atomic<int> written{0};
                for (int t = 0; t < threads; ++t)
                    std::thread([&, t] {
                        const std::string text(4000, static_cast<char>('a' + t));
                        for (;;) {
                            WriteWholeFile(dir_ + "f" + std::to_string(t), text.data(), text.size());
                            ++written;
                        }
                    }).detach();
                while (written.load() < threads * 2) std::this_thread::yield();
                kill(getpid(), sig);
                for (;;) pause();
                return 1;
            });
            EXPECT_EQ(code, -sig);
            std::set<std::string> expected;
            for (int t = 0; t < threads; ++t) {
                expected.insert("f" + std::to_string(t));
                const std::string content = slurp(dir_ + "f" + std::to_string(t));
                EXPECT_TRUE(content == "old" || content == std::string(4000, static_cast<char>('a' + t)));
            }
            EXPECT_EQ(namesIn(dir_), expected);
            fs::remove_all(dir_);
            fs::create_directory(dir_);
        }
    }
}

// Threads writing at once, some onto the same file: every file ends whole, as one
// of its writers wrote it, and no temporary stays.
TEST_F(FileWriting, ThreadsWriteAtOnce)
{
    constexpr int threads = 8, rounds = 25;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                const std::string text(1000 + t * 100, static_cast<char>('a' + t));
                WriteWholeFile(dir_ + "shared.txt", text.data(), text.size());
                WriteWholeFile(dir_ + "own" + std::to_string(t), text.data(), text.size());
            }
        });
    for (std::thread& t : pool) t.join();
    const std::string shared = slurp(dir_ + "shared.txt");
    ASSERT_FALSE(shared.empty());
    const int writer = shared[0] - 'a';
    EXPECT_EQ(shared, std::string(1000 + writer * 100, shared[0]));
    std::set<std::string> expected = {"shared.txt"};
    for (int t = 0; t < threads; ++t) {
        expected.insert("own" + std::to_string(t));
        EXPECT_EQ(slurp(dir_ + "own" + std::to_string(t)), std::string(1000 + t * 100, static_cast<char>('a' + t)));
    }
    EXPECT_EQ(namesIn(dir_), expected);
}

} // namespace
