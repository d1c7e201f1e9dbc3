// SPDX-License-Identifier: MIT
#include "PageWriter.h"

#include <cmath>
#include <cstdio>
#include <variant>

#include "CodePage.h"
#include "MetafilePlan.h"
#include "Text.h"

namespace tessmaru {
namespace {

// A number as short as it can be written: up to three decimals, no trailing zeros.
void number(std::string& out, double v)
{
    char s[32];
    // Rounds first, so that 2.9996 counts as whole and becomes 3, and -0.0001 becomes 0 without a
    // sign.
    const double r = std::round(v * 1000) / 1000;
    if (r == std::floor(r) && std::fabs(r) < 1e15) {
        std::snprintf(s, sizeof s, "%lld", static_cast<long long>(r));
    } else {
        std::snprintf(s, sizeof s, "%.3f", r);
        for (char* e = s + std::char_traits<char>::length(s) - 1; *e == '0'; --e) *e = 0;
    }
    out += s;
}

// The scale of the page's transform, in full: a rounded one would move the far
// edge of a large drawing off the page's.
void factor(std::string& out, double v)
{
    char s[32];
    // At 110 dpi the factor is 0.654545455; number() would write 0.655, which over 10000 pixels is
    // about 4.5 points too far.
    std::snprintf(s, sizeof s, "%.9g", v);
    out += s;
}

void integer(std::string& out, std::int32_t v)
{
    char s[16];
    const int n = std::snprintf(s, sizeof s, "%d", v);
    out.append(s, static_cast<std::size_t>(n));
}

// Both languages take the same operands in the same order; only the names differ.
struct Language {
    const char* rgb;   // r g b
    const char* cmyk;  // c m y k
    const char* rect;  // x y w h
    const char* move;  // x y
    const char* line;  // x y
    const char* curve; // x1 y1 x2 y2 x3 y3
    const char* close;
    const char* fill;
};
// These names are not built in: the prolog that EpsText writes defines them.
constexpr Language postScript{"rgb", "cmyk", "R", "M", "L", "C", "Z", "F"};
constexpr Language pdf{"rg", "k", "re", "m", "l", "c", "h", "f"};

void colour(std::string& out, const Language& lang, TColor c, bool cmyk)
{
    const double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    const double values[4] = {r, g, b, 0};
    double shown[4];
    if (cmyk) {
        // Black as K alone, as print wants it.
        const double k = 1 - std::max({r, g, b});
        // k reaches 1 for pure black, where the division would be by 0. The colour (255, 128, 0)
        // has k 0 and is written as 0 0.498 1 0.
        for (int i = 0; i < 3; ++i) shown[i] = k >= 1 ? 0 : (1 - values[i] - k) / (1 - k);
        shown[3] = k;
    } else {
        for (int i = 0; i < 3; ++i) shown[i] = values[i];
    }
    for (int i = 0; i < (cmyk ? 4 : 3); ++i) {
        number(out, shown[i]);
        out += ' ';
    }
    out += cmyk ? lang.cmyk : lang.rgb;
    out += '\n';
}

// The drawing in pixel coordinates, y down; the caller's transform puts it on the page.
class Drawing {
public:
    // Keeps references to lang, style and out, which must outlive it, and appends to out. Without
    // alpha no transparency is written.
    Drawing(const Language& lang, const TPageStyle& style, std::string& out, std::string (*alpha)(std::uint8_t) = nullptr)
        : lang_(lang), style_(style), out_(out), alpha_(alpha)
    {
    }

    void draw(const TMetafile& metafile)
    {
        for (const auto& step : PageSteps(metafile, style_)) {
            if (const auto* run = std::get_if<TFillRun>(&step)) fills(*run);
            else text(*std::get<const TTextRecord*>(step));
        }
    }

private:
    void paint(TColor c)
    {
        // A colour other than dark takes the light alpha, so the names written can only be those
        // that PdfBytes defines.
        if (alpha_) out_ += alpha_(c == style_.dark ? style_.darkAlpha : style_.lightAlpha);
        colour(out_, lang_, c, style_.cmyk);
    }

    void fills(const TFillRun& run)
    {
        paint(run.Color);
        for (const TRect& r : run.Rects) {
            integer(out_, r.Left);
            out_ += ' ';
            integer(out_, r.Top);
            out_ += ' ';
            integer(out_, r.Right - r.Left);
            out_ += ' ';
            integer(out_, r.Bottom - r.Top);
            out_ += ' ';
            out_ += lang_.rect;
            out_ += '\n';
        }
        // One fill for the whole run, so overlapping rectangles are painted once, even when the
        // colour is translucent.
        out_ += lang_.fill;
        out_ += '\n';
    }

    void point(double x, double y)
    {
        number(out_, x);
        out_ += ' ';
        number(out_, y);
        out_ += ' ';
    }

    void text(const TTextRecord& t)
    {
        // Texts are drawn as filled outlines, so the page refers to no font. The outline's points
        // are relative to the text's corner (X, Y).
        const std::vector<TPathStep> path = TTextEngine::Screen().Outline(t.Font, FromAnsi(t.Text));
        if (path.empty()) return;
        paint(t.Font.Color);
        for (const TPathStep& s : path) {
            switch (s.kind) {
            case TPathStep::move:
                point(t.X + s.x0, t.Y + s.y0);
                out_ += lang_.move;
                break;
            case TPathStep::line:
                point(t.X + s.x0, t.Y + s.y0);
                out_ += lang_.line;
                break;
            case TPathStep::cubic:
                point(t.X + s.x0, t.Y + s.y0);
                point(t.X + s.x1, t.Y + s.y1);
                point(t.X + s.x2, t.Y + s.y2);
                out_ += lang_.curve;
                break;
            case TPathStep::close: out_ += lang_.close; break;
            }
            out_ += '\n';
        }
        out_ += lang_.fill;
        out_ += '\n';
    }

    const Language& lang_;
    const TPageStyle& style_;
    std::string& out_;
    std::string (*alpha_)(std::uint8_t);
};

// 96 dpi gives 0.75 points per pixel; a dpi of 0 or below gives 1.
double pointsPerPixel(std::int32_t dpi) { return dpi > 0 ? 72.0 / dpi : 1.0; }

std::string pdfAlpha(std::uint8_t a) { return "/A" + std::to_string(a) + " gs\n"; }

} // namespace

std::vector<TPaintStep> PageSteps(const TMetafile& metafile, const TPageStyle& style)
{
    std::vector<TPaintStep> steps = PaintSteps(metafile, SIZE_MAX);
    if (!style.transparent || steps.empty() || !std::holds_alternative<TFillRun>(steps.front())) return steps;
    // The colour of the first step, when that is a fill, counts as the background, and every run
    // of that colour goes, wherever it stands, text boxes included. It is copied because erase_if
    // moves the steps about.
    const TColor background = std::get<TFillRun>(steps.front()).Color;
    std::erase_if(steps, [&](const TPaintStep& s) {
        const auto* run = std::get_if<TFillRun>(&s);
        return run && run->Color == background;
    });
    return steps;
}

// Rounded to the three decimals number() writes, so the page box and the flip use the same height:
// 100 pixels at 110 dpi give 65.455.
double PagePoints(std::int32_t pixels, std::int32_t dpi) { return std::round(pixels * pointsPerPixel(dpi) * 1000) / 1000; }

std::string EpsText(const TMetafile& metafile, const TPageStyle& style)
{
    const double w = PagePoints(style.width, style.dpi), h = PagePoints(style.height, style.dpi);
    std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: tessmaru\n%%BoundingBox: 0 0 ";
    // This box takes whole numbers, so it is rounded up to hold the page: 65.455 becomes 66.
    integer(eps, static_cast<std::int32_t>(std::ceil(w)));
    eps += ' ';
    integer(eps, static_cast<std::int32_t>(std::ceil(h)));
    eps += "\n%%HiResBoundingBox: 0 0 ";
    number(eps, w);
    eps += ' ';
    number(eps, h);
    // R takes x y w h. The roll brings x y to the top for moveto, leaving w h; copies of these
    // draw the edge to the right and the one down, and the remaining w, negated, the one back
    // before closepath.
    eps += "\n%%LanguageLevel: 2\n%%Pages: 1\n%%EndComments\n"
           "%%BeginProlog\n"
           "/R { 4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath } bind def\n"
           "/M /moveto load def /L /lineto load def /C /curveto load def /Z /closepath load def /F /fill load def\n"
           "/rgb /setrgbcolor load def /cmyk /setcmykcolor load def\n"
           "%%EndProlog\n%%Page: 1 1\nsave\n0 ";
    // Moves the origin to the top left and, with the negative y scale below, turns y downwards:
    // pixel row 0 lands at h, the bottom edge of the page at 0.
    number(eps, h);
    eps += " translate ";
    factor(eps, pointsPerPixel(style.dpi));
    eps += " dup neg scale\n";
    Drawing(postScript, style, eps).draw(metafile);
    return eps + "restore\nshowpage\n%%EOF\n";
}

std::vector<std::uint8_t> PdfBytes(const TMetafile& metafile, const TPageStyle& style)
{
    const double w = PagePoints(style.width, style.dpi), h = PagePoints(style.height, style.dpi);
    const bool alpha = style.darkAlpha != 255 || style.lightAlpha != 255;
    // The second matrix applies to the pixels first: at 96 dpi on a page 75 points high, y 40 is
    // scaled to 30 and then flipped to 45.
    std::string content = "1 0 0 -1 0 ";
    number(content, h);
    content += " cm ";
    factor(content, pointsPerPixel(style.dpi));
    content += " 0 0 ";
    factor(content, pointsPerPixel(style.dpi));
    content += " 0 0 cm\n";
    Drawing(pdf, style, content, alpha ? pdfAlpha : nullptr).draw(metafile);

    std::string box;
    number(box, w);
    box += ' ';
    number(box, h);
    std::string resources;
    if (alpha) {
        std::vector<std::uint8_t> alphas = {style.darkAlpha};
        if (style.lightAlpha != style.darkAlpha) alphas.push_back(style.lightAlpha);
        for (const std::uint8_t a : alphas) {
            std::string ca;
            number(ca, a / 255.0);
            resources += "/A" + std::to_string(a) + " << /Type /ExtGState /ca " + ca + " /CA " + ca + " >> ";
        }
    }
    // The position sets the object number: the references 2 0 R, 3 0 R and 4 0 R, and the
    // trailer's root 1 0 R, hold only in this order.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] /Contents 4 0 R /Resources << " +
            (alpha ? "/ExtGState << " + resources + ">> " : std::string()) + ">> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        // Noted before the object is written; the 15 header bytes put object 1 at offset 15.
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    // One entry more than there are objects, because entry 0 heads the list of free ones.
    file += "xref\n0 " + std::to_string(std::size(objects) + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t at : offsets) {
        char line[24];
        // Each entry must be exactly 20 bytes, hence the ten-digit offset and the blank before the
        // newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(std::size(objects) + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return {file.begin(), file.end()};
}

} // namespace tessmaru
