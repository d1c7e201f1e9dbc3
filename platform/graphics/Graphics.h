// SPDX-License-Identifier: MIT
// The drawing vocabulary shared by the raster and the vector side of the platform
// layer: colours, rectangles, brush, font, the abstract canvas and graphic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "CodePage.h"

namespace tessmaru {

// 0x00BBGGRR, as the component's colour properties hold them.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

constexpr std::uint8_t GetRValue(TColor c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GetGValue(TColor c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t GetBValue(TColor c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r | (g << 8) | (TColor{b} << 16); }

// Pixels; Right and Bottom are excluded.
struct TRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The far edge of something extent pixels long from from: a text placed near the
// end of int32 ends there, beyond any picture, instead of overflowing.
constexpr std::int32_t EdgeAfter(std::int32_t from, std::int32_t extent)
{
    const std::int64_t end = std::int64_t{from} + extent;
    return end > INT32_MAX ? INT32_MAX : end < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(end);
}

enum TBrushStyle : std::uint8_t { bsSolid, bsClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font by its attributes. Name is a family that fontconfig resolves; Height is in
// pixels, negative for the character height without internal leading (as the
// platform counts it), positive for the cell height.
struct TFont {
    std::string Name = "Sans";
    std::int32_t Height = -12;
    TColor Color = clBlack;
    std::uint8_t Style = 0; // TFontStyle bits
    std::uint8_t Charset = 1;
    // The code page of the texts drawn in this font; empty: the ANSI code page.
    std::string CodePage;

    // Points at 96 dots per inch.
    std::int32_t Size() const { return (Height < 0 ? -Height : Height) * 72 / 96; }
    void SetSize(std::int32_t points) { Height = -(points * 96 + 36) / 72; }
    void Assign(const TFont& other) { *this = other; }
    bool operator==(const TFont&) const = default;
};

// A text drawn in font, as UTF-8: its bytes decoded in the font's code page.
inline std::string DecodeText(const TFont& font, std::string_view text)
{
    return font.CodePage.empty() ? FromAnsi(text) : FromCodePage(font.CodePage, text);
}

// A surface to paint on: a bitmap's canvas or a metafile's recording canvas.
// Texts are byte strings in the font's code page (the ANSI code page unless the
// font names another); they are decoded before they are measured or drawn.
class TCanvas {
public:
    virtual ~TCanvas() = default;
    TBrush Brush;
    TFont Font;

    // Fills with the brush; pixels outside the surface are clipped.
    virtual void FillRect(const TRect& r) = 0;
    virtual std::int32_t TextWidth(const std::string& text) = 0;
    virtual std::int32_t TextHeight(const std::string& text) = 0;
    // Top left corner at (x, y); with a solid brush the text's box is filled first.
    virtual void TextOut(std::int32_t x, std::int32_t y, const std::string& text) = 0;
};

// What a picture can hold: a bitmap or a metafile.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    virtual void SetWidth(std::int32_t w) = 0;
    virtual void SetHeight(std::int32_t h) = 0;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    bool Empty() const { return Width() == 0 || Height() == 0; }
};

} // namespace tessmaru
