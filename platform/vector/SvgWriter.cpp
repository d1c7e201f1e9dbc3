// SPDX-License-Identifier: MIT
#include "SvgWriter.h"

#include <cstdio>

#include "CodePage.h"
#include "FileIO.h"
#include "MetafilePlan.h"
#include "Utf8.h"

namespace tessmaru {
namespace {

// Builds an SVG document as one string. The shorter SvgText overloads end in the one that takes a
// style; it walks PageSteps in paint order and appends a path for a fill run or a text element for
// a text, so later elements lie over earlier ones. The helpers here each return a finished
// fragment, with colours, alpha and escaped text already in attribute form. SaveSvg hands the
// finished string to WriteWholeFile.
std::string hex(TColor c)
{
    // Exactly '#', six digits and the terminating zero.
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return s;
}

// Characters that XML 1.0 cannot carry at all become U+FFFD.
std::string escaped(std::string_view utf8)
{
    std::u32string chars = DecodeUtf8(utf8);
    std::string out;
    for (char32_t c : chars) {
        switch (c) {
        // The continue belongs to the for loop, so an entity skips the check and the encoding
        // below.
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        default: break;
        }
        // Below 0x20 only tab, line feed and carriage return pass; U+0001, for one, is replaced.
        const bool allowed = c >= 0x20 ? (c != 0xFFFE && c != 0xFFFF) : (c == '\t' || c == '\n' || c == '\r');
        out += EncodeUtf8(std::u32string(1, allowed ? c : char32_t{0xFFFD}));
    }
    return out;
}

std::string opacity(std::uint8_t alpha)
{
    // No attribute is needed when opaque, since fill-opacity is 1 by default; 128 gives 0.502.
    if (alpha == 255) return "";
    char s[32];
    std::snprintf(s, sizeof s, " fill-opacity=\"%.3g\"", alpha / 255.0);
    return s;
}

std::string path(const TFillRun& run, const std::string& extra = "")
{
    std::string d;
    for (const auto& r : run.Rects) {
        // After the absolute corner the sides are relative, the last one running back: (2, 3, 5,
        // 7) gives M2 3h3v4h-3z.
        d += 'M' + std::to_string(r.Left) + ' ' + std::to_string(r.Top) + 'h' + std::to_string(r.Right - r.Left) + 'v' +
             std::to_string(r.Bottom - r.Top) + 'h' + std::to_string(r.Left - r.Right) + 'z';
    }
    return "<path fill=\"" + hex(run.Color) + '"' + extra + " d=\"" + d + "\"/>\n";
}

// SVG knows the em size only: a negative height is that size, a positive one (the
// cell, internal leading included) is taken as it stands, a little large; 0 is the
// text engine's default size.
std::int32_t emSize(const TTextRecord& t)
{
    constexpr std::int32_t defaultEm = 16;
    if (t.Font.Height == 0) return defaultEm;
    return t.Font.Height < 0 ? -t.Font.Height : t.Font.Height;
}

std::string text(const TTextRecord& t, const std::string& extra = "")
{
    // SVG places text by its baseline while Y is the top, so the ascent is added, in 64 bits lest
    // the sum overflow.
    std::string s = "<text x=\"" + std::to_string(t.X) + "\" y=\"" + std::to_string(std::int64_t{t.Y} + t.Extent.Ascent) +
                    "\" font-family=\"" + escaped(t.Font.Name) + ", sans-serif\" font-size=\"" + std::to_string(emSize(t)) +
                    "\" fill=\"" + hex(t.Font.Color) + '"' + extra;
    if (t.Font.Style & fsBold) s += " font-weight=\"bold\"";
    if (t.Font.Style & fsItalic) s += " font-style=\"italic\"";
    // Both decorations share one attribute, because XML forbids giving the same attribute twice.
    if (t.Font.Style & (fsUnderline | fsStrikeOut)) {
        s += " text-decoration=\"";
        if (t.Font.Style & fsUnderline) s += "underline";
        if ((t.Font.Style & fsUnderline) && (t.Font.Style & fsStrikeOut)) s += ' ';
        if (t.Font.Style & fsStrikeOut) s += "line-through";
        s += '"';
    }
    // Without xml:space a viewer would collapse runs of spaces.
    return s + " xml:space=\"preserve\">" + escaped(DecodeText(t.Font, t.Text)) + "</text>\n";
}

} // namespace

std::string SvgText(const TMetafile& metafile) { return SvgText(metafile, metafile.Width(), metafile.Height()); }

std::string SvgText(const TMetafile& metafile, std::int32_t width, std::int32_t height)
{
    TPageStyle style;
    style.width = width;
    style.height = height;
    return SvgText(metafile, style);
}

std::string SvgText(const TMetafile& metafile, const TPageStyle& style)
{
    // The viewBox stays in pixels whatever the dpi; only width and height change unit, so the
    // coordinates need no scaling.
    const std::string w = std::to_string(style.width), h = std::to_string(style.height);
    auto physical = [&](std::int32_t pixels) {
        if (style.dpi <= 0) return std::to_string(pixels);
        char s[32];
        // 300 pixels at 300 dpi are 72 points, written as 25.400mm.
        std::snprintf(s, sizeof s, "%.3fmm", PagePoints(pixels, style.dpi) * 25.4 / 72);
        return std::string(s);
    };
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                      physical(style.width) + "\" height=\"" + physical(style.height) + "\" viewBox=\"0 0 " + w + ' ' + h +
                      "\">\n<g shape-rendering=\"crispEdges\">\n";
    auto alphaOf = [&](TColor c) { return opacity(c == style.dark ? style.darkAlpha : style.lightAlpha); };
    for (const auto& step : PageSteps(metafile, style)) {
        if (const auto* run = std::get_if<TFillRun>(&step)) {
            svg += path(*run, alphaOf(run->Color));
        } else {
            const TTextRecord& t = *std::get<const TTextRecord*>(step);
            svg += text(t, alphaOf(t.Font.Color));
        }
    }
    return svg + "</g>\n</svg>\n";
}

void SaveSvg(const TMetafile& metafile, const std::string& path)
{
    const std::string svg = SvgText(metafile);
    WriteWholeFile(path, svg.data(), svg.size());
}

} // namespace tessmaru
