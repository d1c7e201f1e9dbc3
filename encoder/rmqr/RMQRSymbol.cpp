// SPDX-License-Identifier: MIT
// rMQR's own parts: the finder pattern at the left, the finder sub-pattern at the
// bottom right, the corner patterns of the other two corners, timing patterns along
// all four edges, alignment patterns joined by vertical timing lines, its one mask,
// and the format information beside each finder.
#include <initializer_list>

#include "FamilyParts.h"

namespace tessmaru::rmqr {
namespace {

using family::Grid;

void Set(Grid& g, std::int32_t i, std::int32_t j, bool dark)
{
    g.at(i, j) = static_cast<std::uint8_t>(Grid::function | (dark ? Grid::dark : 0));
}

// The modules of the format information on each side, bit k at place k: 3 columns
// of 5 rows, then 3 more modules.
template <typename F>
void ForEachFormatModule(const Grid& g, F module)
{
    const std::int32_t h = g.height, w = g.width;
    for (std::int32_t k = 0; k < 15; ++k) {
        module(k, 1 + k % 5, 8 + k / 5, true);
        module(k, h - 6 + k % 5, w - 8 + k / 5, false);
    }
    for (std::int32_t k = 15; k < 18; ++k) {
        module(k, k - 14, 11, true);
        module(k, h - 6, w - 5 + (k - 15), false);
    }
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
    ForEachFormatModule(g, [&](std::int32_t, std::int32_t i, std::int32_t j, bool) { Set(g, i, j, false); });
}

void Mask(Grid& g)
{
    for (std::int32_t i = 0; i < g.height; ++i)
        for (std::int32_t j = 0; j < g.width; ++j) {
            std::uint8_t& module = g.at(i, j);
            if (module & Grid::function) continue;
            if (((module & Grid::data) != 0) != ((i / 2 + j / 3) % 2 == 0)) module |= Grid::dark;
        }
}

void PlaceFormat(Grid& g, std::int32_t version, std::int32_t level)
{
    // Six bits (level, size) with twelve of BCH(18, 6), masked differently on each side.
    const std::uint32_t code =
        family::BchCode(static_cast<std::uint32_t>((level == 3 ? 32 : 0) | (version - 1)), 0x1F25, 12);
    const std::uint32_t left = code ^ 0x1FAB2, right = code ^ 0x20A7B;
    ForEachFormatModule(g, [&](std::int32_t k, std::int32_t i, std::int32_t j, bool onLeft) {
        if ((onLeft ? left : right) >> k & 1) g.at(i, j) |= Grid::dark;
    });
}

} // namespace tessmaru::rmqr
