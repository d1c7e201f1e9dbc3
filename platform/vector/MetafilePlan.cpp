// SPDX-License-Identifier: MIT
#include "MetafilePlan.h"

#include <limits>

#include "CodePage.h"

namespace tessmaru {
namespace {

// Turns a metafile's records into painting steps, and picks the character set and coordinate size
// for the writers. The planner takes records in painting order: a fill joins the run at the end of
// the list when the colour matches and the run has room, and opens a new run otherwise, so a text
// between two fills splits them. With a limit of 2, three red fills in a row give runs of 2 and 1;
// a limit of 0 counts as 1. take() moves the steps out, so it comes last.
class Planner {
public:
    explicit Planner(std::size_t maxRun) : maxRun_(maxRun == 0 ? 1 : maxRun) {}

    void fill(const TRect& r, TColor color)
    {
        if (r.Right <= r.Left || r.Bottom <= r.Top) return;
        auto* run = steps_.empty() ? nullptr : std::get_if<TFillRun>(&steps_.back());
        if (!run || run->Color != color || run->Rects.size() >= maxRun_) {
            steps_.emplace_back(TFillRun{color, {}});
            run = &std::get<TFillRun>(steps_.back());
        }
        run->Rects.push_back(r);
    }

    void text(const TTextRecord& t)
    {
        // The box goes in first, so that the text ends up over it; a text without characters still
        // leaves its box.
        if (t.Box) fill({t.X, t.Y, EdgeAfter(t.X, t.Extent.Width), EdgeAfter(t.Y, t.Extent.Height)}, *t.Box);
        // Keeps the address of the record, so the metafile must stay alive and unchanged while the
        // steps are in use.
        if (!t.Text.empty()) steps_.emplace_back(&t);
    }

    std::vector<TPaintStep> take() { return std::move(steps_); }

private:
    std::size_t maxRun_;
    std::vector<TPaintStep> steps_;
};

// Windows character sets of the double-byte and the common single-byte code pages.
struct CharsetOf {
    const char* codePage;
    std::uint8_t charset;
};
constexpr CharsetOf charsets[] = {
    {"932", 128},  // SHIFTJIS_CHARSET
    {"936", 134},  // GB2312_CHARSET
    {"949", 129},  // HANGUL_CHARSET
    {"950", 136},  // CHINESEBIG5_CHARSET
    {"1250", 238}, // EASTEUROPE_CHARSET
    {"1251", 204}, // RUSSIAN_CHARSET
    {"1252", 0},   // ANSI_CHARSET
    {"1253", 161}, // GREEK_CHARSET
    {"1254", 162}, // TURKISH_CHARSET
    {"1255", 177}, // HEBREW_CHARSET
    {"1256", 178}, // ARABIC_CHARSET
    {"1257", 186}, // BALTIC_CHARSET
    {"874", 222},  // THAI_CHARSET
};
constexpr std::uint8_t defaultCharset = 1;

} // namespace

std::vector<TPaintStep> PaintSteps(const TMetafile& metafile, std::size_t maxRun)
{
    Planner plan(maxRun);
    for (const auto& record : metafile.Records()) {
        if (const auto* f = std::get_if<TFillRecord>(&record)) plan.fill(f->Rect, f->Color);
        else plan.text(std::get<TTextRecord>(record));
    }
    return plan.take();
}

std::uint8_t CharsetForCodePage(std::uint8_t fontCharset, const std::string& fontCodePage)
{
    if (fontCharset != defaultCharset) return fontCharset;
    const std::string& page = fontCodePage.empty() ? AnsiCodePage() : fontCodePage;
    // The match is exact: a name spelt differently, such as cp932, ends at the default set.
    for (const auto& c : charsets)
        if (page == c.codePage) return c.charset;
    return defaultCharset;
}

bool Fits16(const TRect& r)
{
    constexpr auto lo = std::numeric_limits<std::int16_t>::min();
    constexpr auto hi = std::numeric_limits<std::int16_t>::max();
    for (std::int32_t v : {r.Left, r.Top, r.Right, r.Bottom})
        if (v < lo || v > hi) return false;
    return true;
}

} // namespace tessmaru
