// SPDX-License-Identifier: MIT
#include "PaintRows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Encoder.h"
#include "ProcessorFeatures.h"

namespace tessmaru {
namespace {

constexpr std::int32_t maxRuns = maxMatrixWidth / 2; // alternating dark and light across the widest row

// The painters add positions as 32-bit integers that wrap around.
constexpr std::int32_t add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Pixels [left, right) of a row; empty when left >= right.
struct Span {
    std::int32_t left = 0, right = 0;
    bool empty() const { return left >= right; }
};

// A rectangle clipped to the bitmap as FillRect clips it.
struct Clipped {
    Span columns, rows;
    bool empty() const { return columns.empty() || rows.empty(); }
};

Clipped clip(const TRect& r, std::int32_t width, std::int32_t height)
{
    return {{std::max(r.Left, 0), std::min(r.Right, width)}, {std::max(r.Top, 0), std::min(r.Bottom, height)}};
}

// The pixel as the bitmap stores it: B, G, R, X from the stored value 0x00RRGGBB.
std::uint32_t memoryPixel(const TBitmap& b, TColor color)
{
    const std::uint32_t raw = b.RawOf(color);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8),
                                   static_cast<std::uint8_t>(raw >> 16), static_cast<std::uint8_t>(raw >> 24)};
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// Fills a long span by doubling copies, which the library does a cache line at a
// time; short spans directly.
void fill(std::uint32_t* row, const Span& s, std::uint32_t pixel)
{
    const std::int32_t n = s.right - s.left;
    if (n <= 0) return;
    std::uint32_t* p = row + s.left;
    if (n <= 64) {
        std::fill_n(p, n, pixel);
        return;
    }
    std::fill_n(p, 64, pixel);
    for (std::int32_t done = 64; done < n; done *= 2)
        std::memcpy(p + done, p, static_cast<std::size_t>(std::min(done, n - done)) * 4);
}

#ifdef TESSMARU_X86_64
// Processors with fast string moves (ERMS) write the lines of a long rep movsb
// whole, without reading each line first as plain stores do: the copies of a band's
// rows then take about two thirds of the time. Below this length the move's start
// costs more than it saves.
constexpr std::size_t stringMoveFrom = 1024;
#endif

void copyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n)
{
#ifdef TESSMARU_X86_64
    if (n >= stringMoveFrom && ProcessorFeatures().fastStringMoves) {
        asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
        return;
    }
#endif
    std::memcpy(to, from, n);
}

// The modules of one row, P pixels each, dark or light by their bit; P known to the
// compiler, so that a module is a few plain stores. The colour is picked by a mask,
// not a branch: the bits of a symbol are as good as random.
template <std::int32_t P>
void writeModules(std::uint32_t* p, const std::uint64_t (&dark)[3], std::int32_t n, std::uint32_t on, std::uint32_t off)
{
    const std::uint32_t change = on ^ off;
    for (std::int32_t c = 0; c < n; ++c, p += P) {
        const auto bit = static_cast<std::uint32_t>(dark[c >> 6] >> (c & 63) & 1);
        const std::uint32_t v = off ^ (change & (0u - bit));
        for (std::int32_t k = 0; k < P; ++k) p[k] = v;
    }
}

// Larger modules go through the runs, where a module is a long fill anyway.
constexpr std::int32_t maxPxmag = 10;
using ModuleWriter = void (*)(std::uint32_t*, const std::uint64_t (&)[3], std::int32_t, std::uint32_t, std::uint32_t);
// By pixels per module, 1 to maxPxmag.
constexpr ModuleWriter moduleWriters[maxPxmag + 1] = {
    nullptr,         writeModules<1>, writeModules<2>, writeModules<3>, writeModules<4>,  writeModules<5>,
    writeModules<6>, writeModules<7>, writeModules<8>, writeModules<9>, writeModules<10>,
};

class RowPainter {
public:
    RowPainter(TBitmap& b, const TRect* back, TColor backColor, const TModuleLayout& m, TColor symbolColor)
        : m_(m), width_(b.Width()), height_(b.Height()), stride_(b.RowBytes()),
          base_(b.Height() > 0 ? b.ScanLine(0) : nullptr), backPixel_(memoryPixel(b, backColor)),
          darkPixel_(memoryPixel(b, symbolColor))
    {
        if (back) background_ = clip(*back, width_, height_);
        hasBackground_ = back != nullptr && !background_.empty();
        // Whole inside the background's columns, without a sum that wraps: each
        // module's pixels are then those of its module alone, none clipped.
        const std::int64_t left = m_.x0, right = left + std::int64_t{m_.matrix.width} * m_.scale;
        symbolInside_ = hasBackground_ && m_.scale >= 1 && m_.scale <= maxPxmag && left >= background_.columns.left &&
                        right <= background_.columns.right;
    }

    void paint()
    {
        if (base_ == nullptr) return;
        for (std::int32_t r = 0; r < m_.matrix.height; ++r) band(r);
        backgroundRows();
    }

private:
    std::uint32_t* row(std::int32_t y) const { return reinterpret_cast<std::uint32_t*>(base_ + std::size_t(y) * stride_); }

    // The rows of module row r, and the runs' spans in them, as FillRect clips.
    Span bandRows(std::int32_t r) const
    {
        const std::int32_t top = add(m_.y0, r * m_.scale);
        return clip({0, top, 0, add(top, m_.scale)}, width_, height_).rows;
    }

    using DarkBits = std::uint64_t[3]; // module c's dark flag in bit c % 64 of word c / 64

    void darkBits(std::int32_t r, DarkBits& dark) const
    {
        dark[0] = dark[1] = dark[2] = 0;
        const std::uint8_t* line = m_.matrix.modules + std::size_t(r) * m_.matrix.stride;
        std::int32_t k = 0;
        if constexpr (std::endian::native == std::endian::little)
            for (; k + 8 <= m_.matrix.width; k += 8) { // 8 flags to 8 bits: byte i's flag lands in bit 56 + i
                std::uint64_t v;
                std::memcpy(&v, line + k, 8);
                const std::uint64_t flags = v >> 1 & 0x0101010101010101u; // the dark flag, bit 1
                dark[k >> 6] |= (flags * 0x0102040810204080u >> 56) << (k & 63);
            }
        for (; k < m_.matrix.width; ++k) dark[k >> 6] |= std::uint64_t{line[k] >> 1 & 1u} << (k & 63);
    }

    // The runs between the changes of the dark bits, as FillRect clips them.
    std::int32_t runsOf(const DarkBits& dark, Span (&runs)[maxRuns]) const
    {
        std::int32_t count = 0;
        for (std::int32_t c = nextFrom(dark, 0, true); c < m_.matrix.width;) {
            const std::int32_t e = std::min(nextFrom(dark, c, false), m_.matrix.width);
            const Span span = clip({add(m_.x0, c * m_.scale), 0, add(m_.x0, e * m_.scale), 1}, width_, height_).columns;
            if (!span.empty()) runs[count++] = span;
            c = nextFrom(dark, e, true);
        }
        return count;
    }

    // The first module from c on (up to 192) whose bit is set, or clear.
    static std::int32_t nextFrom(const DarkBits& bits, std::int32_t c, bool set)
    {
        for (std::int32_t k = c >> 6; k < 3; ++k) {
            std::uint64_t w = set ? bits[k] : ~bits[k];
            if (k == c >> 6) w &= ~std::uint64_t{0} << (c & 63);
            if (w) return 64 * k + std::countr_zero(w);
        }
        return 192;
    }

    bool inBackground(std::int32_t y) const
    {
        return hasBackground_ && y >= background_.rows.left && y < background_.rows.right;
    }

    void paintRow(std::int32_t y, const Span* runs, std::int32_t count) const
    {
        std::uint32_t* p = row(y);
        if (inBackground(y)) fill(p, background_.columns, backPixel_);
        for (std::int32_t i = 0; i < count; ++i) fill(p, runs[i], darkPixel_);
    }

    // Background and runs in one pass from left to right, each pixel written once:
    // for a row whose runs all lie inside the background's columns.
    void composeRow(std::int32_t y, const Span* runs, std::int32_t count) const
    {
        std::uint32_t* p = row(y);
        std::int32_t x = background_.columns.left;
        for (std::int32_t i = 0; i < count; ++i) {
            fill(p, {x, runs[i].left}, backPixel_);
            fill(p, runs[i], darkPixel_);
            x = runs[i].right;
        }
        fill(p, {x, background_.columns.right}, backPixel_);
    }

    // A row of a symbol that lies whole inside the background: the background up to
    // the symbol, its modules, the background after it; p is the row's pixel at the
    // background's left edge.
    void composeModules(std::uint32_t* p, const DarkBits& dark) const
    {
        const std::int32_t left = background_.columns.left;
        const std::int32_t x = m_.x0 - left, end = x + m_.matrix.width * m_.scale;
        fill(p, {0, x}, backPixel_);
        moduleWriters[m_.scale](p + x, dark, m_.matrix.width, darkPixel_, backPixel_);
        fill(p, {end, background_.columns.right - left}, backPixel_);
    }

    // The band of such a row: its first row composed, then copied to the band's
    // other rows in the background (a range that holds the first one). Returns the
    // row after them.
    std::int32_t composeBand(const Span& rows, const DarkBits& dark) const
    {
        const Span& columns = background_.columns;
        const std::int32_t end = std::min(rows.right, background_.rows.right);
        std::uint32_t* first = row(rows.left) + columns.left;
        composeModules(first, dark);
        copyRows(first, {rows.left + 1, end}, columns);
        return end;
    }

    // The rows of module row r: the first painted, the others copied from it where
    // one span covers every pixel they get.
    void band(std::int32_t r)
    {
        const Span rows = bandRows(r);
        if (rows.empty()) return;
        DarkBits dark;
        darkBits(r, dark);
        Span runs[maxRuns];
        std::int32_t count = -1; // the runs, found when needed
        std::int32_t y = rows.left + 1;
        if (inBackground(rows.left) && symbolInside_) {
            y = composeBand(rows, dark);
        } else {
            count = runsOf(dark, runs);
            const bool covered = inBackground(rows.left) && std::all_of(runs, runs + count, [&](const Span& s) {
                                     return s.left >= background_.columns.left && s.right <= background_.columns.right;
                                 });
            if (covered) {
                composeRow(rows.left, runs, count);
                const std::int32_t end = std::min(rows.right, background_.rows.right);
                copyRows(row(rows.left) + background_.columns.left, {y, end}, background_.columns);
                y = std::max(y, end);
            } else {
                paintRow(rows.left, runs, count);
            }
        }
        if (y < rows.right && count < 0) count = runsOf(dark, runs);
        for (; y < rows.right; ++y) paintRow(y, runs, count);
    }

    // Rows [to.left, to.right) take the columns s from source, which holds them.
    void copyRows(const std::uint32_t* source, const Span& to, const Span& s) const
    {
        if (to.empty() || s.empty()) return;
        const auto* from = reinterpret_cast<const std::uint8_t*>(source);
        std::uint8_t* first = base_ + std::size_t(to.left) * stride_ + std::size_t(s.left) * 4;
        const std::size_t bytes = std::size_t(s.right - s.left) * 4;
        for (std::int32_t k = 0; k < to.right - to.left; ++k) copyBytes(first + std::size_t(k) * stride_, from, bytes);
    }

    // Whether row y belongs to the band of a module row.
    bool inBand(std::int32_t y) const
    {
        const std::uint32_t d = static_cast<std::uint32_t>(y) - static_cast<std::uint32_t>(m_.y0);
        const std::uint32_t r = d / static_cast<std::uint32_t>(m_.scale);
        if (r >= static_cast<std::uint32_t>(m_.matrix.height)) return false;
        const Span rows = bandRows(static_cast<std::int32_t>(r));
        return y >= rows.left && y < rows.right;
    }

    // The background rows outside every band: all alike, the first filled and the
    // others copied from it, a range of rows at a time.
    void backgroundRows() const
    {
        if (!hasBackground_) return;
        std::int32_t first = -1;
        for (std::int32_t y = background_.rows.left; y < background_.rows.right;) {
            if (inBand(y)) {
                ++y;
                continue;
            }
            if (first < 0) {
                fill(row(y), background_.columns, backPixel_);
                first = y++;
            }
            const std::int32_t begin = y;
            while (y < background_.rows.right && !inBand(y)) ++y;
            copyRows(row(first) + background_.columns.left, {begin, y}, background_.columns);
        }
    }

    const TModuleLayout& m_;
    std::int32_t width_, height_;
    std::size_t stride_;
    std::uint8_t* base_;
    std::uint32_t backPixel_, darkPixel_;
    Clipped background_;
    bool hasBackground_ = false;
    bool symbolInside_ = false;
};

// Pixels [s.left, s.right) of a one-bit row take bit (0 or 1); pixel x is bit
// 7 - x % 8 of byte x / 8.
void fillBits(std::uint8_t* row, const Span& s, std::uint32_t bit)
{
    if (s.empty()) return;
    const std::int32_t first = s.left >> 3, last = (s.right - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (s.left & 7));
    const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - ((s.right - 1) & 7)));
    const std::uint8_t value = bit ? 0xFF : 0x00;
    auto merge = [&](std::int32_t i, std::uint8_t mask) {
        row[i] = static_cast<std::uint8_t>((row[i] & ~mask) | (value & mask));
    };
    if (first == last) {
        merge(first, head & tail);
        return;
    }
    merge(first, head);
    std::memset(row + first + 1, value, static_cast<std::size_t>(last - first - 1));
    merge(last, tail);
}

// Pixels [s.left, s.right) of row to take those of row from.
void copyBits(std::uint8_t* to, const std::uint8_t* from, const Span& s)
{
    if (s.empty()) return;
    const std::int32_t first = s.left >> 3, last = (s.right - 1) >> 3;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (s.left & 7));
    const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - ((s.right - 1) & 7)));
    auto merge = [&](std::int32_t i, std::uint8_t mask) {
        to[i] = static_cast<std::uint8_t>((to[i] & ~mask) | (from[i] & mask));
    };
    if (first == last) {
        merge(first, head & tail);
        return;
    }
    merge(first, head);
    std::memcpy(to + first + 1, from + first + 1, static_cast<std::size_t>(last - first - 1));
    merge(last, tail);
}

// The same rectangles on a one-bit bitmap, which is what a picture of nothing but
// the two colours is written as: the background's rows, then each module row's
// runs on its first pixel row, the band's other rows copied from it where the
// background's columns hold every run.
void paintBits(TBitmap& b, const TRect* back, TColor backColor, const TModuleLayout& m, TColor symbolColor)
{
    const std::int32_t width = b.Width(), height = b.Height();
    if (width <= 0 || height <= 0) return;
    const std::uint32_t backBit = b.RawOf(backColor) & 1, darkBit = b.RawOf(symbolColor) & 1;
    const Clipped background = back ? clip(*back, width, height) : Clipped{};
    const bool hasBackground = back != nullptr && !background.empty();
    if (hasBackground) {
        std::uint8_t* first = b.ScanLine(background.rows.left);
        fillBits(first, background.columns, backBit);
        for (std::int32_t y = background.rows.left + 1; y < background.rows.right; ++y)
            copyBits(b.ScanLine(y), first, background.columns);
    }
    auto inBackground = [&](std::int32_t y) {
        return hasBackground && y >= background.rows.left && y < background.rows.right;
    };
    Span runs[maxRuns];
    for (std::int32_t r = 0; r < m.matrix.height; ++r) {
        const std::int32_t top = add(m.y0, r * m.scale);
        const Span rows = clip({0, top, 0, add(top, m.scale)}, width, height).rows;
        if (rows.empty()) continue;
        const std::uint8_t* line = m.matrix.modules + std::size_t(r) * m.matrix.stride;
        std::int32_t count = 0;
        bool covered = true;
        for (std::int32_t c = 0; c < m.matrix.width;) {
            if (!(line[c] >> 1 & 1)) {
                ++c;
                continue;
            }
            const std::int32_t s = c;
            while (c < m.matrix.width && (line[c] >> 1 & 1)) ++c;
            const Span span = clip({add(m.x0, s * m.scale), 0, add(m.x0, c * m.scale), 1}, width, height).columns;
            if (span.empty()) continue;
            runs[count++] = span;
            covered = covered && span.left >= background.columns.left && span.right <= background.columns.right;
        }
        std::uint8_t* first = b.ScanLine(rows.left);
        for (std::int32_t i = 0; i < count; ++i) fillBits(first, runs[i], darkBit);
        for (std::int32_t y = rows.left + 1; y < rows.right; ++y) {
            std::uint8_t* to = b.ScanLine(y);
            if (covered && inBackground(y) && inBackground(rows.left)) {
                copyBits(to, first, background.columns);
                continue;
            }
            for (std::int32_t i = 0; i < count; ++i) fillBits(to, runs[i], darkBit);
        }
    }
}

} // namespace

bool RowsPaintable(const TBitmap& bitmap)
{
    if (bitmap.PixelFormat() == pf1bit) return true;
    return (bitmap.PixelFormat() == pf32bit || bitmap.PixelFormat() == pfDevice) && bitmap.BitsPerPixel() == 32 &&
           bitmap.RowBytes() % 4 == 0;
}

void PaintModuleRuns(TCanvas& canvas, const TModuleLayout& m)
{
    const TModuleMatrix& x = m.matrix;
    for (std::int32_t r = 0; r < x.height; ++r) {
        const std::int32_t top = add(m.y0, r * m.scale), bottom = add(top, m.scale);
        const std::uint8_t* line = x.modules + std::size_t(r) * x.stride;
        auto dark = [line](std::int32_t c) { return (line[c] & TQREncoder::flagDark) != 0; };
        for (std::int32_t c = 0; c < x.width;) {
            if (!dark(c)) {
                ++c;
                continue;
            }
            const std::int32_t s = c;
            while (c < x.width && dark(c)) ++c;
            canvas.FillRect({add(m.x0, s * m.scale), top, add(m.x0, c * m.scale), bottom});
        }
    }
}

void PaintRows(TBitmap& bitmap, const TRect* back, TColor backColor, const TModuleLayout& layout, TColor symbolColor)
{
    if (bitmap.PixelFormat() == pf1bit) paintBits(bitmap, back, backColor, layout, symbolColor);
    else RowPainter(bitmap, back, backColor, layout, symbolColor).paint();
}

} // namespace tessmaru
