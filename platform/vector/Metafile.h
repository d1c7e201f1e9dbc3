// SPDX-License-Identifier: MIT
// The metafile: a recording of fills and texts with a size, and the canvas that
// records it. Writers for EMF, WMF and SVG live in EmfWriter.h, WmfWriter.h and
// SvgWriter.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Device.h"
#include "Graphics.h"
#include "WinTypes.h"

namespace tessmaru {

// A solid fill of Rect (right and bottom edges excluded) in Color.
struct TFillRecord {
    TRect Rect;
    TColor Color = clBlack;
    bool operator==(const TFillRecord& o) const
    {
        return Rect.Left == o.Rect.Left && Rect.Top == o.Rect.Top && Rect.Right == o.Rect.Right &&
               Rect.Bottom == o.Rect.Bottom && Color == o.Color;
    }
};

// Text (ANSI code page bytes) in Font with the top left corner of its cell at
// (X, Y). Extent is the box the reference device measured; Box is the colour that
// fills that box first, none for a transparent text. Advances holds the advance of
// each character (code point of the decoded text), as the reference device placed
// them; they add up to Extent.Width, so a reader that places characters one by one
// fills the same box.
struct TTextRecord {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::string Text;
    TFont Font;
    std::optional<TColor> Box;
    TTextExtent Extent;
    std::vector<std::int32_t> Advances;
    bool operator==(const TTextRecord&) const = default;
};

using TMetafileRecord = std::variant<TFillRecord, TTextRecord>;

// An enhanced metafile: the drawing (records in painting order, in pixels) and
// the picture's size. The size is kept in pixels; the size in hundredths of a
// millimetre follows from it at 96 dots per inch. Records may reach outside the
// size: readers clip them.
class TMetafile : public TGraphic {
public:
    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    // Negative sizes become 0.
    void SetWidth(std::int32_t w) override { width_ = w < 0 ? 0 : w; }
    void SetHeight(std::int32_t h) override { height_ = h < 0 ? 0 : h; }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafile>(*this); }

    // px * 2540 / 96, rounded half up.
    std::int32_t MMWidth() const { return ToHundredthsMM(width_); }
    std::int32_t MMHeight() const { return ToHundredthsMM(height_); }
    static constexpr std::int32_t ToHundredthsMM(std::int32_t px)
    {
        return static_cast<std::int32_t>((std::int64_t{px} * 2540 + 48) / 96);
    }

    const std::vector<TMetafileRecord>& Records() const { return records_; }
    // What a TMetafileCanvas stores when it is freed: the drawing is replaced.
    void SetRecords(std::vector<TMetafileRecord> records) { records_ = std::move(records); }
    // Drops the drawing and the size.
    void Clear();

    // The enhanced-metafile handle: the metafile itself.
    HENHMETAFILE Handle() const { return this; }

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<TMetafileRecord> records_;
};

// Records the canvas calls for a metafile. The metafile shows nothing of them
// until the canvas is destroyed; then its drawing becomes what was recorded (the
// previous drawing is dropped; the size is left alone). The metafile must outlive
// the canvas.
//
// FillRect records nothing for an empty rectangle or a clear brush. TextOut
// records the measured box and, with a solid brush, the brush colour to fill it.
// Texts are measured by the reference device (the screen when null).
class TMetafileCanvas : public TCanvas {
public:
    TMetafileCanvas(TMetafile& metafile, HDC referenceDevice);
    ~TMetafileCanvas() override;
    TMetafileCanvas(const TMetafileCanvas&) = delete;
    TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

    void FillRect(const TRect& r) override;
    std::int32_t TextWidth(const std::string& text) override;
    std::int32_t TextHeight(const std::string& text) override;
    void TextOut(std::int32_t x, std::int32_t y, const std::string& text) override;

private:
    TTextExtent measure(const std::string& text) const;
    std::vector<std::int32_t> advances(const std::string& utf8) const;

    TMetafile& metafile_;
    HDC reference_;
    std::vector<TMetafileRecord> records_;
};

} // namespace tessmaru
