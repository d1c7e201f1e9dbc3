// SPDX-License-Identifier: MIT
#include "GrayImage.h"

#include <png.h>

#include <stdexcept>

namespace tessmaru::oracle {

// Builds and converts the gray pictures that the readers take. GridOf copies a matrix into a
// ModuleGrid for Render to paint, GrayFromBgra and LoadPng bring other rasters to the same form,
// and SavePng writes it out. Pictures made here start white at their final size, so later steps
// only overwrite pixels in place. Sizes must not be negative, since the cast would make them huge.
GrayImage::GrayImage(int w, int h, std::uint8_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill)
{
}

ModuleGrid GridOf(int side, const std::function<bool(int row, int column)>& isDark)
{
    ModuleGrid g;
    g.side = side;
    g.dark.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) g.dark[static_cast<std::size_t>(r) * side + c] = isDark(r, c);
    return g;
}

GrayImage Render(const ModuleGrid& grid, int scale, int quiet)
{
    // The quiet zone counts on both sides: 21 modules at scale 2 with 4 quiet modules give (21 +
    // 8) * 2 = 58 pixels, and module (0, 0) starts at pixel 8.
    const int px = (grid.side + 2 * quiet) * scale;
    GrayImage img(px, px);
    for (int r = 0; r < grid.side; ++r)
        for (int c = 0; c < grid.side; ++c) {
            if (!grid.at(r, c)) continue;
            const int y0 = (r + quiet) * scale, x0 = (c + quiet) * scale;
            for (int y = y0; y < y0 + scale; ++y)
                for (int x = x0; x < x0 + scale; ++x) img.at(x, y) = 0;
        }
    return img;
}

GrayImage GrayFromBgra(const std::uint8_t* pixels, int width, int height, int stride)
{
    if (stride == 0) stride = width * 4;
    GrayImage img(width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // The weights add up to 1000, so white gives (255000 + 500) / 1000 = 255 and the
            // result always fits a byte.
            const unsigned b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
            // Rec. 601 luma in fixed point, rounded.
            img.at(x, y) = static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
        }
    }
    return img;
}

GrayImage LoadPng(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + png.message);
    // The header read has set width and height; choosing gray before the pixel read makes libpng
    // deliver one byte per pixel, as the buffer below is sized.
    png.format = PNG_FORMAT_GRAY;
    GrayImage img(static_cast<int>(png.width), static_cast<int>(png.height));
    // Transparent pixels are composed over white, as they would show on paper.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, img.pixels.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        throw std::runtime_error("cannot decode " + path + ": " + why);
    }
    return img;
}

void SavePng(const GrayImage& image, const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path + ": " + png.message);
}

} // namespace tessmaru::oracle
