// SPDX-License-Identifier: MIT
#include "EmfWriter.h"

#include <uemf.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "CodePage.h"
#include "Errors.h"
#include "FileIO.h"
#include "MetafilePlan.h"
#include "Utf8.h"

namespace tessmaru {
namespace {

// Turns a metafile's recorded drawing into the bytes of an EMF file in memory, and saves them on
// request. A Builder lives for one file: it writes the header, the drawing state that holds
// throughout, a group of records for each step of PaintSteps, and the end record. Records come
// from libUEMF, are appended to one byte vector and counted. The header has to come first but
// needs the totals, so they are patched into it last. Font, text colour and background mode are
// remembered between steps, so unchanged state is not written again.
static_assert(std::endian::native == std::endian::little, "records are assembled in memory as they are stored");

// Readers allocate a record at a time; this keeps a path record under 20 KB.
constexpr std::size_t maxRun = 1024;
// Hundredths of a millimetre per pixel at 96 dpi: the scale of GM_COMPATIBLE text.
constexpr float textScale = 2540.0f / 96.0f;

U_COLORREF colorref(TColor c) { return colorref3_set(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Inclusive, as EMF bounds are.
U_RECTL inclusive(const TRect& r) { return {r.Left, r.Top, r.Right - 1, r.Bottom - 1}; }

U_RECTL unionOf(const std::vector<TRect>& rects)
{
    // Starts from the first rectangle, so rects must not be empty; PaintSteps puts a rectangle
    // into each run it opens. Rectangles (0, 0, 10, 10) and (20, 5, 30, 15) give (0, 0, 30, 15),
    // which is (0, 0, 29, 14) inclusive.
    TRect u = rects.front();
    for (const auto& r : rects) {
        u.Left = std::min(u.Left, r.Left);
        u.Top = std::min(u.Top, r.Top);
        u.Right = std::max(u.Right, r.Right);
        u.Bottom = std::max(u.Bottom, r.Bottom);
    }
    return inclusive(u);
}

class Handles {
public:
    Handles()
    {
        if (emf_htable_create(32, 32, &table_) != 0) throw Exception("Out of memory for EMF handles");
    }
    ~Handles() { emf_htable_free(&table_); }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    EMFHANDLES* get() const { return table_; }

private:
    EMFHANDLES* table_ = nullptr;
};

class Builder {
public:
    explicit Builder(const TMetafile& m) : metafile_(m) {}

    std::vector<std::uint8_t> build()
    {
        header();
        // With winding fill, overlapping rectangles of one path stay filled, since rectangles()
        // lists the corners of each in the same turning order; alternate fill would leave a hole
        // where two overlap.
        add(U_EMRSETPOLYFILLMODE_set(U_WINDING));
        add(U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT | U_TA_NOUPDATECP));
        add(selectobject_set(U_NULL_PEN, handles_.get()));
        for (const auto& step : PaintSteps(metafile_, maxRun)) {
            if (const auto* run = std::get_if<TFillRun>(&step)) fill(*run);
            else text(*std::get<const TTextRecord*>(step));
        }
        dropFont();
        EMFTRACK track{};
        add(U_EMREOF_set(0, nullptr, &track));
        finishHeader();
        return std::move(bytes_);
    }

private:
    void add(char* record)
    {
        // Takes ownership before anything can throw, so the record is freed even when the insert
        // fails. nSize, read from the record itself, is its whole length in bytes.
        std::unique_ptr<char, decltype(&std::free)> owned(record, &std::free);
        if (!record) throw Exception("Cannot build an EMF record");
        const auto size = reinterpret_cast<const U_EMR*>(record)->nSize;
        bytes_.insert(bytes_.end(), record, record + size);
        ++records_;
    }

    void header()
    {
        const TDeviceContext screen;
        const U_RECTL bounds{0, 0, metafile_.Width() - 1, metafile_.Height() - 1};
        const U_RECTL frame{0, 0, metafile_.MMWidth() - 1, metafile_.MMHeight() - 1};
        const U_SIZEL device{screen.Width, screen.Height};
        // Whole millimetres, cut down: a screen 1920 pixels wide gives 50800 hundredths, so 508.
        const U_SIZEL millimetres{TMetafile::ToHundredthsMM(screen.Width) / 100,
                                  TMetafile::ToHundredthsMM(screen.Height) / 100};
        add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, millimetres, 0));
    }

    void finishHeader()
    {
        // Has to follow the last add(), which may move the buffer and changes the totals. The
        // header is the first record, so it lies at offset 0.
        auto* h = reinterpret_cast<U_EMRHEADER*>(bytes_.data());
        h->nBytes = static_cast<std::uint32_t>(bytes_.size());
        h->nRecords = records_;
        // Slot 0 of the handle table is reserved by the format, so the count is one above the
        // highest slot used.
        h->nHandles = static_cast<std::uint16_t>(handles_.get()->peak + 1);
    }

    void fill(const TFillRun& run)
    {
        backgroundMode(U_OPAQUE);
        std::uint32_t brush = 0;
        add(createbrushindirect_set(&brush, handles_.get(), logbrush_set(U_BS_SOLID, colorref(run.Color), 0)));
        add(selectobject_set(brush, handles_.get()));
        const U_RECTL box = unionOf(run.Rects);
        add(U_EMRBEGINPATH_set());
        rectangles(run.Rects, box);
        add(U_EMRENDPATH_set());
        add(U_EMRFILLPATH_set(box));
        // A brush must not be deleted while it is selected, so the null brush takes its place
        // first.
        add(selectobject_set(U_NULL_BRUSH, handles_.get()));
        add(deleteobject_set(&brush, handles_.get()));
    }

    // The 16-bit form when every corner fits, which halves the record.
    void rectangles(const std::vector<TRect>& rects, const U_RECTL& box)
    {
        const std::vector<std::uint32_t> counts(rects.size(), 4);
        const auto n = static_cast<std::uint32_t>(rects.size());
        // One corner out of range, such as 32768, puts the whole run into the 32-bit form, since a
        // record holds points of one size.
        if (std::all_of(rects.begin(), rects.end(), Fits16)) {
            std::vector<U_POINT16> p;
            for (const auto& r : rects) {
                const auto l = static_cast<std::int16_t>(r.Left), t = static_cast<std::int16_t>(r.Top);
                const auto ri = static_cast<std::int16_t>(r.Right), b = static_cast<std::int16_t>(r.Bottom);
                p.insert(p.end(), {{l, t}, {ri, t}, {ri, b}, {l, b}});
            }
            add(U_EMRPOLYPOLYGON16_set(box, n, counts.data(), 4 * n, p.data()));
            return;
        }
        std::vector<U_POINTL> p;
        for (const auto& r : rects)
            p.insert(p.end(), {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}});
        add(U_EMRPOLYPOLYGON_set(box, n, counts.data(), 4 * n, p.data()));
    }

    void text(const TTextRecord& t)
    {
        backgroundMode(U_TRANSPARENT);
        selectFont(t.Font);
        if (!textColor_ || *textColor_ != t.Font.Color) {
            add(U_EMRSETTEXTCOLOR_set(colorref(t.Font.Color)));
            textColor_ = t.Font.Color;
        }
        // The canvas split the same decoded text when it measured, so character i here belongs to
        // Advances[i].
        const std::u32string chars = DecodeUtf8(DecodeText(t.Font, t.Text));
        std::u16string units = ToUtf16(chars);
        std::vector<std::uint32_t> dx;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            // The array needs one entry for each UTF-16 unit: missing advances count as 0, and
            // negative ones are raised to 0 because the field is unsigned. A character beyond
            // U+FFFF with advance 20 gives 20, 0.
            const std::int32_t a = i < t.Advances.size() ? t.Advances[i] : 0;
            dx.push_back(static_cast<std::uint32_t>(std::max(a, 0)));
            if (chars[i] >= 0x10000) dx.push_back(0); // the low surrogate takes no room of its own
        }
        // One less than the extents the filled box uses, because EMF bounds include their last
        // pixel.
        const U_RECTL box{t.X, t.Y, EdgeAfter(t.X, t.Extent.Width - 1), EdgeAfter(t.Y, t.Extent.Height - 1)};
        std::unique_ptr<char, decltype(&std::free)> emrtext(emrtext_set({t.X, t.Y}, static_cast<U_NUM_STR>(units.size()), 2,
                                                                        units.data(), 0, {0, 0, -1, -1}, dx.data()),
                                                            &std::free);
        if (!emrtext) throw Exception("Cannot build an EMF text");
        add(U_EMREXTTEXTOUTW_set(box, U_GM_COMPATIBLE, textScale, textScale, reinterpret_cast<PU_EMRTEXT>(emrtext.get())));
    }

    // Texts go over their box, which is filled before them. libwmf fades fills
    // made in transparent mode, so the mode is transparent for texts only.
    void backgroundMode(std::uint16_t mode)
    {
        // A text, a second text and a fill, in this order, write the mode twice: transparent
        // before the first text and opaque before the fill.
        if (bkMode_ == mode) return;
        add(U_EMRSETBKMODE_set(mode));
        bkMode_ = mode;
    }

    void selectFont(const TFont& f)
    {
        if (font_ && *font_ == f) return;
        dropFont();
        std::uint16_t face[U_LF_FACESIZE] = {};
        const std::u16string name = ToUtf16(DecodeUtf8(f.Name));
        // A longer name is cut, so that the last unit of the zeroed array stays as terminator.
        std::memcpy(face, name.data(), 2 * std::min<std::size_t>(name.size(), U_LF_FACESIZE - 1));
        const U_LOGFONT lf = logfont_set(f.Height, 0, 0, 0, (f.Style & fsBold) ? U_FW_BOLD : U_FW_NORMAL,
                                         (f.Style & fsItalic) ? 1 : 0, (f.Style & fsUnderline) ? 1 : 0,
                                         (f.Style & fsStrikeOut) ? 1 : 0, CharsetForCodePage(f.Charset, f.CodePage),
                                         U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH,
                                         face);
        add(extcreatefontindirectw_set(&fontHandle_, handles_.get(), reinterpret_cast<const char*>(&lf), nullptr));
        add(selectobject_set(fontHandle_, handles_.get()));
        font_ = f;
    }

    void dropFont()
    {
        if (!font_) return;
        add(selectobject_set(U_DEFAULT_GUI_FONT, handles_.get()));
        add(deleteobject_set(&fontHandle_, handles_.get()));
        font_.reset();
    }

    const TMetafile& metafile_;
    Handles handles_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t records_ = 0;
    std::optional<TFont> font_;
    std::uint32_t fontHandle_ = 0;
    std::optional<TColor> textColor_;
    // Opaque is the mode a device context starts in, so fills before the first text write no mode
    // record.
    std::uint16_t bkMode_ = U_OPAQUE;
};

} // namespace

std::vector<std::uint8_t> EmfBytes(const TMetafile& metafile) { return Builder(metafile).build(); }

void SaveEmf(const TMetafile& metafile, const std::string& path)
{
    const auto bytes = EmfBytes(metafile);
    WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace tessmaru
