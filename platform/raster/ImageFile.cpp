// SPDX-License-Identifier: MIT
// PNG through libpng's full write interface (its level, filter and resolution
// chunk are not in reach of the simplified one), read back through the simplified
// reader; BMP and PBM by hand: fixed headers and the rows as they stand.
#include "ImageFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "Errors.h"
#include "FileIO.h"

namespace tessmaru {
namespace {

constexpr std::uint32_t pixelsPerMetre = 3780; // 96 dots per inch
constexpr std::size_t maxPaletteColors = 256;

// Chosen by measurement on symbols at 1 to 10 pixels a module, versions 2 to 40,
// against qrencode's files of the same pictures (libpng's defaults: level 6, no
// filter). Most rows of a symbol repeat the row before (a module is several pixels
// high): those go Up, all zeros, the others unfiltered; zlib's level 3 then gives
// 1.0 to 1.7 times qrencode's size. At version 40 and 8 pixels (1480 x 1480) the
// PNG takes 9 M instructions, against 17 M for level 4 with the Sub filter on every
// row (1.1 to 1.4 times) and 10 M for run-length matching only (1.6 to 2 times).
constexpr int pngFilters = PNG_FILTER_NONE | PNG_FILTER_UP;
constexpr int pngLevel = 3;

// zlib's hash table as large as the picture's bytes need: its default (memory
// level 8, 64 KB cleared and 256 KB in all) is for large data; a 2-M symbol's
// 9 KB of rows compress to the same bytes at level 5 with a sixth of the memory.
int pngMemLevel(png_uint_32 width, png_uint_32 height, int bits)
{
    const std::uint64_t bytes = (std::uint64_t{width} * static_cast<std::uint32_t>(bits) + 15) / 8 * height;
    int log2 = 0;
    while (log2 < 63 && (std::uint64_t{1} << log2) < bytes) ++log2;
    return std::clamp(log2 - 9, 2, 8);
}

std::uint32_t perMetre(std::int32_t dpi)
{
    return dpi > 0 ? static_cast<std::uint32_t>((std::int64_t{dpi} * 10000 + 127) / 254) : pixelsPerMetre;
}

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

// What the PNG's header chunks say.
struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_PALETTE;
    std::vector<png_color> palette;
    std::vector<png_byte> alpha; // tRNS of the palette entries, up to the last one not opaque
    std::int32_t dpi = 0;        // 0: no pHYs chunk
};

// Hands out the rows in the PNG's own layout, top to bottom; a row stays valid
// until the next call.
class PngRows {
public:
    virtual ~PngRows() = default;
    virtual const png_byte* Row(png_uint_32 y) = 0;
};

// The libpng write structures, their error text and the bytes written.
class PngWriter {
public:
    PngWriter()
    {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::onError, &PngWriter::onWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) {
            png_destroy_write_struct(&png_, &info_);
            throw Exception("libpng cannot start a picture");
        }
        png_set_write_fn(png_, this, &PngWriter::onWrite, nullptr);
    }
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    std::vector<std::uint8_t> Write(const PngHeader& h, PngRows& rows)
    {
        const int channels = h.colorType == PNG_COLOR_TYPE_RGB ? 3 : h.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
        previous_.assign((std::size_t{h.width} * static_cast<std::size_t>(h.bitDepth * channels) + 7) / 8, 0);
        if (!emit(h, rows)) throw Exception(std::string("libpng cannot write the picture: ") + message_);
        return std::move(out_);
    }

private:
    // libpng leaves by longjmp back into emit, across its own frames and
    // onWrite's only; no object of ours with a destructor lives in between.
    bool emit(const PngHeader& h, PngRows& rows)
    {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_set_IHDR(png_, info_, h.width, h.height, h.bitDepth, h.colorType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!h.palette.empty()) png_set_PLTE(png_, info_, h.palette.data(), static_cast<int>(h.palette.size()));
        if (!h.alpha.empty()) png_set_tRNS(png_, info_, h.alpha.data(), static_cast<int>(h.alpha.size()), nullptr);
        if (h.dpi > 0) png_set_pHYs(png_, info_, perMetre(h.dpi), perMetre(h.dpi), PNG_RESOLUTION_METER);
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, pngFilters);
        png_set_compression_level(png_, pngLevel);
        png_set_compression_strategy(png_, Z_DEFAULT_STRATEGY);
        const int channels = h.colorType == PNG_COLOR_TYPE_RGB ? 3 : h.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
        png_set_compression_mem_level(png_, pngMemLevel(h.width, h.height, h.bitDepth * channels));
        png_write_info(png_, info_);
        for (png_uint_32 y = 0; y < h.height; ++y) {
            const png_byte* row = rows.Row(y);
            // A row like the one before (most rows of a symbol: a module is several
            // pixels high) goes Up, all zeros; the others unfiltered.
            // (The first row starts libpng's row buffers for every filter set.)
            if (y > 0) {
                const bool repeats = std::memcmp(row, previous_.data(), previous_.size()) == 0;
                png_set_filter(png_, PNG_FILTER_TYPE_BASE, repeats ? PNG_FILTER_UP : PNG_FILTER_NONE);
            }
            png_write_row(png_, row);
            std::memcpy(previous_.data(), row, previous_.size());
        }
        png_write_end(png_, info_);
        return true;
    }

    static void onError(png_structp png, png_const_charp message)
    {
        auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
        std::snprintf(self->message_, sizeof self->message_, "%s", message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
    static void onWrite(png_structp png, png_bytep data, png_size_t size)
    {
        auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
        bool grown = true;
        try {
            self->out_.insert(self->out_.end(), data, data + size);
        } catch (const std::bad_alloc&) {
            grown = false;
        }
        if (!grown) png_error(png, "out of memory");
    }

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<std::uint8_t> out_;
    std::vector<png_byte> previous_; // the row written last
    char message_[200] = "";
};

// An indexed bitmap's rows are PNG palette rows as they stand: the same bit
// order, the row padding past the PNG's row length.
class StoredRows : public PngRows {
public:
    explicit StoredRows(const TBitmap& b) : b_(b) {}
    const png_byte* Row(png_uint_32 y) override { return b_.ScanLine(static_cast<std::int32_t>(y)); }

private:
    const TBitmap& b_;
};

// The stored value of pixel x of a row of a colour format, the layout read once a
// row: the value the bitmap's ColorOf turns into the colour.
template <int Bytes>
std::uint32_t storedValue(const std::uint8_t* row, std::int32_t x)
{
    const std::uint8_t* p = row + std::size_t(x) * Bytes;
    if constexpr (Bytes == 2) return p[0] | (std::uint32_t{p[1]} << 8);
    else return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

// The picture as indexes into its colours, in the order they first appear, each
// pixel read once; false (and nothing usable) when it has more than 256.
template <int Bytes>
bool indexColors(const TBitmap& b, std::vector<std::uint8_t>& indexes, std::vector<TColor>& colors)
{
    const auto w = static_cast<std::size_t>(b.Width());
    indexes.resize(w * static_cast<std::size_t>(b.Height()));
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    std::uint32_t last = storedValue<Bytes>(b.ScanLine(0), 0);
    std::uint8_t lastIndex = 0;
    seen.emplace(last, 0);
    colors.assign(1, b.ColorOf(last));
    std::uint8_t* to = indexes.data();
    for (std::int32_t y = 0; y < b.Height(); ++y, to += w) {
        const std::uint8_t* row = b.ScanLine(y);
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t v = storedValue<Bytes>(row, static_cast<std::int32_t>(x));
            if (v != last) {
                auto [it, fresh] = seen.emplace(v, static_cast<std::uint8_t>(colors.size()));
                if (fresh) {
                    if (colors.size() == maxPaletteColors) return false;
                    colors.push_back(b.ColorOf(v));
                }
                last = v;
                lastIndex = it->second;
            }
            to[x] = lastIndex;
        }
    }
    return true;
}

int paletteDepth(std::size_t colors) { return colors <= 2 ? 1 : colors <= 4 ? 2 : colors <= 16 ? 4 : 8; }

// Byte indexes packed to the palette's depth, a row at a time.
class PackedRows : public PngRows {
public:
    PackedRows(const std::vector<std::uint8_t>& indexes, std::int32_t width, int depth)
        : indexes_(indexes), width_(static_cast<std::size_t>(width)), depth_(depth), row_((width_ * depth + 7) / 8)
    {
    }
    const png_byte* Row(png_uint_32 y) override
    {
        const std::uint8_t* from = indexes_.data() + std::size_t(y) * width_;
        if (depth_ == 8) return from;
        std::fill(row_.begin(), row_.end(), 0);
        const int perByte = 8 / depth_;
        for (std::size_t x = 0; x < width_; ++x)
            row_[x / perByte] |= static_cast<std::uint8_t>(from[x] << (8 - depth_ * (1 + static_cast<int>(x % perByte))));
        return row_.data();
    }

private:
    const std::vector<std::uint8_t>& indexes_;
    std::size_t width_;
    int depth_;
    std::vector<png_byte> row_;
};

// More than 256 colours: 8-bit RGB (RGBA under a transparent colour), each row
// converted whole.
template <int Bytes>
class ColorRows : public PngRows {
public:
    ColorRows(const TBitmap& b, std::optional<TColor> clear)
        : b_(b), keyed_(clear.has_value()), key_(clear.value_or(0)), channels_(clear ? 4 : 3),
          row_(static_cast<std::size_t>(b.Width()) * channels_)
    {
    }
    const png_byte* Row(png_uint_32 y) override
    {
        const std::uint8_t* from = b_.ScanLine(static_cast<std::int32_t>(y));
        png_byte* to = row_.data();
        for (std::int32_t x = 0; x < b_.Width(); ++x, to += channels_) {
            const TColor c = colorOf(from, x);
            to[0] = GetRValue(c);
            to[1] = GetGValue(c);
            to[2] = GetBValue(c);
            if (keyed_) to[3] = c == key_ ? 0 : 255;
        }
        return row_.data();
    }

private:
    TColor colorOf(const std::uint8_t* row, std::int32_t x) const
    {
        const std::uint32_t v = storedValue<Bytes>(row, x);
        if constexpr (Bytes == 2) return b_.ColorOf(v);
        else if (b_.PixelFormat() == pfCustom) return v; // R, G, B in memory: the colour's own order
        else return RGB(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
    }

    const TBitmap& b_;
    bool keyed_;
    TColor key_;
    std::size_t channels_;
    std::vector<png_byte> row_;
};

PngHeader headerOf(const TBitmap& b, std::int32_t dpi)
{
    PngHeader h;
    h.width = static_cast<png_uint_32>(b.Width());
    h.height = static_cast<png_uint_32>(b.Height());
    h.dpi = dpi;
    return h;
}

void setPalette(PngHeader& h, const std::vector<TColor>& colors, std::optional<TColor> clear)
{
    // The key apart from its flag: a comparison with an empty optional's value, which
    // the compiler may make before the test, reads bytes never written.
    const bool keyed = clear.has_value();
    const TColor key = clear.value_or(0);
    std::size_t opaqueFrom = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const TColor c = colors[i];
        h.palette.push_back({GetRValue(c), GetGValue(c), GetBValue(c)});
        if (keyed && c == key) opaqueFrom = i + 1;
    }
    for (std::size_t i = 0; i < opaqueFrom; ++i) h.alpha.push_back(colors[i] == key ? 0 : 255);
}

template <int Bytes>
std::vector<std::uint8_t> colorPng(const TBitmap& b, std::optional<TColor> clear, std::int32_t dpi)
{
    PngHeader h = headerOf(b, dpi);
    std::vector<std::uint8_t> indexes;
    std::vector<TColor> colors;
    PngWriter writer;
    if (indexColors<Bytes>(b, indexes, colors)) {
        h.bitDepth = paletteDepth(colors.size());
        setPalette(h, colors, clear);
        PackedRows rows(indexes, b.Width(), h.bitDepth);
        return writer.Write(h, rows);
    }
    indexes = {};
    h.colorType = clear ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    ColorRows<Bytes> rows(b, clear);
    return writer.Write(h, rows);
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

std::vector<std::uint8_t> PngBytes(const TBitmap& bitmap, std::optional<TColor> transparent, std::int32_t dpi)
{
    requireContent(bitmap, "PNG");
    switch (bitmap.PixelFormat()) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
        PngHeader h = headerOf(bitmap, dpi);
        h.bitDepth = bitmap.BitsPerPixel();
        setPalette(h, bitmap.Palette(), transparent);
        StoredRows rows(bitmap);
        return PngWriter().Write(h, rows);
    }
    case pf15bit:
    case pf16bit: return colorPng<2>(bitmap, transparent, dpi);
    case pf24bit: return colorPng<3>(bitmap, transparent, dpi);
    default: return colorPng<4>(bitmap, transparent, dpi);
    }
}

std::vector<std::uint8_t> BmpBytes(const TBitmap& source, std::int32_t dpi)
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
    put32(out, perMetre(dpi));
    put32(out, perMetre(dpi));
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

namespace {

// Whether a colour is nearer black than white, by its luma.
bool isDark(TColor c) { return GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114 < 127500; }

template <int Bytes>
void darkRow(const TBitmap& b, std::int32_t y, std::uint8_t* to)
{
    const std::uint8_t* row = b.ScanLine(y);
    std::uint32_t last = ~0u;
    bool dark = false;
    for (std::int32_t x = 0; x < b.Width(); ++x) {
        const std::uint32_t v = storedValue<Bytes>(row, x);
        if (v != last) {
            last = v;
            dark = isDark(b.ColorOf(v));
        }
        if (dark) to[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
    }
}

} // namespace

std::vector<std::uint8_t> PbmBytes(const TBitmap& b)
{
    requireContent(b, "PBM");
    const std::string head = "P4\n" + std::to_string(b.Width()) + " " + std::to_string(b.Height()) + "\n";
    const auto rowBytes = static_cast<std::size_t>((b.Width() + 7) / 8);
    std::vector<std::uint8_t> out(head.size() + rowBytes * static_cast<std::size_t>(b.Height()), 0);
    std::memcpy(out.data(), head.data(), head.size());
    std::uint8_t* to = out.data() + head.size();
    // The bits past the width in a row's last byte stay 0.
    const auto lastMask = static_cast<std::uint8_t>(0xFFu << ((8 - b.Width() % 8) % 8));
    if (b.PixelFormat() == pf1bit) {
        // Each stored bit to its entry's darkness: the rows as they stand, turned
        // over, all white or all black.
        const bool dark0 = isDark(b.ColorOf(0)), dark1 = isDark(b.ColorOf(1));
        for (std::int32_t y = 0; y < b.Height(); ++y, to += rowBytes) {
            if (dark0 == dark1) {
                std::memset(to, dark0 ? 0xFF : 0, rowBytes);
            } else {
                std::memcpy(to, b.ScanLine(y), rowBytes);
                if (dark0)
                    for (std::size_t i = 0; i < rowBytes; ++i) to[i] = static_cast<std::uint8_t>(~to[i]);
            }
            to[rowBytes - 1] &= lastMask;
        }
        return out;
    }
    // An index beyond the palette reads as black.
    bool darkIndex[256];
    for (std::uint32_t i = 0; i < 256; ++i) darkIndex[i] = i >= b.Palette().size() || isDark(b.Palette()[i]);
    for (std::int32_t y = 0; y < b.Height(); ++y, to += rowBytes) {
        const std::uint8_t* row = b.ScanLine(y);
        switch (b.BitsPerPixel()) {
        case 4:
        case 8:
            for (std::int32_t x = 0; x < b.Width(); ++x) {
                const std::uint8_t index = b.BitsPerPixel() == 8 ? row[x] : (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
                if (darkIndex[index]) to[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
            }
            break;
        case 16: darkRow<2>(b, y, to); break;
        case 24: darkRow<3>(b, y, to); break;
        default: darkRow<4>(b, y, to); break;
        }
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
