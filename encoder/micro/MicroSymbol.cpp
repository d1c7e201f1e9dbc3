// SPDX-License-Identifier: MIT
// Micro QR's own parts: one finder pattern with its separator, the timing patterns
// along the top row and the left column, the four masks, and the format
// information beside the finder.
#include "FamilyParts.h"

namespace tessmaru::micro {

using family::Grid;

bool Flips(std::int32_t pattern, std::int32_t i, std::int32_t j)
{
    // Micro QR's four patterns are model 2's patterns 1, 4, 6 and 7.
    switch (pattern) {
    case 0: return i % 2 == 0;
    case 1: return (i / 2 + j / 3) % 2 == 0;
    case 2: return (i * j % 2 + i * j % 3) % 2 == 0;
    default: return ((i + j) % 2 + i * j % 3) % 2 == 0;
    }
}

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

void FormatModules(std::int32_t (&row)[15], std::int32_t (&column)[15])
{
    for (std::int32_t k = 1; k <= 8; ++k) row[15 - k] = 8, column[15 - k] = k; // bits 14..7 along row 8
    for (std::int32_t k = 1; k <= 7; ++k) row[k - 1] = k, column[k - 1] = 8;   // bits 0..6 down column 8
}

std::uint32_t FormatBits(std::int32_t symbolNumber, std::int32_t pattern)
{
    // Five bits (symbol number, mask) with ten of BCH(15, 5), masked so that no
    // format information is all light.
    static constexpr auto words = [] {
        struct Table {
            std::uint16_t v[32];
        } t{};
        for (std::uint32_t k = 0; k < 32; ++k) t.v[k] = static_cast<std::uint16_t>(family::BchCode(k, 0x537, 10) ^ 0x4445);
        return t;
    }();
    static_assert(words.v[1] == 0x4172 && words.v[31] == 0x3BBA);
    return words.v[symbolNumber << 2 | pattern];
}

} // namespace tessmaru::micro
