// SPDX-License-Identifier: MIT
// The raster bitmap and its canvas.
//
// A bitmap is always held device-independent: rows of packed pixels, top row
// first, each row padded to a multiple of 4 bytes, in the layouts of a Windows DIB:
//
//   pf1bit   8 pixels a byte, pixel x in bit 7 - (x mod 8) of byte x / 8
//   pf4bit   2 pixels a byte, even x in the high half, odd x in the low half
//   pf8bit   1 byte a pixel
//   pf15bit  2 bytes little-endian, 0RRRRRGG GGGBBBBB
//   pf16bit  2 bytes little-endian, RRRRRGGG GGGBBBBB
//   pf24bit  3 bytes B, G, R
//   pf32bit  4 bytes B, G, R, X
//   pfDevice the screen's own form: 4 bytes B, G, R, X
//   pfCustom a layout of its own (bit fields in another order): 4 bytes R, G, B, X
//
// 1, 4 and 8 bits are palette indexes; the other formats hold colours directly.
// The X byte is written 0 and otherwise left alone. A fresh bitmap is pfDevice,
// like the platform's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Graphics.h"

namespace tessmaru {

enum TPixelFormat : std::uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Bits per pixel in the bitmap's header: 16 for pf15bit, 32 for pfDevice and
// pfCustom.
int BitsPerPixelOf(TPixelFormat format);
constexpr bool IsIndexed(TPixelFormat format) { return format == pf1bit || format == pf4bit || format == pf8bit; }

// The palette a bitmap of an indexed format gets when it has none that fits:
// black and white for 1 bit, the 16 standard colours for 4 bits, a 6 x 6 x 6
// colour cube followed by 40 greys for 8 bits. Empty for the other formats.
std::vector<TColor> DefaultPalette(TPixelFormat format);

class TBitmapCanvas;

// Storage for pixel words. On 64-byte boundaries: row 0 starts a cache line, and the
// 16- or 32-byte pieces of a row, taken at multiples of their size, never straddle
// two lines when RowBytes is such a multiple too. Left unset when made: the bitmap writes every word of a new
// buffer itself before anyone reads it, and a second pass over megabytes costs.
template <class T>
struct TPixelAllocator {
    using value_type = T;
    static constexpr std::align_val_t alignment{64};

    TPixelAllocator() = default;
    template <class U>
    TPixelAllocator(const TPixelAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, alignment); }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const TPixelAllocator&, const TPixelAllocator&) { return true; }
};

class TBitmap : public TGraphic {
public:
    // Empty (0 x 0), pfDevice.
    TBitmap();
    // Every pixel white.
    TBitmap(std::int32_t width, std::int32_t height, TPixelFormat format = pfDevice);
    ~TBitmap() override;
    // A copy takes pixels, format and palette, and gets a canvas of its own in the
    // default state; a move takes the canvas along.
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(TBitmap&& other) noexcept;

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    // The top left content stays; new pixels are white (for an indexed format: the
    // palette entry nearest to white). Negative sizes become 0. Exception when the
    // pixels would take more than 2 GiB.
    void SetWidth(std::int32_t w) override { SetSize(w, height_); }
    void SetHeight(std::int32_t h) override { SetSize(width_, h); }
    void SetSize(std::int32_t w, std::int32_t h);
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TBitmap>(*this); }

    TPixelFormat PixelFormat() const { return format_; }
    // Converts every pixel to the new format by its colour. Into an indexed format
    // the present palette is kept when it fits the new depth, otherwise the new
    // depth's default palette is taken; each colour becomes its nearest entry.
    void SetPixelFormat(TPixelFormat format);
    int BitsPerPixel() const { return BitsPerPixelOf(format_); }

    // 2 to 2^bits entries for an indexed format (a fresh or converted bitmap has
    // the default one), empty for the others.
    const std::vector<TColor>& Palette() const { return palette_; }
    // Pixels keep their indexes. Exception for an empty palette or more than
    // 2^bits entries on an indexed format, and for any entries on another format.
    void SetPalette(std::vector<TColor> entries);

    // Bytes from one row to the next: ((Width * bits + 31) / 32) * 4.
    std::int32_t RowBytes() const { return static_cast<std::int32_t>(rowBytes_); }
    // The first byte of row y (0 at the top); the rows lie one after the other,
    // RowBytes() apart, row 0 on a 64-byte boundary. Valid until the size or the
    // format changes. ERangeError for y outside 0..Height-1.
    std::uint8_t* ScanLine(std::int32_t y);
    const std::uint8_t* ScanLine(std::int32_t y) const;

    // The stored value of a pixel: the palette index for an indexed format, the
    // packed bits of the layout above for the others (pf24bit: 0xRRGGBB, pf32bit
    // and pfDevice: 0x00RRGGBB, pfCustom: 0x00BBGGRR). SetRawPixel keeps the bits
    // that fit. ERangeError outside the bitmap.
    std::uint32_t RawPixel(std::int32_t x, std::int32_t y) const;
    void SetRawPixel(std::int32_t x, std::int32_t y, std::uint32_t value);
    // The pixel as a colour; an index beyond the palette reads as black.
    TColor Pixel(std::int32_t x, std::int32_t y) const;
    // The nearest colour the format holds (nearest palette entry, the first of
    // equals; 5 or 6 bits a channel for pf15bit and pf16bit).
    void SetPixel(std::int32_t x, std::int32_t y, TColor color);

    // The stored value that stands for color in this bitmap, as SetPixel stores it.
    std::uint32_t RawOf(TColor color) const;
    TColor ColorOf(std::uint32_t raw) const;

    // The canvas that paints on this bitmap, owned by it; made on first use.
    TCanvas& Canvas();

    // Same size, format, palette and stored pixels; row padding is not compared.
    bool operator==(const TBitmap& other) const;

private:
    friend class TBitmapCanvas;
    void checkPoint(std::int32_t x, std::int32_t y) const;
    std::uint8_t* row(std::int32_t y) { return reinterpret_cast<std::uint8_t*>(words_.data()) + y * rowBytes_; }
    const std::uint8_t* row(std::int32_t y) const
    {
        return reinterpret_cast<const std::uint8_t*>(words_.data()) + y * rowBytes_;
    }
    std::uint32_t* wordRow(std::int32_t y) { return words_.data() + y * (rowBytes_ / 4); }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    TPixelFormat format_ = pfDevice;
    std::size_t rowBytes_ = 0;
    std::vector<TColor> palette_;
    // Held as 32-bit words so that rows are aligned for word-wide fills.
    std::vector<std::uint32_t, TPixelAllocator<std::uint32_t>> words_;
    std::unique_ptr<TBitmapCanvas> canvas_;
};

// Same size and the same colour at every pixel, whatever the formats.
bool SameColors(const TBitmap& a, const TBitmap& b);

class TTextEngine;

// Paints on a bitmap. FillRect and TextOut clip to the bitmap; a clear brush
// fills nothing. Text is decoded from the ANSI code page and drawn in Font.Color
// with grey-level coverage blended onto colour formats; on indexed formats a
// pixel takes the palette entry nearest to Font.Color where the glyph covers at
// least half of it. Texts are measured and drawn by engine, or by the calling
// thread's engine when it is null.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap& bitmap, TTextEngine* engine = nullptr);

    void FillRect(const TRect& r) override;
    std::int32_t TextWidth(const std::string& text) override;
    std::int32_t TextHeight(const std::string& text) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::string& text) override;

private:
    friend class TBitmap;
    TTextEngine& engine() const;

    TBitmap* bitmap_;
    TTextEngine* engine_;
};

} // namespace tessmaru
