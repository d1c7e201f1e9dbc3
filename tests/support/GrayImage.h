// SPDX-License-Identifier: MIT
// 8-bit grayscale pictures for the readers: what a test hands to a decoder.
//
// Pixels are row-major, one byte each, 0 black and 255 white. The helpers turn the
// shapes the project produces (module matrices, 32-bit BGRA rasters, PNG files) into
// this one form, so every reader takes the same input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessmaru::oracle {

struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height bytes, no row padding

    GrayImage() = default;
    GrayImage(int w, int h, std::uint8_t fill = 255);

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A square of modules, row-major, true for dark. side 0 is an empty grid.
struct ModuleGrid {
    int side = 0;
    std::vector<bool> dark;

    bool at(int row, int column) const { return dark[static_cast<std::size_t>(row) * side + column]; }
};

// The grid read from any matrix through its (row, column) -> dark accessor, e.g.
// GridOf(e.Modules(), [&](int r, int c) { return e.IsDark(r, c); }).
ModuleGrid GridOf(int side, const std::function<bool(int row, int column)>& isDark);

// The grid drawn at scale pixels per module, inside a light quiet zone of quiet
// modules on every side (4 is the width the standard asks for).
GrayImage Render(const ModuleGrid& grid, int scale = 2, int quiet = 4);

// A 32-bit raster in memory byte order B, G, R, A (the alpha byte is ignored);
// stride is the length of one row in bytes, 0 for width * 4.
GrayImage GrayFromBgra(const std::uint8_t* pixels, int width, int height, int stride = 0);

// Any PNG file, reduced to gray. Throws std::runtime_error when it cannot be read.
GrayImage LoadPng(const std::string& path);

// Writes the picture as an 8-bit gray PNG, for looking at a failing case.
// Throws std::runtime_error when it cannot be written.
void SavePng(const GrayImage& image, const std::string& path);

} // namespace tessmaru::oracle
