// SPDX-License-Identifier: MIT
// What the fuzzers found, replayed through the harnesses' own checks (fuzz/), and
// the seed inputs each harness starts from. A harness that sees a fault aborts
// the process naming it; under the sanitizer build the same inputs also show the
// undefined behaviour the fixes removed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Harnesses.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Finding {
    const char* what;
    Bytes input;
};

// The series harness's programs (opcode, operands) that failed before the fixes.
const std::vector<Finding> seriesFindings = {
    // SymbolSpaceDown := INT32_MAX, then a paint: SymbolHeight + the space
    // overflowed int32 (undefined behaviour) in the geometry.
    {"a space at the end of int32", {0xff, 0x79, 0x61}},
    // Left set, Match on: the control became 0 pixels wide and the bitmap's resize
    // to 0 x 29 copied rows through a null buffer (memcpy with a null pointer).
    {"a bitmap 0 pixels wide", {0x73, 0x9a, 0x91, 0x8b, 0x10}},
    // Left far out with Match: the control took a width its bitmap refused, so
    // every later paint sized its empty bitmap to that width and failed again.
    {"a bitmap size refused", {0x5c, 0x41, 0x41, 0x5d, 0x5c, 0x14, 0xd8, 0x3a}},
    // A comment drawn a few pixels before the end of int32: the right edge of its
    // box overflowed in the bitmap canvas.
    {"a text box beyond int32", {0xf9, 0x6b, 0x00, 0x5f, 0xff, 0x08, 0x70, 0x23, 0x1d, 0xd0, 0x64, 0xc5, 0x21, 0xc5}},
    // A metafile series with Match and a huge space left the control taller than
    // any bitmap; back on picBMP every paint failed sizing its empty bitmap to it.
    {"a control left too large by a metafile",
     {0x19, 0x01, 0x1d, 0x01, 0x00, 0x00, 0x04, 0x4d, 0x45, 0x54, 0x41, 0x20, 0x49, 0x53, 0x4f, 0x31,
      0x30, 0x36, 0x34, 0x36, 0x29, 0x27, 0x02, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36,
      0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x1d, 0x02, 0x27, 0x00}},
    // A metafile comment near the end of int32, copied as WMF: the right edge of its
    // text box overflowed while the records were planned.
    {"a metafile text box beyond int32",
     {0x19, 0x01, 0x1d, 0x01, 0x00, 0x00, 0x04, 0x4d, 0x04, 0x4d, 0x45, 0x54, 0x41, 0x27, 0x00, 0x27,
      0x02, 0x1d, 0x02, 0x41, 0x27, 0x01, 0x00, 0x63, 0x20, 0x01, 0x34, 0x09, 0x9b, 0xf7, 0x70, 0x6e,
      0xf7, 0xf7, 0xf7, 0xf7, 0xf7, 0x1d, 0x02, 0x27, 0x00}},
    // A picture 0 pixels wide and 2^28 high (no pixels, so the bitmap takes it),
    // turned: the turn built a table of 2^28 row addresses, 2 GiB.
    {"a picture without pixels turned",
     {0xde, 0x6d, 0x2d, 0xde, 0x6d, 0x3f, 0xc1, 0x48, 0x75, 0x67, 0x54, 0x69, 0x61, 0x6e, 0x4b, 0x61,
      0x69, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x54, 0xff, 0xff, 0x66, 0x6e, 0x74, 0x3f, 0xc1}},
};

TEST(FuzzFindings, SeriesProgramsThatFailedBeforeTheFixes)
{
    tessmaru::fuzz::InitSeries();
    for (const Finding& f : seriesFindings) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(tessmaru::fuzz::Series(f.input.data(), f.input.size()), 0);
    }
}

Bytes slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every seed of every harness passes its checks.
TEST(FuzzFindings, SeedsPassEveryHarness)
{
    using Harness = int (*)(const std::uint8_t*, std::size_t);
    const std::vector<std::pair<std::string, Harness>> harnesses = {
        {"fuzz_code", tessmaru::fuzz::Code},
        {"fuzz_encoder", tessmaru::fuzz::Encoder},
        {"fuzz_series", tessmaru::fuzz::Series},
        {"fuzz_pbm", tessmaru::fuzz::Pbm},
        {"fuzz_tool", tessmaru::fuzz::Tool},
    };
    tessmaru::fuzz::InitSeries();
    for (const auto& [name, run] : harnesses) {
        int seeds = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TESSMARU_FUZZ_SEEDS) / name)) {
            SCOPED_TRACE(entry.path().string());
            const Bytes input = slurp(entry.path());
            EXPECT_EQ(run(input.data(), input.size()), 0);
            ++seeds;
        }
        EXPECT_GT(seeds, 0) << name << " has no seeds";
    }
}

} // namespace
