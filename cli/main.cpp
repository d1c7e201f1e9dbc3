// tessmaru [OPTIONS] [TEXT]: QR Code symbols from the command line.
#include <iostream>
#include <string>

#include "Tool.h"

int main(int argc, char** argv)
{
    using namespace tessmaru::cli;
    int code = 0;
    const auto options = ParseArguments(argc, argv, std::cout, std::cerr, code);
    if (!options) return code;
    if (!options->watch) return Run(*options, std::cout, std::cerr);
    return Watch(*options, std::cout, std::cerr, []() -> std::optional<std::string> {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        return line;
    });
}
