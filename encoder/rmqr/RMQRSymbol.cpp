// SPDX-License-Identifier: MIT
// rMQR's own parts: the finder pattern at the left, the finder sub-pattern at the
// bottom right, the corner patterns of the other two corners, timing patterns along
// all four edges, alignment patterns joined by vertical timing lines, and the
// format information beside each finder. Its one mask is in FamilyParts.h.
#include <initializer_list>

#include "FamilyParts.h"

namespace tessmaru::rmqr {
namespace {

using family::Grid;

void Set(Grid& g, std::int32_t i, std::int32_t j, bool dark)
{
    g.at(i, j) = static_cast<std::uint8_t>(Grid::function | (dark ? Grid::dark : 0));
}

} // namespace

void PlacePatterns(Grid& g)
{
    const std::int32_t h = g.height, w = g.width;
    for (std::int32_t j = 0; j < w; ++j) Set(g, 0, j, j % 2 == 0), Set(g, h - 1, j, j % 2 == 0);
    for (std::int32_t i = 0; i < h; ++i) Set(g, i, 0, i % 2 == 0), Set(g, i, w - 1, i % 2 == 0);
    family::PlaceFinder(g);
    for (std::int32_t i = 0; i < 5; ++i) // the sub-pattern: a dark ring round a dark module
        for (std::int32_t j = 0; j < 5; ++j) Set(g, h - 5 + i, w - 5 + j, i % 4 == 0 || j % 4 == 0 || (i == 2 && j == 2));
    Set(g, h - 2, 0, true), Set(g, h - 2, 1, false), Set(g, h - 1, 1, true); // the corner patterns
    Set(g, 0, w - 2, true), Set(g, 1, w - 2, false), Set(g, 1, w - 1, true);
    for (std::int32_t i = 0; i < 7; ++i) Set(g, i, 7, false); // the separator; at height 9 over a corner module
    if (h > 7)
        for (std::int32_t j = 0; j < 8; ++j) Set(g, 7, j, false);
    for (const auto& a : family::rmqrAlign) {
        if (a.width != w) continue;
        for (std::int32_t k = 0; k < a.count; ++k) {
            const std::int32_t c = a.column[k];
            for (std::int32_t i = 0; i < h; ++i) Set(g, i, c, i % 2 == 0); // the vertical timing line
            for (std::int32_t i : {1, 2, h - 3, h - 2}) Set(g, i, c - 1, true), Set(g, i, c + 1, true);
        }
    }
    std::int32_t row[36], column[36];
    FormatModules(w, h, row, column);
    for (std::int32_t k = 0; k < 36; ++k) Set(g, row[k], column[k], false);
}

void FormatModules(std::int32_t width, std::int32_t height, std::int32_t (&row)[36], std::int32_t (&column)[36])
{
    // Each side: 3 columns of 5 rows, then 3 more modules.
    for (std::int32_t k = 0; k < 15; ++k) {
        row[k] = 1 + k % 5, column[k] = 8 + k / 5;
        row[18 + k] = height - 6 + k % 5, column[18 + k] = width - 8 + k / 5;
    }
    for (std::int32_t k = 15; k < 18; ++k) {
        row[k] = k - 14, column[k] = 11;
        row[18 + k] = height - 6, column[18 + k] = width - 5 + (k - 15);
    }
}

std::uint64_t FormatBits(std::int32_t version, std::int32_t level)
{
    // Six bits (level, size) with twelve of BCH(18, 6), masked differently on each side.
    static constexpr auto words = [] {
        struct Table {
            std::uint64_t v[64];
        } t{};
        for (std::uint32_t k = 0; k < 64; ++k) {
            const std::uint32_t code = family::BchCode(k, 0x1F25, 12);
            t.v[k] = std::uint64_t{code ^ 0x1FAB2u} | std::uint64_t{code ^ 0x20A7Bu} << 18;
        }
        return t;
    }();
    static_assert((words.v[1] & 0x3FFFF) == 0x1E597 && words.v[63] >> 18 == 0x1F1FE);
    return words.v[(level == 3 ? 32 : 0) | (version - 1)];
}

} // namespace tessmaru::rmqr
