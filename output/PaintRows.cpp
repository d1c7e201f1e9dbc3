#include "PaintRows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Encoder.h"

namespace tessmaru {
namespace {

constexpr std::int32_t maxRuns = 89; // alternating dark and light across 177 modules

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
    std::uint32_t* p = row + s.left;
    const std::int32_t n = s.right - s.left;
    if (n <= 64) {
        std::fill_n(p, n, pixel);
        return;
    }
    std::fill_n(p, 64, pixel);
    for (std::int32_t done = 64; done < n; done *= 2)
        std::memcpy(p + done, p, static_cast<std::size_t>(std::min(done, n - done)) * 4);
}

class RowPainter {
public:
    RowPainter(TBitmap& b, const TRect* back, TColor backColor, const TModuleLayout& m, TColor symbolColor)
        : m_(m), width_(b.Width()), height_(b.Height()), stride_(b.RowBytes()),
          base_(b.Height() > 0 ? b.ScanLine(0) : nullptr), backPixel_(memoryPixel(b, backColor)),
          darkPixel_(memoryPixel(b, symbolColor))
    {
        if (back) background_ = clip(*back, width_, height_);
        hasBackground_ = back != nullptr && !background_.empty();
    }

    void paint()
    {
        if (base_ == nullptr) return;
        for (std::int32_t r = 0; r < m_.modules; ++r) band(r);
        backgroundRows();
    }

private:
    std::uint32_t* row(std::int32_t y) const { return reinterpret_cast<std::uint32_t*>(base_ + std::size_t(y) * stride_); }

    // The rows of module row r, and the runs' spans in them, as FillRect clips.
    Span bandRows(std::int32_t r) const
    {
        const std::int32_t top = add(m_.y0, r * m_.pxmag);
        return clip({0, top, 0, add(top, m_.pxmag)}, width_, height_).rows;
    }

    std::int32_t runsOf(std::int32_t r, Span (&runs)[maxRuns]) const
    {
        // The row's dark flags as bits, then the runs between the changes.
        std::uint64_t dark[3] = {};
        const std::uint8_t* line = m_.symbol + std::size_t(r) * m_.stride;
        std::int32_t k = 0;
        if constexpr (std::endian::native == std::endian::little)
            for (; k + 8 <= m_.modules; k += 8) { // 8 flags to 8 bits: byte i's flag lands in bit 56 + i
                std::uint64_t v;
                std::memcpy(&v, line + k, 8);
                const std::uint64_t flags = v >> 1 & 0x0101010101010101u; // the dark flag, bit 1
                dark[k >> 6] |= (flags * 0x0102040810204080u >> 56) << (k & 63);
            }
        for (; k < m_.modules; ++k) dark[k >> 6] |= std::uint64_t{line[k] >> 1 & 1u} << (k & 63);
        std::int32_t count = 0;
        for (std::int32_t c = nextFrom(dark, 0, true); c < m_.modules;) {
            const std::int32_t e = std::min(nextFrom(dark, c, false), m_.modules);
            const Span span =
                clip({add(m_.x0, c * m_.pxmag), 0, add(m_.x0, e * m_.pxmag), 1}, width_, height_).columns;
            if (!span.empty()) runs[count++] = span;
            c = nextFrom(dark, e, true);
        }
        return count;
    }

    // The first module from c on (up to 192) whose bit is set, or clear.
    static std::int32_t nextFrom(const std::uint64_t (&bits)[3], std::int32_t c, bool set)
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

    // The rows of module row r: the first painted, the others copied from it where
    // one span covers every pixel they get.
    void band(std::int32_t r)
    {
        const Span rows = bandRows(r);
        if (rows.empty()) return;
        Span runs[maxRuns];
        const std::int32_t count = runsOf(r, runs);
        paintRow(rows.left, runs, count);
        const bool covered = inBackground(rows.left) &&
                             std::all_of(runs, runs + count, [&](const Span& s) {
                                 return s.left >= background_.columns.left && s.right <= background_.columns.right;
                             });
        for (std::int32_t y = rows.left + 1; y < rows.right; ++y) {
            if (covered && inBackground(y)) copy(y, rows.left, background_.columns);
            else paintRow(y, runs, count);
        }
    }

    void copy(std::int32_t to, std::int32_t from, const Span& s) const
    {
        std::memcpy(row(to) + s.left, row(from) + s.left, std::size_t(s.right - s.left) * 4);
    }

    // Whether row y belongs to the band of a module row.
    bool inBand(std::int32_t y) const
    {
        const std::uint32_t d = static_cast<std::uint32_t>(y) - static_cast<std::uint32_t>(m_.y0);
        const std::uint32_t r = d / static_cast<std::uint32_t>(m_.pxmag);
        if (r >= static_cast<std::uint32_t>(m_.modules)) return false;
        const Span rows = bandRows(static_cast<std::int32_t>(r));
        return y >= rows.left && y < rows.right;
    }

    // The background rows outside every band: all alike, the first filled and the
    // others copied from it.
    void backgroundRows() const
    {
        if (!hasBackground_) return;
        std::int32_t first = -1;
        for (std::int32_t y = background_.rows.left; y < background_.rows.right; ++y) {
            if (inBand(y)) continue;
            if (first < 0) {
                fill(row(y), background_.columns, backPixel_);
                first = y;
            } else {
                copy(y, first, background_.columns);
            }
        }
    }

    const TModuleLayout& m_;
    std::int32_t width_, height_;
    std::size_t stride_;
    std::uint8_t* base_;
    std::uint32_t backPixel_, darkPixel_;
    Clipped background_;
    bool hasBackground_ = false;
};

} // namespace

bool RowsPaintable(const TBitmap& bitmap)
{
    return (bitmap.PixelFormat() == pf32bit || bitmap.PixelFormat() == pfDevice) && bitmap.BitsPerPixel() == 32 &&
           bitmap.RowBytes() % 4 == 0;
}

void PaintRows(TBitmap& bitmap, const TRect* back, TColor backColor, const TModuleLayout& layout, TColor symbolColor)
{
    RowPainter(bitmap, back, backColor, layout, symbolColor).paint();
}

} // namespace tessmaru
