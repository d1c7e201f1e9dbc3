// SPDX-License-Identifier: MIT
// Packed rows, the colour of a stored value and back, format conversion.
#include "Bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "CodePage.h"
#include "Errors.h"
#include "Text.h"

namespace tessmaru {
namespace {

// The 16 colours of the standard 4-bit palette, in index order.
constexpr std::array<TColor, 16> standard16 = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// Beyond this a bitmap is refused rather than left to overflow row arithmetic.
constexpr std::int64_t maxPixelBytes = 0x7FFFFFFF;

// The sum is made in 64 bits so that width times bits cannot overflow, and the division comes
// before the times 4 so that the result is a whole number of 32-bit words. 3 pixels of 24 bits:
// (72 + 31) / 32 = 3 words, 12 bytes.
std::size_t rowBytesOf(std::int32_t width, int bits)
{
    return static_cast<std::size_t>((static_cast<std::int64_t>(width) * bits + 31) / 32 * 4);
}

// No range check here: x must lie inside the row, which callers ensure through checkPoint or their
// own loop limits. Pixel 10 of a 1-bit row is byte 1 shifted right by 5.
std::uint32_t readRaw(const std::uint8_t* row, std::int32_t x, int bits)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: return row[2 * x] | (std::uint32_t{row[2 * x + 1]} << 8);
    case 24: return row[3 * x] | (std::uint32_t{row[3 * x + 1]} << 8) | (std::uint32_t{row[3 * x + 2]} << 16);
    default:
        return row[4 * x] | (std::uint32_t{row[4 * x + 1]} << 8) | (std::uint32_t{row[4 * x + 2]} << 16) |
               (std::uint32_t{row[4 * x + 3]} << 24);
    }
}

// The counterpart of readRaw, with the same precondition on x. Below 8 bits a pixel shares its
// byte, so the byte is read, changed in part and put back; the neighbours survive.
void writeRaw(std::uint8_t* row, std::int32_t x, int bits, std::uint32_t v)
{
    switch (bits) {
    case 1: {
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<std::uint8_t>((v & 1) ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        return;
    }
    case 4: {
        std::uint8_t& b = row[x >> 1];
        b = static_cast<std::uint8_t>((x & 1) ? (b & 0xF0) | (v & 0x0F) : (b & 0x0F) | ((v & 0x0F) << 4));
        return;
    }
    default:
        // Lowest byte first whatever the machine's byte order. At 32 bits this also writes the X
        // byte from the top of v, which is 0 in values made by RawOf.
        for (int i = 0; i < bits / 8; ++i) row[x * (bits / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return;
    }
}

// The 32-bit word whose bytes in memory are those of raw, lowest first.
std::uint32_t memoryWord(std::uint32_t raw)
{
    // Going through bytes keeps word-wide fills equal to what writeRaw stores: on a little-endian
    // machine the word equals raw, on a big-endian one its bytes are swapped.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8),
                                   static_cast<std::uint8_t>(raw >> 16), static_cast<std::uint8_t>(raw >> 24)};
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// Pixels left..right-1 of a row of 1 to 24 bits set to raw.
void fillSpan(std::uint8_t* row, std::int32_t left, std::int32_t right, int bits, std::uint32_t raw)
{
    // Callers pass left <= right; a negative length would turn into a huge size here.
    if (bits == 8) {
        std::memset(row + left, static_cast<int>(raw & 0xFF), static_cast<std::size_t>(right - left));
        return;
    }
    if (bits >= 16) {
        for (std::int32_t x = left; x < right; ++x) writeRaw(row, x, bits, raw);
        return;
    }
    // Bytes that the span covers in part are written pixel by pixel, so that pixels outside it
    // keep their values. 1-bit pixels 3 to 20 (right = 21): 3..7 singly, one whole byte for 8..15,
    // then 16..20 singly. A span that ends inside its first byte leaves whole at 0.
    const std::int32_t perByte = 8 / bits;
    std::int32_t x = left;
    for (; x < right && x % perByte != 0; ++x) writeRaw(row, x, bits, raw);
    const std::int32_t whole = (right - x) / perByte;
    // One byte full of the same pixel: a 4-bit value of 0xA times 0x11 gives 0xAA.
    const int pattern = bits == 1 ? ((raw & 1) ? 0xFF : 0x00) : static_cast<int>((raw & 0x0F) * 0x11);
    std::memset(row + x / perByte, pattern, static_cast<std::size_t>(whole));
    for (x += whole * perByte; x < right; ++x) writeRaw(row, x, bits, raw);
}

// The top bits are repeated below, so the full range is reached: 31 gives 248 | 7 = 255, and 0
// stays 0. Shifting the result right by 3 gives v back, so a colour read with ColorOf and stored
// again by RawOf does not drift; expand6 does the same with a shift of 2.
std::uint8_t expand5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }
std::uint8_t expand6(std::uint32_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// Least squared distance over the three channels, by a linear search that ends at an exact match.
// The strict comparison keeps the first of equal entries; an empty palette gives 0.
std::uint32_t nearestIndex(const std::vector<TColor>& palette, TColor c)
{
    std::uint32_t best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size() && bestDistance > 0; ++i) {
        const int dr = GetRValue(palette[i]) - GetRValue(c), dg = GetGValue(palette[i]) - GetGValue(c),
                  db = GetBValue(palette[i]) - GetBValue(c);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<std::uint32_t>(i);
        }
    }
    return best;
}

// Tested before any palette is taken over, since an index has only as many bits as the format's
// depth. One entry is enough to pass.
bool paletteFits(const std::vector<TColor>& palette, TPixelFormat format)
{
    return IsIndexed(format) && !palette.empty() && palette.size() <= (std::size_t{1} << BitsPerPixelOf(format));
}

} // namespace

// Depth alone does not tell the layout: pf15bit and pf16bit share 16 bits, and three formats share
// 32. Code that needs the channels must switch on the format, as RawOf and ColorOf do.
int BitsPerPixelOf(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32; // pf32bit, pfDevice, pfCustom
    }
}

std::vector<TColor> DefaultPalette(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return {clBlack, clWhite};
    case pf4bit: return {standard16.begin(), standard16.end()};
    case pf8bit: {
        std::vector<TColor> p;
        // Steps of 51 run from 0 to 255, and a cube colour sits at index 36r + 6g + b: pure red
        // (5, 0, 0) is 180, white is 215.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(RGB(static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                    static_cast<std::uint8_t>(b * 51)));
        // The greys lie between black and white, which the cube already has: i = 1 gives 6, i = 40
        // gives 248. With the 216 cube colours they make exactly 256 entries.
        for (int i = 1; i <= 40; ++i) {
            const auto v = static_cast<std::uint8_t>(i * 255 / 41);
            p.push_back(RGB(v, v, v));
        }
        return p;
    }
    default: return {};
    }
}

TBitmap::TBitmap() = default;

// The palette must be in place before SetSize runs, because the white fill looks up its index
// there.
TBitmap::TBitmap(std::int32_t width, std::int32_t height, TPixelFormat format)
    : format_(format), palette_(DefaultPalette(format))
{
    SetSize(width, height);
}

TBitmap::~TBitmap() = default;

// canvas_ is not carried over and starts null; Canvas() makes one bound to this copy when it is
// first asked for.
TBitmap::TBitmap(const TBitmap& other)
    : TGraphic(), width_(other.width_), height_(other.height_), format_(other.format_), rowBytes_(other.rowBytes_),
      palette_(other.palette_), words_(other.words_)
{
}

TBitmap& TBitmap::operator=(const TBitmap& other)
{
    // canvas_ is left alone: one already made keeps its settings, still points at this object and
    // paints on the new pixels.
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        format_ = other.format_;
        rowBytes_ = other.rowBytes_;
        palette_ = other.palette_;
        words_ = other.words_;
    }
    return *this;
}

TBitmap::TBitmap(TBitmap&& other) noexcept
    : TGraphic(), width_(other.width_), height_(other.height_), format_(other.format_), rowBytes_(other.rowBytes_),
      palette_(std::move(other.palette_)), words_(std::move(other.words_)), canvas_(std::move(other.canvas_))
{
    // The canvas holds a plain pointer to its bitmap; without this it would go on painting on the
    // object moved from.
    if (canvas_) canvas_->bitmap_ = this;
    // The source's size has to agree with its emptied buffer, so that loops over its rows do
    // nothing.
    other.width_ = other.height_ = 0;
    other.rowBytes_ = 0;
    other.words_.clear();
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept
{
    // Without this test a self-move would reach the lines that zero other and empty the bitmap.
    if (this == &other) return *this;
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    rowBytes_ = other.rowBytes_;
    palette_ = std::move(other.palette_);
    words_ = std::move(other.words_);
    // This destroys the canvas the target had, so references taken from its Canvas() earlier end
    // here.
    canvas_ = std::move(other.canvas_);
    if (canvas_) canvas_->bitmap_ = this;
    other.width_ = other.height_ = 0;
    other.rowBytes_ = 0;
    other.words_.clear();
    return *this;
}

// The new pixels are built in a separate buffer and taken over at the end, so an exception for
// size or memory leaves the bitmap as it was.
void TBitmap::SetSize(std::int32_t w, std::int32_t h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    // With the size unchanged the buffer stays where it is, and row pointers remain valid.
    if (w == width_ && h == height_) return;
    const int bits = BitsPerPixel();
    const std::size_t rowBytes = rowBytesOf(w, bits);
    // Divided, not multiplied: a row of 2^31 pixels times 2^31 rows is beyond int64.
    if (h > 0 && static_cast<std::int64_t>(rowBytes) > maxPixelBytes / h)
        throw Exception("A bitmap of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large");

    // Made unset and written once here, white with zero padding, row 0 filled and
    // the others copied from it.
    decltype(words_) words(rowBytes * static_cast<std::size_t>(h) / 4);
    auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
    if (h > 0 && w > 0) {
        if (bits == 32) {
            std::fill_n(words.data(), rowBytes / 4, memoryWord(RawOf(clWhite)));
        } else {
            // fillSpan leaves padding alone and changes partly used bytes by reading them first,
            // so this word must have a value beforehand. Padding is under 4 bytes and thus lies in
            // it: 3 pixels of 24 bits use 9 bytes of 12, and the last 3 stay 0.
            words[rowBytes / 4 - 1] = 0;
            fillSpan(bytes, 0, w, bits, RawOf(clWhite));
        }
        for (std::int32_t y = 1; y < h; ++y) std::memcpy(bytes + y * rowBytes, bytes, rowBytes);
    }
    // A bitmap 0 pixels wide has no rows to keep (and no buffer to copy into).
    const std::int32_t keepW = std::min(w, width_), keepH = keepW > 0 ? std::min(h, height_) : 0;
    // Whole bytes are copied at once and the pixels left over singly, so that new white pixels
    // sharing the last byte are not overwritten. Keeping 13 pixels of 1 bit copies 1 byte, then
    // pixels 8 to 12.
    const std::size_t wholeBytes = static_cast<std::size_t>(keepW) * bits / 8;
    for (std::int32_t y = 0; y < keepH; ++y) {
        std::uint8_t* to = bytes + y * rowBytes;
        const std::uint8_t* from = row(y);
        std::memcpy(to, from, wholeBytes);
        for (auto x = static_cast<std::int32_t>(wholeBytes * 8 / bits); x < keepW; ++x)
            writeRaw(to, x, bits, readRaw(from, x, bits));
    }
    // Not earlier: row() in the copy loop still needs the old row length and buffer.
    width_ = w;
    height_ = h;
    rowBytes_ = rowBytes;
    words_ = std::move(words);
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == format_) return;
    TBitmap converted;
    // Format and palette come before SetSize, which takes the depth and the value of white from
    // them.
    converted.format_ = format;
    converted.palette_ = paletteFits(palette_, format) ? palette_ : DefaultPalette(format);
    converted.SetSize(width_, height_);
    const int fromBits = BitsPerPixel(), toBits = converted.BitsPerPixel();
    // Pictures come in runs of one colour: one conversion serves a whole run.
    std::uint32_t lastIn = 0, lastOut = converted.RawOf(ColorOf(0));
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint8_t* from = row(y);
        std::uint8_t* to = converted.row(y);
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint32_t raw = readRaw(from, x, fromBits);
            // lastIn starts at 0 with lastOut already worked out for it, so the first pixel needs
            // no special case.
            if (raw != lastIn) {
                lastIn = raw;
                lastOut = converted.RawOf(ColorOf(raw));
            }
            writeRaw(to, x, toBits, lastOut);
        }
    }
    // The parts are moved over one by one, not the whole bitmap: a move assignment would replace
    // canvas_ with the null one of converted and destroy a canvas in use.
    format_ = format;
    rowBytes_ = converted.rowBytes_;
    palette_ = std::move(converted.palette_);
    words_ = std::move(converted.words_);
}

void TBitmap::SetPalette(std::vector<TColor> entries)
{
    if (!IsIndexed(format_)) {
        if (!entries.empty()) throw Exception("A bitmap of " + std::to_string(BitsPerPixel()) + " bits has no palette");
        return;
    }
    // Checked before the assignment, so a refused palette leaves the present one in place.
    if (!paletteFits(entries, format_))
        throw Exception("A palette of " + std::to_string(entries.size()) + " entries does not fit a bitmap of " +
                        std::to_string(BitsPerPixel()) + " bits");
    palette_ = std::move(entries);
}

std::uint8_t* TBitmap::ScanLine(std::int32_t y)
{
    if (y < 0 || y >= height_) throw ERangeError("Scan line index out of range");
    return row(y);
}

const std::uint8_t* TBitmap::ScanLine(std::int32_t y) const
{
    if (y < 0 || y >= height_) throw ERangeError("Scan line index out of range");
    return row(y);
}

// The range check behind RawPixel and SetRawPixel, and through them Pixel and SetPixel. Loops that
// stay within the size skip it by using row() with readRaw and writeRaw.
void TBitmap::checkPoint(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw ERangeError("Pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the bitmap of " +
                          std::to_string(width_) + " x " + std::to_string(height_));
}

std::uint32_t TBitmap::RawPixel(std::int32_t x, std::int32_t y) const
{
    checkPoint(x, y);
    return readRaw(row(y), x, BitsPerPixel());
}

void TBitmap::SetRawPixel(std::int32_t x, std::int32_t y, std::uint32_t value)
{
    checkPoint(x, y);
    writeRaw(row(y), x, BitsPerPixel(), value);
}

TColor TBitmap::Pixel(std::int32_t x, std::int32_t y) const { return ColorOf(RawPixel(x, y)); }

void TBitmap::SetPixel(std::int32_t x, std::int32_t y, TColor color) { SetRawPixel(x, y, RawOf(color)); }

// TColor keeps red in its lowest byte, so the direct formats other than pfCustom need the channels
// reordered. The 5- and 6-bit channels are cut, not rounded: (255, 128, 0) becomes 0x7E00 in
// pf15bit and 0xFC00 in pf16bit.
std::uint32_t TBitmap::RawOf(TColor c) const
{
    const std::uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (format_) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return nearestIndex(palette_, c);
    case pf15bit: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case pf16bit: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case pfCustom: return c & 0xFFFFFF;
    default: return (r << 16) | (g << 8) | b; // pf24bit, pf32bit, pfDevice
    }
}

TColor TBitmap::ColorOf(std::uint32_t raw) const
{
    switch (format_) {
    case pf1bit:
    case pf4bit:
    // SetPalette accepts fewer than 2^bits entries and SetRawPixel does not check indexes, so a
    // stored index can lie past the end.
    case pf8bit: return raw < palette_.size() ? palette_[raw] : clBlack;
    case pf15bit: return RGB(expand5((raw >> 10) & 31), expand5((raw >> 5) & 31), expand5(raw & 31));
    case pf16bit: return RGB(expand5((raw >> 11) & 31), expand6((raw >> 5) & 63), expand5(raw & 31));
    case pfCustom: return raw & 0xFFFFFF;
    default:
        return RGB(static_cast<std::uint8_t>(raw >> 16), static_cast<std::uint8_t>(raw >> 8),
                   static_cast<std::uint8_t>(raw));
    }
}

TCanvas& TBitmap::Canvas()
{
    if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(*this);
    return *canvas_;
}

bool TBitmap::operator==(const TBitmap& other) const
{
    if (width_ != other.width_ || height_ != other.height_ || format_ != other.format_ || palette_ != other.palette_)
        return false;
    const int bits = BitsPerPixel();
    // Whole bytes are compared at once and the last pixels of 1- and 4-bit rows singly, which
    // leaves the padding out. In 32-bit formats the X byte counts, so bitmaps of equal colours can
    // still differ here.
    const std::size_t whole = static_cast<std::size_t>(width_) * bits / 8;
    const auto partialFrom = static_cast<std::int32_t>(whole * 8 / bits);
    for (std::int32_t y = 0; y < height_; ++y) {
        if (std::memcmp(row(y), other.row(y), whole) != 0) return false;
        for (std::int32_t x = partialFrom; x < width_; ++x)
            if (readRaw(row(y), x, bits) != readRaw(other.row(y), x, bits)) return false;
    }
    return true;
}

// Compares through Pixel, so palettes in another order or different depths do not matter. Bitmaps
// without pixels match when their sizes do.
bool SameColors(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (std::int32_t y = 0; y < a.Height(); ++y)
        for (std::int32_t x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

// ---- the canvas

TBitmapCanvas::TBitmapCanvas(TBitmap& bitmap, TTextEngine* engine) : bitmap_(&bitmap), engine_(engine) {}

void TBitmapCanvas::FillRect(const TRect& r)
{
    if (Brush.Style != bsSolid) return;
    TBitmap& b = *bitmap_;
    // Right and Bottom are exclusive. After clipping, an empty or inverted rectangle, or one
    // wholly outside, fails the test below and nothing is drawn.
    const std::int32_t left = std::max(r.Left, 0), right = std::min(r.Right, b.width_);
    const std::int32_t top = std::max(r.Top, 0), bottom = std::min(r.Bottom, b.height_);
    if (left >= right || top >= bottom) return;
    const std::uint32_t raw = b.RawOf(Brush.Color);
    const int bits = b.BitsPerPixel();
    if (bits == 32) {
        // The first row filled, the others copied from it while it sits in the cache.
        const std::uint32_t* first = b.wordRow(top) + left;
        std::fill_n(b.wordRow(top) + left, right - left, memoryWord(raw));
        for (std::int32_t y = top + 1; y < bottom; ++y)
            std::memcpy(b.wordRow(y) + left, first, static_cast<std::size_t>(right - left) * 4);
        return;
    }
    // The first row is built pixel by pixel, the others copied from it.
    fillSpan(b.row(top), left, right, bits, raw);
    const std::size_t from = static_cast<std::size_t>(left) * bits / 8;
    const std::size_t to = (static_cast<std::size_t>(right) * bits + 7) / 8;
    // A row can be copied only when its edge bytes belong wholly to the rectangle. With 1-bit
    // pixels 4 to 15, byte 0 also holds pixels 0 to 3, and a copy would spread the top row's
    // neighbours downwards; such rows are filled singly.
    const bool wholeBytes = bits >= 8 || (left * bits % 8 == 0 && right * bits % 8 == 0);
    for (std::int32_t y = top + 1; y < bottom; ++y) {
        if (wholeBytes) std::memcpy(b.row(y) + from, b.row(top) + from, to - from);
        else fillSpan(b.row(y), left, right, bits, raw);
    }
}

// Screen() is asked at each call and its result not kept, so a canvas without its own engine
// follows the calling thread.
TTextEngine& TBitmapCanvas::engine() const { return engine_ ? *engine_ : TTextEngine::Screen(); }

// Decodes and measures just as TextOut does, so the result is the width on which TextOut bases its
// background box.
std::int32_t TBitmapCanvas::TextWidth(const std::string& text)
{
    return engine().Measure(Font, DecodeText(Font, text)).Width;
}

std::int32_t TBitmapCanvas::TextHeight(const std::string& text)
{
    return engine().Measure(Font, DecodeText(Font, text)).Height;
}

void TBitmapCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text)
{
    const std::string utf8 = DecodeText(Font, text);
    TTextEngine& e = engine();
    const TTextExtent box = e.Measure(Font, utf8);
    // The background goes first, because the blending below reads the pixels under the glyphs.
    // With a clear brush the existing picture shows through instead.
    if (Brush.Style == bsSolid) FillRect({x, y, EdgeAfter(x, box.Width), EdgeAfter(y, box.Height)});
    TBitmap& b = *bitmap_;
    const int bits = b.BitsPerPixel();
    const bool indexed = IsIndexed(b.PixelFormat());
    const TColor ink = Font.Color;
    const std::uint32_t inkRaw = b.RawOf(ink);
    // A weighted mean, rounded: a = 0 gives bg, a = 255 gives fg. Black on white at a = 128 is
    // (255 * 127 + 127) / 255 = 127.
    auto mix = [](std::uint8_t fg, std::uint8_t bg, std::uint32_t a) {
        return static_cast<std::uint8_t>((fg * a + bg * (255 - a) + 127) / 255);
    };
    e.Render(Font, utf8, [&](const TCoverage& c) {
        for (std::int32_t j = 0; j < c.Height; ++j) {
            // Summed in 64 bits, since a position near the int32 limits plus the glyph's offset
            // could overflow; it is narrowed again once it is known to be inside the bitmap.
            const std::int64_t py = std::int64_t{y} + c.Top + j;
            if (py < 0 || py >= b.height_) continue;
            std::uint8_t* row = b.row(static_cast<std::int32_t>(py));
            for (std::int32_t i = 0; i < c.Width; ++i) {
                const std::int64_t px = std::int64_t{x} + c.Left + i;
                const std::uint32_t a = c.Gray[j * c.Pitch + i];
                // Palette indexes cannot be blended, so coverage is cut at half: 127 leaves the
                // pixel alone, 128 sets it to the ink's index.
                if (px < 0 || px >= b.width_ || a == 0 || (indexed && a < 128)) continue;
                const auto xx = static_cast<std::int32_t>(px);
                if (indexed || a == 255) {
                    writeRaw(row, xx, bits, inkRaw);
                    continue;
                }
                // The pixel is read back from the bitmap, so where glyphs overlap the later one
                // blends onto the earlier.
                const TColor under = b.ColorOf(readRaw(row, xx, bits));
                const TColor blended = RGB(mix(GetRValue(ink), GetRValue(under), a),
                                           mix(GetGValue(ink), GetGValue(under), a),
                                           mix(GetBValue(ink), GetBValue(under), a));
                writeRaw(row, xx, bits, b.RawOf(blended));
            }
        }
    });
}

} // namespace tessmaru
