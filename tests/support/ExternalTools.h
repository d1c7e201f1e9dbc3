// SPDX-License-Identifier: MIT
// The programs some tests call (readers, X servers, the peers' tools). Outside CI a
// missing program skips the test that needs it; with CI=true it fails that test and
// names the program, so that a package left out of scripts/deps.sh cannot hide
// behind a skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tessmaru::test {

inline bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// The programs of the list that are not on PATH, separated by spaces.
inline std::string MissingTools(std::initializer_list<const char*> programs)
{
    std::string missing;
    for (const char* program : programs)
        if (!OnPath(program)) missing += (missing.empty() ? "" : " ") + std::string(program);
    return missing;
}

inline bool RunningInCI()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

}  // namespace tessmaru::test

// Skips (outside CI) or fails (CI=true) the current test when a program is missing.
#define TESSMARU_REQUIRE_TOOLS(...)                                                                     \
    do {                                                                                                \
        const std::string missingTools_ = ::tessmaru::test::MissingTools({__VA_ARGS__});                \
        if (missingTools_.empty()) break;                                                               \
        if (::tessmaru::test::RunningInCI())                                                            \
            GTEST_FAIL() << "not installed: " << missingTools_ << " (scripts/deps.sh installs it)";     \
        else                                                                                            \
            GTEST_SKIP() << "not installed: " << missingTools_;                                         \
    } while (false)
