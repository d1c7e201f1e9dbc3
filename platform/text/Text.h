// SPDX-License-Identifier: MIT
// Text measured and rendered with FreeType, its faces found by fontconfig.
//
// A font's family (Name) is looked up with fontconfig, together with its weight
// (fsBold) and slant (fsItalic) and fontconfig's synthetic bold and oblique where
// its configuration asks for them. Each character is drawn by the first face of
// fontconfig's sorted list for that font whose character set holds it, so glyphs
// the chosen face lacks come from a face that has them (Japanese from the IPA
// faces whatever family is asked for); a character no face holds is drawn by the
// first face, as its missing-glyph box. The Windows Japanese families are tried
// as themselves first and then as the IPA faces that stand in for them
// ("ＭＳ Ｐゴシック" / "MS PGothic" as IPAPGothic, "ＭＳ ゴシック" / "MS Gothic"
// as IPAGothic, the Mincho ones as IPAPMincho and IPAMincho). An empty Name is
// "Sans".
//
// Sizes follow the platform's font height: a negative Height is the character
// (em) height in pixels; a positive Height is the cell height, which is then
// exactly the measured height; 0 is an em of 16 pixels. Em sizes are limited to
// 1..2048 pixels. The cell is the first face's Windows ascent and descent (its
// horizontal header where it has no OS/2 table), rounded to pixels; advances
// are the hinted advances rounded to whole pixels, without kerning, so that a
// text is as wide as the sum of its characters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Device.h"
#include "Graphics.h"

namespace tessmaru {

// A block of grey-level coverage (0 none .. 255 full), Width x Height, rows Pitch
// bytes apart, its top left corner at (Left, Top) from the top left corner of the
// text's cell. Valid during the call that hands it out.
struct TCoverage {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Pitch = 0;
    const std::uint8_t* Gray = nullptr;
};

// One step of a text's outline, in pixels from the top left corner of the text's
// cell (y down): move to (x0, y0), a line to it, a cubic curve through the two
// control points (x0, y0), (x1, y1) to (x2, y2), or the end of a contour. Filled
// by the nonzero winding rule.
struct TPathStep {
    enum Kind : std::uint8_t { move, line, cubic, close } kind = move;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The face that draws a character: its family as fontconfig names it first, and
// its file.
struct TFaceInfo {
    std::string Family;
    std::string File;
};

// Owns a FreeType library and small caches: the sorted face list of recent
// fonts, and open faces with their sizes (up to a few files of a few sizes each;
// when full, the least recently used is closed). Not thread-safe: one engine
// per thread.
class TTextEngine {
public:
    TTextEngine();
    ~TTextEngine();
    TTextEngine(const TTextEngine&) = delete;
    TTextEngine& operator=(const TTextEngine&) = delete;

    // The calling thread's engine, made on its first use and freed when the thread
    // ends: the screen's text engine, which measures and draws for canvases that
    // are given no engine of their own.
    static TTextEngine& Screen();

    // The advance width, the cell height and the ascent of UTF-8 text. Malformed
    // bytes are U+FFFD. An empty text has width 0 and the font's cell height.
    // Exception when fontconfig knows no face at all.
    TTextExtent Measure(const TFont& font, std::string_view utf8);
    // The advance of each character (code point), adding up to the width.
    std::vector<std::int32_t> Advances(const TFont& font, std::string_view utf8);
    // Hands sink the coverage of each glyph, then of the underline and the strike
    // line that Style asks for (the width of the text).
    void Render(const TFont& font, std::string_view utf8, const std::function<void(const TCoverage&)>& sink);
    TFaceInfo FaceFor(const TFont& font, char32_t c);
    // The glyphs of the text as Render places them, as outlines (vector pictures
    // draw them so, needing no font of their own), then the underline and strike
    // line as rectangles. Glyphs without an outline are left out.
    std::vector<TPathStep> Outline(const TFont& font, std::string_view utf8);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tessmaru
