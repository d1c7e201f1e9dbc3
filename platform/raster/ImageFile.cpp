// PNG through libpng's simplified interface (no longjmp crosses our frames), BMP
// by hand: it is two fixed headers and the rows as they stand.
#include "ImageFile.h"

#include <png.h>

#include <unordered_map>

#include "Errors.h"
#include "FileIO.h"

namespace tessmaru {
namespace {

constexpr std::uint32_t pixelsPerMetre = 3780; // 96 dots per inch
constexpr std::size_t maxPaletteColors = 256;

void requireContent(const TBitmap& bitmap, const char* format)
{
    if (bitmap.Empty())
        throw Exception(std::string("An empty bitmap cannot be written as ") + format);
}

// Frees what libpng allocated for an image, also when an exception leaves.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

std::vector<std::uint8_t> encode(png_image& image, const void* buffer, png_int_32 stride, const void* colormap)
{
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, buffer, stride, colormap))
        throw Exception(std::string("libpng cannot write the picture: ") + image.message);
    out.resize(size);
    return out;
}

// The picture as indexes into its colours, in the order they first appear; false
// (and nothing usable) when it has more than 256.
bool indexColors(const TBitmap& b, std::vector<std::uint8_t>& indexes, std::vector<TColor>& colors)
{
    std::unordered_map<TColor, std::uint8_t> seen;
    indexes.resize(static_cast<std::size_t>(b.Width()) * static_cast<std::size_t>(b.Height()));
    TColor last = b.Pixel(0, 0);
    std::uint8_t lastIndex = 0;
    seen.emplace(last, 0);
    colors.assign(1, last);
    std::size_t i = 0;
    for (std::int32_t y = 0; y < b.Height(); ++y)
        for (std::int32_t x = 0; x < b.Width(); ++x, ++i) {
            const TColor c = b.Pixel(x, y);
            if (c != last) {
                auto [it, fresh] = seen.emplace(c, static_cast<std::uint8_t>(colors.size()));
                if (fresh) {
                    if (colors.size() == maxPaletteColors) return false;
                    colors.push_back(c);
                }
                last = c;
                lastIndex = it->second;
            }
            indexes[i] = lastIndex;
        }
    return true;
}

// Pixels of the colour `clear`, when given, become fully transparent (alpha 0).
std::vector<std::uint8_t> palettePng(const TBitmap& b, const std::vector<std::uint8_t>& indexes,
                                     const std::vector<TColor>& colors, std::optional<TColor> clear)
{
    PngImage png;
    png.image.width = static_cast<png_uint_32>(b.Width());
    png.image.height = static_cast<png_uint_32>(b.Height());
    png.image.format = clear ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP;
    png.image.colormap_entries = static_cast<png_uint_32>(colors.size());
    std::vector<std::uint8_t> colormap;
    for (TColor c : colors) {
        colormap.insert(colormap.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        if (clear) colormap.push_back(c == *clear ? 0 : 255);
    }
    return encode(png.image, indexes.data(), b.Width(), colormap.data());
}

std::vector<std::uint8_t> rgbPng(const TBitmap& b, std::optional<TColor> clear)
{
    PngImage png;
    png.image.width = static_cast<png_uint_32>(b.Width());
    png.image.height = static_cast<png_uint_32>(b.Height());
    png.image.format = clear ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const std::size_t channels = clear ? 4 : 3;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(b.Width()) * static_cast<std::size_t>(b.Height()) * channels);
    for (std::int32_t y = 0; y < b.Height(); ++y)
        for (std::int32_t x = 0; x < b.Width(); ++x) {
            const TColor c = b.Pixel(x, y);
            rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
            if (clear) rgb.push_back(c == *clear ? 0 : 255);
        }
    return encode(png.image, rgb.data(), b.Width() * static_cast<png_int_32>(channels), nullptr);
}

void put16(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    v.insert(v.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8)});
}

void put32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

} // namespace

std::vector<std::uint8_t> PngBytes(const TBitmap& bitmap, std::optional<TColor> transparent)
{
    requireContent(bitmap, "PNG");
    std::vector<std::uint8_t> indexes;
    std::vector<TColor> colors;
    if (indexColors(bitmap, indexes, colors)) return palettePng(bitmap, indexes, colors, transparent);
    return rgbPng(bitmap, transparent);
}

std::vector<std::uint8_t> BmpBytes(const TBitmap& source)
{
    requireContent(source, "BMP");
    TBitmap custom;
    if (source.PixelFormat() == pfCustom) {
        custom = source;
        custom.SetPixelFormat(pf24bit);
    }
    const TBitmap& b = source.PixelFormat() == pfCustom ? custom : source;
    const bool bitfields = b.PixelFormat() == pf16bit;
    const auto paletteBytes = static_cast<std::uint32_t>(4 * b.Palette().size() + (bitfields ? 12 : 0));
    const std::uint32_t offset = 14 + 40 + paletteBytes;
    const auto imageBytes = static_cast<std::uint32_t>(b.RowBytes()) * static_cast<std::uint32_t>(b.Height());

    std::vector<std::uint8_t> out{'B', 'M'};
    out.reserve(offset + imageBytes);
    put32(out, offset + imageBytes);
    put32(out, 0); // reserved
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(b.Width()));
    put32(out, static_cast<std::uint32_t>(b.Height())); // positive: bottom-up
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(b.BitsPerPixel()));
    put32(out, bitfields ? 3 : 0); // BI_BITFIELDS or BI_RGB
    put32(out, imageBytes);
    put32(out, pixelsPerMetre);
    put32(out, pixelsPerMetre);
    put32(out, static_cast<std::uint32_t>(b.Palette().size()));
    put32(out, 0);
    for (TColor c : b.Palette()) out.insert(out.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    if (bitfields)
        for (std::uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) put32(out, mask);
    for (std::int32_t y = b.Height() - 1; y >= 0; --y) {
        const std::uint8_t* row = b.ScanLine(y);
        out.insert(out.end(), row, row + b.RowBytes());
    }
    return out;
}

void SavePng(const TBitmap& bitmap, const std::string& path)
{
    const std::vector<std::uint8_t> bytes = PngBytes(bitmap);
    WriteWholeFile(path, bytes.data(), bytes.size());
}

void SaveBmp(const TBitmap& bitmap, const std::string& path)
{
    const std::vector<std::uint8_t> bytes = BmpBytes(bitmap);
    WriteWholeFile(path, bytes.data(), bytes.size());
}

TBitmap DecodePng(const std::uint8_t* data, std::size_t size)
{
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, data, size))
        throw Exception(std::string("not a PNG that libpng reads: ") + png.image.message);
    png.image.format = PNG_FORMAT_BGR;
    if (png.image.width > 0x7FFFFFFF / 4 || png.image.height > 0x7FFFFFFF)
        throw Exception("the PNG is too large for a bitmap");
    const auto w = static_cast<std::int32_t>(png.image.width), h = static_cast<std::int32_t>(png.image.height);
    std::vector<std::uint8_t> bgr(PNG_IMAGE_SIZE(png.image));
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&png.image, &white, bgr.data(), w * 3, nullptr))
        throw Exception(std::string("the PNG cannot be decoded: ") + png.image.message);

    TBitmap bitmap(0, 0, pf32bit);
    bitmap.SetSize(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* to = bitmap.ScanLine(y);
        const std::uint8_t* from = bgr.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3;
        for (std::int32_t x = 0; x < w; ++x, to += 4, from += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0;
        }
    }
    return bitmap;
}

TBitmap ReadPng(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    try {
        return DecodePng(bytes.data(), bytes.size());
    } catch (const Exception& e) {
        throw EFileError("Cannot read PNG file \"" + path + "\": " + e.Message());
    }
}

} // namespace tessmaru
