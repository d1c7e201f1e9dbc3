// SPDX-License-Identifier: MIT
// Helpers of the vector tests: a scratch folder, the outside readers run as
// processes, and PNG pixels read back through libpng.
#pragma once

#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Device.h"
#include "ExternalTools.h"
#include "TempFolder.h"
#include "Utf8.h"

namespace vector_test {

// The vector tests' own folder, removed with what it holds.
class ScratchDir : public tessmaru::test::TempFolder {
public:
    ScratchDir() : TempFolder("tessmaru-vector") {}
    std::string file(const std::string& name) const { return *this / name; }
};

inline std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The command's exit status; its standard error goes to errFile. The command's
// program (its first word) must have passed the test's TESSMARU_REQUIRE_TOOLS, so
// that a missing one skips the test (fails it in CI) with its name rather than
// failing it with the shell's 127.
inline int run(const std::string& command, const std::string& errFile)
{
    const std::string program = command.substr(0, command.find(' '));
    if (!tessmaru::test::OnPath(program)) {
        ADD_FAILURE() << program << " is not installed and the test did not require it (TESSMARU_REQUIRE_TOOLS)";
        return -1;
    }
    const int status = std::system((command + " 2>" + quoted(errFile)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // 0x00BBGGRR, as the platform's colours are, blended over white.
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const
    {
        const std::uint8_t* p = &rgba[4 * (y * width + x)];
        auto over = [&](int c) { return static_cast<std::uint32_t>((c * p[3] + 255 * (255 - p[3]) + 127) / 255); };
        return over(p[0]) | over(p[1]) << 8 | over(p[2]) << 16;
    }
};

inline Image readPng(const std::string& path)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) throw std::runtime_error("not a PNG: " + path);
    img.format = PNG_FORMAT_RGBA;
    Image out{img.width, img.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(img))};
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) throw std::runtime_error("bad PNG: " + path);
    return out;
}

// A measure that needs no fonts: half an em for ASCII, a whole em for anything
// wider; the cell is an em and a quarter, the baseline an em down.
inline tessmaru::TTextExtent fixedMeasure(const tessmaru::TFont& f, std::string_view utf8)
{
    const std::int32_t em = f.Height < 0 ? -f.Height : f.Height;
    std::int32_t w = 0;
    for (char32_t c : tessmaru::DecodeUtf8(utf8)) w += c < 0x80 ? em / 2 : em;
    return {w, em + em / 4, em};
}

} // namespace vector_test
