// SPDX-License-Identifier: MIT
// FreeType glyphs on fontconfig's sorted face lists.
#include "Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "Errors.h"
#include "LazyLibrary.h"
#include "Strings.h"
#include "Utf8.h"

namespace tessmaru {
namespace {

// FreeType and fontconfig are opened at the first text measured or drawn: most
// pictures have none.
#define TESSMARU_FREETYPE_FUNCTIONS(X)                                                                                      \
    X(FT_Done_Face)                                                                                                         \
    X(FT_Done_FreeType)                                                                                                     \
    X(FT_Get_Char_Index)                                                                                                    \
    X(FT_Get_Sfnt_Table)                                                                                                    \
    X(FT_GlyphSlot_Embolden)                                                                                                \
    X(FT_Init_FreeType)                                                                                                     \
    X(FT_Load_Glyph)                                                                                                        \
    X(FT_MulFix) X(FT_New_Face) X(FT_Outline_Decompose) X(FT_Render_Glyph) X(FT_Set_Char_Size) X(FT_Set_Transform)
// Turns a font and a UTF-8 text into measured cells, grey coverage blocks or outline paths. Each
// public request goes through layout, which trims the face cache, finds the font's sorted
// candidates, picks the primary one that sets the cell, and gives each code point a face, a glyph
// and a pen position. Measuring reads its numbers off that result; drawing loads each glyph again
// from its recorded face, then adds the underline and strike line. A layout holds bare pointers
// into the engine's faces and lists, so it is good only until the next layout on the same engine.
TESSMARU_LAZY_TABLE(FreeType, "libfreetype.so.6", "drawing text", TESSMARU_FREETYPE_FUNCTIONS)
#define TESSMARU_FONTCONFIG_FUNCTIONS(X)                                                                                    \
    X(FcCharSetCopy)                                                                                                        \
    X(FcCharSetDestroy)                                                                                                     \
    X(FcCharSetHasChar)                                                                                                     \
    X(FcConfigSubstitute)                                                                                                   \
    X(FcDefaultSubstitute)                                                                                                  \
    X(FcFontRenderPrepare)                                                                                                  \
    X(FcFontSetDestroy)                                                                                                     \
    X(FcFontSort)                                                                                                           \
    X(FcInit)                                                                                                               \
    X(FcPatternAddInteger)                                                                                                  \
    X(FcPatternAddString) X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternGetBool) X(FcPatternGetCharSet)                 \
        X(FcPatternGetInteger) X(FcPatternGetMatrix) X(FcPatternGetString)
TESSMARU_LAZY_TABLE(Fontconfig, "libfontconfig.so.1", "finding fonts", TESSMARU_FONTCONFIG_FUNCTIONS)
const FreeType& ft() { return LibraryTable<FreeType>(); }
const Fontconfig& fc() { return LibraryTable<Fontconfig>(); }

// Windows families that the machines lack, and the faces of fonts-ipafont that
// stand in for them (same design: proportional or fixed, gothic or mincho).
struct Alias {
    std::string_view family;
    std::string_view standIn;
};
constexpr std::array<Alias, 14> aliases = {{
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"ＭＳ ゴシック", "IPAGothic"},
    {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS PMincho", "IPAPMincho"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},
    {"ＭＳ ＵＩ Gothic", "IPAPGothic"},
    {"MS UI Gothic", "IPAPGothic"},
    {"メイリオ", "IPAPGothic"},
    {"Meiryo", "IPAPGothic"},
    {"Meiryo UI", "IPAPGothic"},
    {"游ゴシック", "IPAPGothic"},
}};

// Sizes are in FreeType's 26.6 fixed point, 64 units to the pixel: 16 * 64 = 1024 is an em of 16
// pixels.
constexpr FT_F26Dot6 defaultEm = 16 * 64;
constexpr FT_F26Dot6 minEm = 1 * 64;
constexpr FT_F26Dot6 maxEm = 2048 * 64;
// A single request may open more faces than this; the count comes down again in trim, when the
// next request starts.
constexpr std::size_t faceCapacity = 12;
constexpr std::size_t listCapacity = 16;
// Embedded bitmaps are refused at first, so that glyphs come as outlines, which the oblique matrix
// and Outline need.
constexpr FT_Int32 loadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;

// Family names compare as fontconfig compares them: ASCII case and spaces ignored.
std::string folded(std::string_view name)
{
    std::string out = AsciiLower(name);
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
}

std::string_view standInFor(std::string_view family)
{
    const std::string key = folded(family);
    for (const Alias& a : aliases)
        if (folded(a.family) == key) return a.standIn;
    return {};
}

std::int32_t pixels(FT_Pos v26) { return static_cast<std::int32_t>((v26 + 32) >> 6); }

struct CharSetFree {
    void operator()(FcCharSet* c) const { fc().FcCharSetDestroy(c); }
};

// One face of a font's sorted list, with what the font's configuration asks of it.
struct Candidate {
    std::string file;
    // The face's number within the file, for collections that hold several.
    int index = 0;
    std::string family;
    // A reference of its own, as the pattern it was read from is destroyed before the candidate is
    // used.
    std::unique_ptr<FcCharSet, CharSetFree> charset;
    bool embolden = false;
    bool transformed = false;
    // In 16.16 fixed point, where 0x10000 is 1.0: the identity until the configuration gives
    // another matrix.
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    bool broken = false; // FreeType cannot open it, or it has no outlines
    // Design units, read on first use: the em and the Windows cell.
    FT_UShort unitsPerEm = 0;
    // Both count away from the baseline, so descent is positive for a face that reaches below it.
    FT_Long ascent = 0, descent = 0;
};

using FontList = std::vector<Candidate>;

// Empty when the pattern lacks the property. The string belongs to the pattern, so it is copied
// out here.
std::string patternString(FcPattern* p, const char* object)
{
    FcChar8* s = nullptr;
    return fc().FcPatternGetString(p, object, 0, &s) == FcResultMatch ? reinterpret_cast<const char*>(s) : "";
}

// Takes a pattern from FcFontRenderPrepare, in which the configuration's synthetic bold and
// oblique are already merged. Nothing in the result points into the pattern, so the caller may
// destroy it straight away. Properties that are absent leave the defaults of Candidate.
Candidate candidateOf(FcPattern* prepared)
{
    Candidate c;
    c.file = patternString(prepared, FC_FILE);
    c.family = patternString(prepared, FC_FAMILY);
    fc().FcPatternGetInteger(prepared, FC_INDEX, 0, &c.index);
    FcCharSet* cs = nullptr;
    if (fc().FcPatternGetCharSet(prepared, FC_CHARSET, 0, &cs) == FcResultMatch) c.charset.reset(fc().FcCharSetCopy(cs));
    FcBool bold = FcFalse;
    if (fc().FcPatternGetBool(prepared, FC_EMBOLDEN, 0, &bold) == FcResultMatch) c.embolden = bold;
    FcMatrix* m = nullptr;
    if (fc().FcPatternGetMatrix(prepared, FC_MATRIX, 0, &m) == FcResultMatch && m) {
        // A double to 16.16: a slant of 0.2 becomes 13107.
        auto fixed = [](double v) { return static_cast<FT_Fixed>(v * 65536.0); };
        c.matrix = {fixed(m->xx), fixed(m->xy), fixed(m->yx), fixed(m->yy)};
        // An identity matrix is noted as no transform, so that loadGlyph passes null for it.
        c.transformed = c.matrix.xx != 0x10000 || c.matrix.xy != 0 || c.matrix.yx != 0 || c.matrix.yy != 0x10000;
    }
    return c;
}

// The caller owns the pattern and must destroy it.
FcPattern* patternOf(const TFont& font)
{
    FcPattern* p = fc().FcPatternCreate();
    const std::string family = font.Name.empty() ? "Sans" : font.Name;
    fc().FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    const std::string standIn(standInFor(family));
    if (!standIn.empty()) fc().FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(standIn.c_str()));
    fc().FcPatternAddInteger(p, FC_WEIGHT, (font.Style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc().FcPatternAddInteger(p, FC_SLANT, (font.Style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Configuration rules run before the defaults, which fill only what is still unset; FcFontSort
    // expects both to have been done.
    fc().FcConfigSubstitute(nullptr, p, FcMatchPattern);
    fc().FcDefaultSubstitute(p);
    return p;
}

// May be empty; listFor turns that into an exception.
FontList sortedList(const TFont& font)
{
    FcPattern* pattern = patternOf(font);
    FcResult result = FcResultNoMatch;
    // FcTrue drops the faces that add no characters to those before them, which keeps the list
    // that faceFor searches short.
    FcFontSet* set = fc().FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FontList list;
    for (int i = 0; set && i < set->nfont; ++i) {
        // The set's own patterns describe the fonts as installed; preparing one merges in the
        // request and the configuration's rules for it.
        FcPattern* prepared = fc().FcFontRenderPrepare(nullptr, pattern, set->fonts[i]);
        if (!prepared) continue;
        Candidate c = candidateOf(prepared);
        fc().FcPatternDestroy(prepared);
        // A face without a file could not be opened by FT_New_Face.
        if (!c.file.empty()) list.push_back(std::move(c));
    }
    if (set) fc().FcFontSetDestroy(set);
    fc().FcPatternDestroy(pattern);
    return list;
}

// A character laid out: its face, glyph and pen position.
struct Placed {
    // Owned by the engine's face cache; null when no face could be opened for the character, which
    // then has no advance and is not drawn.
    FT_Face face = nullptr;
    const Candidate* candidate = nullptr;
    FT_UInt glyph = 0;
    // The sum of the advances before this one, in whole pixels.
    std::int32_t x = 0;
    std::int32_t advance = 0;
};

// One entry in glyphs for each decoded code point, drawable or not, so that Advances lines up with
// the characters of the text.
struct Layout {
    std::int32_t width = 0, height = 0, ascent = 0;
    FT_Face primary = nullptr;
    const Candidate* primaryCandidate = nullptr;
    std::vector<Placed> glyphs;
};

// A glyph loaded into face's slot as the candidate wants it (oblique, bold).
bool loadGlyph(FT_Face face, const Candidate& c, FT_UInt glyph)
{
    // The transform stays on the face until it is set again, and a cached face can serve
    // candidates of several fonts, one upright and one oblique. Hence it is set before each load,
    // null putting the identity back.
    ft().FT_Set_Transform(face, c.transformed ? const_cast<FT_Matrix*>(&c.matrix) : nullptr, nullptr);
    // The second try allows embedded bitmaps, for a glyph that cannot be loaded without them.
    if (ft().FT_Load_Glyph(face, glyph, loadFlags) != 0 && ft().FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT) != 0)
        return false;
    // Emboldening changes the slot's advance as well as its shape. Layout and drawing both load
    // through here, so the measured width fits the glyphs drawn.
    if (c.embolden) ft().FT_GlyphSlot_Embolden(face->glyph);
    return true;
}

// Brings FreeType's bitmap to one byte a pixel with rows packed to the width. A blank glyph such
// as a space has no pixels and gives sink nothing. A pixel mode other than mono and grey comes out
// as zero coverage.
void emitBitmap(const FT_Bitmap& bm, std::int32_t left, std::int32_t top, const std::function<void(const TCoverage&)>& sink)
{
    if (bm.width == 0 || bm.rows == 0) return;
    const auto w = static_cast<std::int32_t>(bm.width), h = static_cast<std::int32_t>(bm.rows);
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::int32_t y = 0; y < h; ++y) {
        // Rows are pitch bytes apart, which may be more than the width because of padding.
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            // Mono rows hold eight pixels a byte, the leftmost in the high bit: x = 10 is byte 1,
            // shifted right by 5. Grey levels are stretched so that the highest, num_grays - 1,
            // becomes 255.
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) v = bm.num_grays > 1 ? src[x] * 255u / (bm.num_grays - 1u) : 0;
            gray[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(std::min(v, 255u));
        }
    }
    sink(TCoverage{left, top, w, h, w, gray.data()});
}

// A solid bar from the left edge of the cell; an empty text has width 0 and gets none.
void emitLine(std::int32_t top, std::int32_t thickness, std::int32_t width,
              const std::function<void(const TCoverage&)>& sink)
{
    if (width <= 0 || thickness <= 0) return;
    const std::vector<std::uint8_t> full(static_cast<std::size_t>(width) * static_cast<std::size_t>(thickness), 255);
    sink(TCoverage{0, top, width, thickness, width, full.data()});
}

// FreeType's outline walk into path steps, placed at the pen (x, baseline) of
// the cell; quadratic pieces become the cubic curves they are.
struct OutlineSink {
    // Shared by the sinks of all glyphs in a text; the pen and the state below belong to one
    // glyph.
    std::vector<TPathStep>& path;
    double x, baseline;
    // The current point, needed because a curve step from FreeType does not repeat where it
    // starts.
    double lastX = 0, lastY = 0;
    // True once a contour has begun. FreeType reports no end of a contour, so the next moveTo
    // closes the one before, and Outline closes the last.
    bool open = false;

    double px(const FT_Vector* v) const { return x + static_cast<double>(v->x) / 64; }
    // FreeType's y grows upwards from the baseline and the cell's grows downwards, hence the
    // subtraction.
    double py(const FT_Vector* v) const { return baseline - static_cast<double>(v->y) / 64; }

    static int moveTo(const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<OutlineSink*>(user);
        if (s.open) s.path.push_back({TPathStep::close});
        s.open = true;
        s.lastX = s.px(to), s.lastY = s.py(to);
        s.path.push_back({TPathStep::move, s.lastX, s.lastY});
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<OutlineSink*>(user);
        s.lastX = s.px(to), s.lastY = s.py(to);
        s.path.push_back({TPathStep::line, s.lastX, s.lastY});
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<OutlineSink*>(user);
        const double cx = s.px(control), cy = s.py(control), ex = s.px(to), ey = s.py(to);
        // Each cubic control point lies two thirds of the way from an end point to the quadratic
        // control. From (0, 0) by (3, 6) to (6, 0) they are (2, 4) and (4, 4), and the curve is
        // exactly the same.
        s.path.push_back({TPathStep::cubic, s.lastX + 2 * (cx - s.lastX) / 3, s.lastY + 2 * (cy - s.lastY) / 3,
                          ex + 2 * (cx - ex) / 3, ey + 2 * (cy - ey) / 3, ex, ey});
        s.lastX = ex, s.lastY = ey;
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<OutlineSink*>(user);
        s.lastX = s.px(to), s.lastY = s.py(to);
        s.path.push_back({TPathStep::cubic, s.px(c1), s.py(c1), s.px(c2), s.py(c2), s.lastX, s.lastY});
        return 0;
    }
};

// Uses only the block's position and size, not its grey values, so it suits the solid bars of
// emitLine and not glyphs.
void rectangle(std::vector<TPathStep>& path, const TCoverage& c)
{
    const double l = c.Left, t = c.Top, r = c.Left + c.Width, b = c.Top + c.Height;
    path.push_back({TPathStep::move, l, t});
    path.push_back({TPathStep::line, r, t});
    path.push_back({TPathStep::line, r, b});
    path.push_back({TPathStep::line, l, b});
    path.push_back({TPathStep::close});
}

} // namespace

struct TTextEngine::Impl {
    // An open face at one size. A face is sized once, when opened, so the same file at another em
    // is a separate entry and neither disturbs the other.
    struct CachedFace {
        std::string file;
        int index = 0;
        FT_F26Dot6 em = 0;
        FT_Face face = nullptr;
        // The value of clock at the last use; the smallest is the first that trim closes.
        std::uint64_t used = 0;
    };

    FT_Library library = nullptr;
    std::map<std::string, FontList> lists;
    std::vector<CachedFace> faces;
    std::uint64_t clock = 0;

    Impl()
    {
        // Once for the process: the engines of several threads would otherwise each
        // load the whole configuration at once and race to install theirs.
        static const bool fontconfig = fc().FcInit();
        if (!fontconfig) throw Exception("fontconfig cannot be initialised");
        if (ft().FT_Init_FreeType(&library) != 0) throw Exception("FreeType cannot be initialised");
    }
    ~Impl()
    {
        // Faces go before the library, which would free them itself and leave these pointers
        // dangling.
        for (CachedFace& f : faces) ft().FT_Done_Face(f.face);
        ft().FT_Done_FreeType(library);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Called at the start of each request, so that no face that a layout holds is
    // closed under it.
    void trim()
    {
        while (faces.size() > faceCapacity) {
            auto oldest = std::min_element(faces.begin(), faces.end(),
                                           [](const CachedFace& a, const CachedFace& b) { return a.used < b.used; });
            ft().FT_Done_Face(oldest->face);
            faces.erase(oldest);
        }
    }

    FontList& listFor(const TFont& font)
    {
        // Height, underline and strikeout are left out of the key, as they do not affect which
        // faces are found: one list serves a font at all its sizes.
        const std::string key = font.Name + '\n' + std::to_string(font.Style & (fsBold | fsItalic));
        if (auto it = lists.find(key); it != lists.end()) return it->second;
        // The whole cache is dropped rather than one entry. This happens before the new list is
        // added, and before the current request has taken a reference to any list.
        if (lists.size() >= listCapacity) lists.clear();
        FontList list = sortedList(font);
        if (list.empty()) throw Exception("fontconfig finds no face for the font \"" + font.Name + "\"");
        return lists.emplace(key, std::move(list)).first->second;
    }

    // Null when the candidate cannot be opened; it is then marked broken.
    FT_Face faceAt(Candidate& c, FT_F26Dot6 em)
    {
        for (CachedFace& f : faces)
            if (f.em == em && f.index == c.index && f.file == c.file) {
                f.used = ++clock;
                return f.face;
            }
        FT_Face face = nullptr;
        // A broken candidate is not tried again for as long as its list stays cached.
        if (c.broken || ft().FT_New_Face(library, c.file.c_str(), c.index, &face) != 0) {
            c.broken = true;
            return nullptr;
        }
        // At 72 dpi a point is a pixel, so em is the pixel size in 26.6 units. A width of 0 means
        // the same as the height.
        if (!FT_IS_SCALABLE(face) || ft().FT_Set_Char_Size(face, 0, em, 72, 72) != 0) {
            ft().FT_Done_Face(face);
            c.broken = true;
            return nullptr;
        }
        faces.push_back({c.file, c.index, em, face, ++clock});
        return face;
    }

    // The design metrics of c, read once; false when it cannot be opened.
    bool readMetrics(Candidate& c)
    {
        // unitsPerEm is set nonzero below, so it also marks the metrics as read.
        if (c.unitsPerEm) return true;
        // Design units do not depend on size, so whatever size is opened here will do.
        FT_Face face = faceAt(c, defaultEm);
        if (!face) return false;
        c.unitsPerEm = face->units_per_EM ? face->units_per_EM : 1000;
        const auto* os2 = static_cast<const TT_OS2*>(ft().FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Version 0xFFFF is how FreeType marks a missing OS/2 table. A table whose two values are
        // both zero is passed over too.
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            c.ascent = os2->usWinAscent;
            c.descent = os2->usWinDescent;
        } else {
            c.ascent = face->ascender;
            // The header's descender is normally negative, while the OS/2 value is a positive
            // distance; the sign is turned to match.
            c.descent = -face->descender;
        }
        // emOf divides by this sum, so a face with neither ascent nor descent is given a cell of
        // one em.
        if (c.ascent + c.descent <= 0) c.ascent = c.unitsPerEm;
        return true;
    }

    // The first candidate that opens and has metrics: the one that sets the cell.
    Candidate& primaryOf(FontList& list)
    {
        for (Candidate& c : list)
            if (readMetrics(c)) return c;
        throw Exception("FreeType cannot open any face that fontconfig offers");
    }

    // The em in 26.6 units. A cell height is scaled by the share the em has of the cell: Height 20
    // with 1000 units per em and an ascent and descent of 1000 + 250 gives 20 * 64 * 1000 / 1250 =
    // 1024, an em of 16 pixels.
    static FT_F26Dot6 emOf(const TFont& font, const Candidate& primary)
    {
        FT_F26Dot6 em = defaultEm;
        // Widened before the sign is turned, as the lowest 32-bit value has no positive
        // counterpart.
        if (font.Height < 0) em = FT_F26Dot6{-static_cast<std::int64_t>(font.Height)} * 64;
        if (font.Height > 0)
            em = static_cast<FT_F26Dot6>(static_cast<std::int64_t>(font.Height) * 64 * primary.unitsPerEm /
                                         (primary.ascent + primary.descent));
        return std::clamp(em, minEm, maxEm);
    }

    // The face that draws c: the first candidate that holds it and opens.
    std::pair<FT_Face, Candidate*> faceFor(FontList& list, char32_t ch, FT_F26Dot6 em, Candidate& primary)
    {
        // List order is preference order. The character set is checked first, so files that cannot
        // help are not opened.
        for (Candidate& c : list) {
            if (c.broken || !c.charset || !fc().FcCharSetHasChar(c.charset.get(), ch)) continue;
            if (FT_Face f = faceAt(c, em)) return {f, &c};
        }
        // Reached when no usable face holds the character: the primary has no glyph for it either,
        // and index 0 draws its missing-glyph box.
        return {faceAt(primary, em), &primary};
    }

    Layout layout(const TFont& font, std::string_view utf8)
    {
        // First of all, while no layout of this request exists; a face closed later could be one
        // that a Placed already points to.
        trim();
        FontList& list = listFor(font);
        Candidate& primary = primaryOf(list);
        const FT_F26Dot6 em = emOf(font, primary);
        Layout out;
        out.primary = faceAt(primary, em);
        out.primaryCandidate = &primary;
        // Turns design units into 26.6 pixels: at 1000 units per em and an em of 16 pixels, an
        // ascent of 880 becomes about 901, which rounds to 14.
        const FT_Fixed scale = out.primary->size->metrics.y_scale;
        out.ascent = pixels(ft().FT_MulFix(primary.ascent, scale));
        // A positive Height is returned as it is, because the em was rounded and limited, and
        // adding up the scaled parts could miss it by a pixel.
        out.height = font.Height > 0 ? font.Height : out.ascent + pixels(ft().FT_MulFix(primary.descent, scale));
        for (char32_t ch : DecodeUtf8(utf8)) {
            auto [face, candidate] = faceFor(list, ch, em, primary);
            Placed p{face, candidate, face ? ft().FT_Get_Char_Index(face, ch) : 0, out.width, 0};
            // A glyph that fails to load keeps an advance of 0. Rounding each advance before
            // adding it makes the width the exact sum of the parts.
            if (face && loadGlyph(face, *candidate, p.glyph)) p.advance = pixels(face->glyph->advance.x);
            out.width += p.advance;
            out.glyphs.push_back(p);
        }
        return out;
    }

    // Both lines take their place and thickness from the primary face, even where other faces drew
    // the glyphs, so they run unbroken across the whole text.
    void lines(const TFont& font, const Layout& l, const std::function<void(const TCoverage&)>& sink) const
    {
        const FT_Face f = l.primary;
        const FT_Fixed scale = f->size->metrics.y_scale;
        // At least one pixel, or the line would vanish at small sizes.
        auto thick = [&](FT_Long units) { return std::max(1, pixels(ft().FT_MulFix(units, scale))); };
        if (font.Style & fsUnderline) {
            const std::int32_t t = thick(f->underline_thickness);
            // Positions are measured up from the baseline, so an underline's negative one lands
            // below it. Half the thickness is taken off to centre the bar there.
            emitLine(l.ascent - pixels(ft().FT_MulFix(f->underline_position, scale)) - t / 2, t, l.width, sink);
        }
        if (font.Style & fsStrikeOut) {
            const auto* os2 = static_cast<const TT_OS2*>(ft().FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
            // Without an OS/2 table the strike line goes a third of the ascent above the baseline,
            // with the underline's thickness.
            const FT_Long position = os2 && os2->version != 0xFFFF ? os2->yStrikeoutPosition
                                                                   : l.primaryCandidate->ascent / 3;
            const FT_Long size = os2 && os2->version != 0xFFFF ? os2->yStrikeoutSize : f->underline_thickness;
            const std::int32_t t = thick(size);
            emitLine(l.ascent - pixels(ft().FT_MulFix(position, scale)) - t / 2, t, l.width, sink);
        }
    }
};

TTextEngine::TTextEngine() : impl_(std::make_unique<Impl>()) {}
TTextEngine::~TTextEngine() = default;

TTextEngine& TTextEngine::Screen()
{
    static thread_local TTextEngine engine;
    return engine;
}

TTextExtent TTextEngine::Measure(const TFont& font, std::string_view utf8)
{
    const Layout l = impl_->layout(font, utf8);
    return {l.width, l.height, l.ascent};
}

std::vector<std::int32_t> TTextEngine::Advances(const TFont& font, std::string_view utf8)
{
    const Layout l = impl_->layout(font, utf8);
    std::vector<std::int32_t> out;
    for (const Placed& p : l.glyphs) out.push_back(p.advance);
    return out;
}

void TTextEngine::Render(const TFont& font, std::string_view utf8, const std::function<void(const TCoverage&)>& sink)
{
    const Layout l = impl_->layout(font, utf8);
    for (const Placed& p : l.glyphs) {
        // A face has one glyph slot, which each load overwrites, so what layout loaded is gone and
        // every glyph is loaded anew.
        if (!p.face || !loadGlyph(p.face, *p.candidate, p.glyph)) continue;
        const FT_GlyphSlot slot = p.face->glyph;
        if (ft().FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
        // bitmap_left and bitmap_top are offsets from the pen, the latter upwards from the
        // baseline, so a glyph may start left of its pen or above the cell.
        emitBitmap(slot->bitmap, p.x + slot->bitmap_left, l.ascent - slot->bitmap_top, sink);
    }
    impl_->lines(font, l, sink);
}

std::vector<TPathStep> TTextEngine::Outline(const TFont& font, std::string_view utf8)
{
    const Layout l = impl_->layout(font, utf8);
    std::vector<TPathStep> path;
    static const FT_Outline_Funcs walk{
        OutlineSink::moveTo, OutlineSink::lineTo, OutlineSink::conicTo, OutlineSink::cubicTo, 0, 0};
    for (const Placed& p : l.glyphs) {
        if (!p.face || !loadGlyph(p.face, *p.candidate, p.glyph)) continue;
        const FT_GlyphSlot slot = p.face->glyph;
        // A glyph that came as an embedded bitmap has no contours to walk.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        OutlineSink sink{path, static_cast<double>(p.x), static_cast<double>(l.ascent)};
        // A blank glyph never calls moveTo, so there is no contour to close.
        if (ft().FT_Outline_Decompose(&slot->outline, &walk, &sink) == 0 && sink.open) path.push_back({TPathStep::close});
    }
    // The same bars as in Render, turned into paths instead of coverage.
    impl_->lines(font, l, [&](const TCoverage& c) { rectangle(path, c); });
    return path;
}

TFaceInfo TTextEngine::FaceFor(const TFont& font, char32_t c)
{
    // Runs a whole layout of one character, so the answer follows the same choice of face as
    // drawing does. An invalid code point is looked up as U+FFFD.
    const Layout l = impl_->layout(font, EncodeUtf8(std::u32string(1, c)));
    const Candidate* candidate = l.glyphs.empty() ? l.primaryCandidate : l.glyphs.front().candidate;
    return {candidate->family, candidate->file};
}

} // namespace tessmaru
