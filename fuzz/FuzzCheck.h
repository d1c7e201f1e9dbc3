// SPDX-License-Identifier: MIT
// What a harness does when a property fails: it names the property and stops the
// process, so that libFuzzer keeps the input that showed it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tessmaru::fuzz {

[[noreturn]] inline void Fail(const std::string& what)
{
    std::fprintf(stderr, "\nFUZZ FINDING: %s\n", what.c_str());
    std::abort();
}

// The message is built before the call: in a loop, test first and Fail.
inline void Require(bool ok, const std::string& what)
{
    if (!ok) Fail(what);
}

// The bytes as hex for the message of a finding, cut after limit bytes.
inline std::string Hex(std::string_view bytes, std::size_t limit = 48)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (i) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    if (bytes.size() > limit) s += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

} // namespace tessmaru::fuzz
