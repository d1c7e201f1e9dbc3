// SPDX-License-Identifier: MIT
// Micro QR's own parts: one finder pattern with its separator, the timing patterns
// along the top row and the left column, the four masks and their evaluation, and
// the format information beside the finder.
#include "FamilyParts.h"

namespace tessmaru::micro {
namespace {

using family::Grid;

// Micro QR's four patterns are model 2's patterns 1, 4, 6 and 7.
bool Flips(std::int32_t pattern, std::int32_t i, std::int32_t j)
{
    switch (pattern) {
    case 0: return i % 2 == 0;
    case 1: return (i / 2 + j / 3) % 2 == 0;
    case 2: return (i * j % 2 + i * j % 3) % 2 == 0;
    default: return ((i + j) % 2 + i * j % 3) % 2 == 0;
    }
}

bool MaskedDark(const Grid& g, std::int32_t pattern, std::int32_t i, std::int32_t j)
{
    const std::uint8_t module = g.at(i, j);
    if (module & Grid::function) return module & Grid::dark;
    return ((module & Grid::data) != 0) != Flips(pattern, i, j);
}

// The evaluation: the dark modules of the right column and of the bottom row (the
// timing patterns' row and column left out), the smaller count weighing sixteen.
std::int32_t Score(const Grid& g, std::int32_t pattern)
{
    const std::int32_t n = g.width;
    std::int32_t right = 0, bottom = 0;
    for (std::int32_t k = 1; k < n; ++k) {
        right += MaskedDark(g, pattern, k, n - 1);
        bottom += MaskedDark(g, pattern, n - 1, k);
    }
    return right <= bottom ? right * 16 + bottom : bottom * 16 + right;
}

} // namespace

void PlacePatterns(Grid& g)
{
    const std::int32_t n = g.width;
    for (std::int32_t k = 8; k < n; ++k) {
        const auto timing = static_cast<std::uint8_t>(Grid::function | (k % 2 ? 0 : Grid::dark));
        g.at(0, k) = g.at(k, 0) = timing;
    }
    family::PlaceFinder(g);
    for (std::int32_t k = 0; k < 8; ++k) g.at(7, k) = g.at(k, 7) = Grid::function;  // the separator
    for (std::int32_t k = 1; k <= 8; ++k) g.at(8, k) = g.at(k, 8) = Grid::function; // format information
    g.at(8, 0) = g.at(0, 8) = Grid::function | Grid::dark;
}

std::int32_t Mask(Grid& g, std::int32_t pattern)
{
    if (pattern < 0) {
        // The highest score; the lower pattern on a tie.
        std::int32_t best = -1;
        for (std::int32_t t = 0; t < 4; ++t)
            if (const std::int32_t s = Score(g, t); s > best) best = s, pattern = t;
    }
    for (std::int32_t i = 0; i < g.height; ++i)
        for (std::int32_t j = 0; j < g.width; ++j) {
            std::uint8_t& module = g.at(i, j);
            if (!(module & Grid::function) && MaskedDark(g, pattern, i, j)) module |= Grid::dark;
        }
    return pattern;
}

void PlaceFormat(Grid& g, std::int32_t symbolNumber, std::int32_t pattern)
{
    // Five bits (symbol number, mask) with ten of BCH(15, 5), masked so that no
    // format information is all light.
    const std::uint32_t bits = family::BchCode(static_cast<std::uint32_t>(symbolNumber << 2 | pattern), 0x537, 10) ^ 0x4445;
    for (std::int32_t k = 1; k <= 8; ++k) g.at(8, k) |= static_cast<std::uint8_t>(bits >> (15 - k) & 1); // bits 14..7
    for (std::int32_t k = 1; k <= 7; ++k) g.at(k, 8) |= static_cast<std::uint8_t>(bits >> (k - 1) & 1);  // bits 0..6
}

} // namespace tessmaru::micro
