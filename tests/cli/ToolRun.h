// SPDX-License-Identifier: MIT
// The tool run as a user runs it, for the tests that start it: arguments quoted
// for the shell, standard input always given, the outputs caught in files of the
// test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace tessmaru::tooltest {

struct Result {
    int code = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Runs tool with args in dir's files stdin, stdout and stderr; standard input
// holds input.
inline Result runTool(const std::string& tool, const std::string& dir, const std::vector<std::string>& args,
                      const std::string& input)
{
    spit(dir + "stdin", input);
    std::string cmd = "'" + tool + "'";
    for (const std::string& a : args) {
        std::string q;
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " '" + q + "'";
    }
    cmd += " <'" + dir + "stdin' >'" + dir + "stdout' 2>'" + dir + "stderr'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir + "stdout"), slurp(dir + "stderr")};
}

} // namespace tessmaru::tooltest
