// SPDX-License-Identifier: MIT
// PNG by hand: the chunks and their CRCs, the scanlines compressed from their
// structure (PngDeflate.h) or, for pictures without it, by zlib; read back through
// libpng's simplified reader. zlib and libpng are opened at their first use: a
// picture of modules needs neither. BMP and PBM by hand: fixed headers and the
// rows as they stand.
#include "ImageFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "Errors.h"
#include "FileIO.h"
#include "LazyLibrary.h"
#include "PngDeflate.h"

namespace tessmaru {
namespace {

#define TESSMARU_ZLIB_FUNCTIONS(X) X(deflateInit2_) X(deflate) X(deflateEnd)
TESSMARU_LAZY_TABLE(Zlib, "libz.so.1", "PNG files", TESSMARU_ZLIB_FUNCTIONS)
#define TESSMARU_PNG_FUNCTIONS(X) X(png_image_begin_read_from_memory) X(png_image_finish_read) X(png_image_free)
TESSMARU_LAZY_TABLE(LibPng, "libpng16.so.16", "reading PNG files", TESSMARU_PNG_FUNCTIONS)

constexpr std::uint32_t pixelsPerMetre = 3780; // 96 dots per inch
constexpr std::size_t maxPaletteColors = 256;

// The general compression, for pictures whose structure the structured writer does
// not see: a row like the one before goes Up, all zeros, the others unfiltered. At
// level 6 (libpng's default, which qrencode's files have) a 40-L symbol at 1 to 6
// pixels a module, where it is taken, comes to 0.94 to 1.04 times qrencode's file.
constexpr int zlibLevel = 6;

// zlib's hash table as large as the picture's bytes need: its default (memory
// level 8, 64 KB cleared and 256 KB in all) is for large data.
int zlibMemLevel(std::uint64_t bytes)
{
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
    if (bitmap.Empty()) throw Exception(std::string("An empty bitmap cannot be written as ") + format);
}

// Frees what libpng allocated for an image, also when an exception leaves.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { LibraryTable<LibPng>().png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

// PNG's colour types.
enum : std::uint8_t { pngPalette = 3, pngRgb = 2, pngRgba = 6 };

// What the PNG's header chunks say.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 8;
    std::uint8_t colorType = pngPalette;
    std::vector<TColor> palette;
    std::vector<std::uint8_t> alpha; // tRNS of the palette entries, up to the last one not opaque
    std::int32_t dpi = 0;            // 0: no pHYs chunk

    int channels() const { return colorType == pngRgb ? 3 : colorType == pngRgba ? 4 : 1; }
    std::size_t rowBytes() const { return (std::size_t{width} * static_cast<std::size_t>(bitDepth * channels()) + 7) / 8; }
};

void putBig32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<std::uint8_t>(x >> shift));
}

// A chunk: length, type, data, the CRC of type and data.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size)
{
    putBig32(out, static_cast<std::uint32_t>(size));
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    putBig32(out, Crc32(0, out.data() + from, size + 4));
}

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    putChunk(out, type, data.data(), data.size());
}

// The scanlines through zlib's deflate, with the filter of each row: Up for a row
// like the one before (all zeros), None for the others.
std::vector<std::uint8_t> zlibStream(PngRows& rows, const PngHeader& h)
{
    const Zlib& z = LibraryTable<Zlib>();
    const std::size_t rowBytes = h.rowBytes();
    z_stream s{};
    if (z.deflateInit2_(&s, zlibLevel, Z_DEFLATED, 15, zlibMemLevel(std::uint64_t{h.height} * (rowBytes + 1)),
                        Z_DEFAULT_STRATEGY, ZLIB_VERSION, static_cast<int>(sizeof s)) != Z_OK)
        throw Exception("zlib cannot start a picture");
    std::vector<std::uint8_t> out(std::max<std::size_t>(1024, rowBytes), 0), line(rowBytes + 1, 0), previous(rowBytes, 0);
    std::size_t done = 0;
    int result = Z_OK;
    auto feed = [&](const std::uint8_t* data, std::size_t size, int flush) {
        s.next_in = const_cast<Bytef*>(data);
        s.avail_in = static_cast<uInt>(size);
        do {
            if (done == out.size()) out.resize(out.size() * 2);
            s.next_out = out.data() + done;
            s.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - done, 1u << 30));
            result = z.deflate(&s, flush);
            done = static_cast<std::size_t>(s.next_out - out.data());
        } while (result == Z_OK && (s.avail_in > 0 || s.avail_out == 0 || (flush == Z_FINISH)));
    };
    for (std::uint32_t y = 0; y < h.height && result == Z_OK; ++y) {
        const std::uint8_t* row = rows.Row(y);
        const bool repeats = y > 0 && std::memcmp(row, previous.data(), rowBytes) == 0;
        line[0] = repeats ? 2 : 0;
        if (repeats) std::fill(line.begin() + 1, line.end(), 0);
        else std::memcpy(line.data() + 1, row, rowBytes);
        std::memcpy(previous.data(), row, rowBytes);
        feed(line.data(), line.size(), Z_NO_FLUSH);
    }
    if (result == Z_OK) feed(nullptr, 0, Z_FINISH);
    z.deflateEnd(&s);
    if (result != Z_STREAM_END) throw Exception("zlib cannot compress the picture");
    out.resize(done);
    return out;
}

// The zlib stream of the picture: the structured one where it fits or comes out
// smaller, zlib's otherwise.
std::vector<std::uint8_t> compressed(PngRows& rows, const PngHeader& h)
{
    StructuredDeflate structured(rows, h.height, h.rowBytes());
    if (structured.Fits()) return structured.Write();
    std::vector<std::uint8_t> general = zlibStream(rows, h);
    return general.size() <= structured.Size() ? general : structured.Write();
}

std::vector<std::uint8_t> writePng(const PngHeader& h, PngRows& rows)
{
    const std::vector<std::uint8_t> data = compressed(rows, h);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(out.size() + data.size() + 3 * h.palette.size() + h.alpha.size() + 128);
    std::vector<std::uint8_t> chunk;
    putBig32(chunk, h.width);
    putBig32(chunk, h.height);
    chunk.insert(chunk.end(),
                 {static_cast<std::uint8_t>(h.bitDepth), h.colorType, 0, 0, 0}); // deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", chunk);
    if (!h.palette.empty()) {
        chunk.clear();
        for (TColor c : h.palette) chunk.insert(chunk.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        putChunk(out, "PLTE", chunk);
    }
    if (!h.alpha.empty()) putChunk(out, "tRNS", h.alpha);
    if (h.dpi > 0) {
        chunk.clear();
        putBig32(chunk, perMetre(h.dpi));
        putBig32(chunk, perMetre(h.dpi));
        chunk.push_back(1); // the unit is the metre
        putChunk(out, "pHYs", chunk);
    }
    // Readers take any split of the data; chunks of 1 MB keep each length far
    // from the format's limit of 2 GB.
    constexpr std::size_t idatMost = std::size_t{1} << 20;
    for (std::size_t at = 0; at < data.size(); at += idatMost)
        putChunk(out, "IDAT", data.data() + at, std::min(idatMost, data.size() - at));
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

// An indexed bitmap's rows are PNG palette rows as they stand: the same bit
// order, the row padding past the PNG's row length.
class StoredRows : public PngRows {
public:
    explicit StoredRows(const TBitmap& b) : b_(b) {}
    const std::uint8_t* Row(std::uint32_t y) override { return b_.ScanLine(static_cast<std::int32_t>(y)); }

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
    const std::uint8_t* Row(std::uint32_t y) override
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
    std::vector<std::uint8_t> row_;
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
    const std::uint8_t* Row(std::uint32_t y) override
    {
        const std::uint8_t* from = b_.ScanLine(static_cast<std::int32_t>(y));
        std::uint8_t* to = row_.data();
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
    std::vector<std::uint8_t> row_;
};

PngHeader headerOf(const TBitmap& b, std::int32_t dpi)
{
    PngHeader h;
    h.width = static_cast<std::uint32_t>(b.Width());
    h.height = static_cast<std::uint32_t>(b.Height());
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
        h.palette.push_back(c);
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
    if (indexColors<Bytes>(b, indexes, colors)) {
        h.bitDepth = paletteDepth(colors.size());
        setPalette(h, colors, clear);
        PackedRows rows(indexes, b.Width(), h.bitDepth);
        return writePng(h, rows);
    }
    indexes = {};
    h.colorType = clear ? pngRgba : pngRgb;
    ColorRows<Bytes> rows(b, clear);
    return writePng(h, rows);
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
        return writePng(h, rows);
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
    const LibPng& lib = LibraryTable<LibPng>();
    PngImage png;
    if (!lib.png_image_begin_read_from_memory(&png.image, data, size))
        throw Exception(std::string("not a PNG that libpng reads: ") + png.image.message);
    png.image.format = PNG_FORMAT_BGR;
    if (png.image.width > 0x7FFFFFFF / 4 || png.image.height > 0x7FFFFFFF)
        throw Exception("the PNG is too large for a bitmap");
    const auto w = static_cast<std::int32_t>(png.image.width), h = static_cast<std::int32_t>(png.image.height);
    std::vector<std::uint8_t> bgr(PNG_IMAGE_SIZE(png.image));
    const png_color white{255, 255, 255};
    if (!lib.png_image_finish_read(&png.image, &white, bgr.data(), w * 3, nullptr))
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
