// SPDX-License-Identifier: MIT
// The tool's command line in process, for the tests that parse or run it without
// starting the program: the arguments as main hands them over.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Tool.h"

namespace tessmaru::tooltest {

// ParseArguments of "tessmaru" and args; code is the exit status when it gives none.
inline std::optional<cli::Options> parseInProcess(std::vector<std::string> args, std::ostream& out, std::ostream& err,
                                                  int& code)
{
    args.insert(args.begin(), "tessmaru");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return cli::ParseArguments(static_cast<int>(args.size()), argv.data(), out, err, code);
}

} // namespace tessmaru::tooltest
