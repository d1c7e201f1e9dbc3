// SPDX-License-Identifier: MIT
// tessmaru [OPTIONS] [TEXT]: QR Code symbols from the command line.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

#include "Batch.h"
#include "FileIO.h"
#include "Tool.h"

int main(int argc, char** argv)
{
    using namespace tessmaru::cli;
    // A reader that went away or a file size limit is a failed write, reported
    // with its reason (exit 3), not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    tessmaru::RemoveTemporariesOnSignals();
    int code = 0;
    const auto options = ParseArguments(argc, argv, std::cout, std::cerr, code);
    if (!options) return code;
    if (options->read) return RunRead(*options, std::cout, std::cerr);
    if (options->batch) return RunBatch(*options, std::cin, std::cerr, {.show = isatty(STDERR_FILENO) == 1});
    if (!options->watch) return Run(*options, std::cout, std::cerr, ProcessConsole());
    return RunWatch(*options, std::cout, std::cerr, std::cin);
}
