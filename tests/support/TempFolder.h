// SPDX-License-Identifier: MIT
// A test's own folder under the test framework's temporary folder (TEST_TMPDIR, or
// /tmp), removed with everything in it when the object goes. A folder that a whole
// test program shares is a function-local static one, removed at exit; a child
// the test forks does not remove it when it exits.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace tessmaru::test {

class TempFolder {
public:
    // A new folder named stem-XXXXXX.
    explicit TempFolder(std::string_view stem)
    {
        std::string t = ::testing::TempDir() + std::string(stem) + "-XXXXXX";
        if (!::mkdtemp(t.data())) throw std::runtime_error("cannot make a folder from " + t);
        path_ = t + "/";
    }
    ~TempFolder()
    {
        if (::getpid() != owner_) return;
        std::error_code ignored; // a test that fails still leaves nothing behind
        // Folders a test made unreadable or unwritable are opened up first, for users
        // other than root.
        for (auto i = std::filesystem::recursive_directory_iterator(path_, ignored);
             i != std::filesystem::recursive_directory_iterator(); i.increment(ignored))
            if (i->is_directory(ignored) && !i->is_symlink(ignored))
                std::filesystem::permissions(i->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending in '/'.
    const std::string& path() const { return path_; }
    // A name in the folder.
    std::string operator/(std::string_view name) const { return path_ + std::string(name); }

private:
    std::string path_;
    pid_t owner_ = ::getpid();
};

} // namespace tessmaru::test
