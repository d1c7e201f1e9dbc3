// SPDX-License-Identifier: MIT
#include "WmfWriter.h"

#include <uwmf.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "CodePage.h"
#include "Errors.h"
#include "FileIO.h"
#include "MetafilePlan.h"

namespace tessmaru {
namespace {

// Assembles a WMF file in memory, record by record. WmfBytes makes a Builder for one drawing; its
// build() writes the header, the window and the fixed drawing state, then a fill or a text for
// each paint step, and the end record. Each record passes through add(), which appends it and
// notes the largest, and finishHeader() then patches the totals into the header. The Builder
// remembers the selected brush, font, text colour and background mode, so that a record is written
// only when one of them changes.
static_assert(std::endian::native == std::endian::little, "records are assembled in memory as they are stored");

// A rectangle takes 18 bytes of a POLYPOLYGON, a 2-byte count and four 4-byte points, so 1024 of
// them take 18432; the polygon count also stays well within its 16 bits.
constexpr std::size_t maxRun = 1024;
// Where the placeable header ends and, in the header that follows, where the
// counts go that are known only at the end.
constexpr std::size_t placeableSize = U_SIZE_WMRPLACEABLE;
// Byte offsets from the start of the 18-byte header. The size is a 32-bit number at offset 6, so
// it is not aligned to four bytes.
constexpr std::size_t headerSizeWords = 6;
constexpr std::size_t headerObjects = 10;
constexpr std::size_t headerMaxRecord = 12;

[[noreturn]] void tooLarge() { throw Exception("The drawing is too large for a Windows metafile"); }

// Throws instead of wrapping: 40000 would otherwise be stored as -25536.
std::int16_t to16(std::int32_t v)
{
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) tooLarge();
    return static_cast<std::int16_t>(v);
}

U_COLORREF colorref(TColor c) { return colorref3_set(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Copies bytes, as the target may be unaligned for T. The type of value decides how many bytes are
// overwritten, so callers cast to the field's exact width.
template <typename T>
void store(std::vector<std::uint8_t>& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Owns libUEMF's handle table, which the create, select and delete calls share. Not copyable,
// because two owners would free the same table.
class Handles {
public:
    Handles()
    {
        // Room for 16 handles, growing by 16. At most four objects are alive at once: pen, brush,
        // font and the one replacing a brush or font.
        if (wmf_htable_create(16, 16, &table_) != 0) throw Exception("Out of memory for WMF handles");
    }
    ~Handles() { wmf_htable_free(&table_); }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    WMFHANDLES* get() const { return table_; }

private:
    WMFHANDLES* table_ = nullptr;
};

// Good for one build(), which moves the bytes out. It keeps a reference to the metafile, which
// must outlive it.
class Builder {
public:
    Builder(const TMetafile& m, TWmfForm form, std::uint16_t mapMode) : metafile_(m), form_(form), mapMode_(mapMode)
    {
        // Checked for the placeable form too, though the mode is not written there.
        if (mapMode != MM_TEXT && mapMode != MM_ANISOTROPIC)
            throw Exception("Unsupported mapping mode for a Windows metafile");
    }

    std::vector<std::uint8_t> build()
    {
        // Must come first: it assigns bytes_ and would discard records added before it.
        header();
        window();
        // All rectangles run the same way round, so under winding fill overlapping ones in a run
        // stay filled; alternate fill would punch holes.
        add(U_WMRSETPOLYFILLMODE_set(U_WINDING));
        add(U_WMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT | U_TA_NOUPDATECP));
        std::uint32_t pen = 0;
        // Without a null pen the player would outline each rectangle with its default pen.
        add(wcreatepenindirect_set(&pen, handles_.get(), U_PEN_set(U_PS_NULL, 0, colorref(clBlack))));
        add(wselectobject_set(pen, handles_.get()));
        for (const auto& step : PaintSteps(metafile_, maxRun)) {
            if (const auto* run = std::get_if<TFillRun>(&step)) fill(*run);
            else text(*std::get<const TTextRecord*>(step));
        }
        // A player frees whatever is left at the end; deleting the selected
        // objects here would only be refused.
        add(U_WMREOF_set());
        // Only after the end record, which counts in the file's size as well.
        finishHeader();
        return std::move(bytes_);
    }

private:
    void add(char* record)
    {
        // Takes ownership before anything can throw, so the library's malloc'ed record is freed on
        // every way out.
        std::unique_ptr<char, decltype(&std::free)> owned(record, &std::free);
        if (!record) tooLarge();
        const auto size = U_wmr_size(reinterpret_cast<const U_METARECORD*>(record));
        bytes_.insert(bytes_.end(), record, record + size);
        // The header states the largest record in 16-bit words, hence half the bytes.
        largest_ = std::max(largest_, size / 2);
    }

    void header()
    {
        const bool placeable = form_ == TWmfForm::Placeable;
        // The library takes inches: 192 pixels become 2, which at 96 units an inch gives a box of
        // 192 again.
        U_PAIRF inches{static_cast<float>(metafile_.Width()) / 96.0f, static_cast<float>(metafile_.Height()) / 96.0f};
        std::unique_ptr<char, decltype(&std::free)> h(U_WMRHEADER_set(placeable ? &inches : nullptr, 96), &std::free);
        if (!h) tooLarge();
        start_ = placeable ? placeableSize : 0;
        bytes_.assign(h.get(), h.get() + start_ + U_SIZE_WMRHEADER);
    }

    void finishHeader()
    {
        // Counted from start_, since the placeable header is not part of the metafile's size.
        const auto words = static_cast<std::uint32_t>((bytes_.size() - start_) / 2);
        // Low half first: 70000 words are stored as 4464 and 1.
        store(bytes_, start_ + headerSizeWords, static_cast<std::uint16_t>(words));
        store(bytes_, start_ + headerSizeWords + 2, static_cast<std::uint16_t>(words >> 16));
        // The most handles in use together, not the number created, because freed slots are used
        // again.
        store(bytes_, start_ + headerObjects, static_cast<std::uint16_t>(handles_.get()->peak));
        store(bytes_, start_ + headerMaxRecord, largest_);
    }

    void window()
    {
        const bool anisotropic = form_ == TWmfForm::Placeable || mapMode_ == MM_ANISOTROPIC;
        if (form_ == TWmfForm::Plain) add(U_WMRSETMAPMODE_set(mapMode_));
        if (!anisotropic) return;
        add(U_WMRSETWINDOWORG_set({0, 0}));
        // An empty drawing gets no extent, as a zero extent cannot be scaled by.
        if (metafile_.Width() > 0 && metafile_.Height() > 0)
            add(U_WMRSETWINDOWEXT_set({to16(metafile_.Width()), to16(metafile_.Height())}));
    }

    // The new object goes in before the old one is deleted: a selected object
    // cannot be deleted.
    void replace(std::optional<std::uint32_t>& current, std::uint32_t fresh)
    {
        add(wselectobject_set(fresh, handles_.get()));
        // The first brush or font has no predecessor, so nothing is deleted then.
        if (current) add(wdeleteobject_set(&*current, handles_.get()));
        current = fresh;
    }

    void fill(const TFillRun& run)
    {
        backgroundMode(U_OPAQUE);
        // brush_ is tested first because brushColor_ starts as black: a black first run must still
        // create its brush.
        if (!brush_ || brushColor_ != run.Color) {
            std::uint32_t fresh = 0;
            add(wcreatebrushindirect_set(&fresh, handles_.get(), U_WLOGBRUSH_set(U_BS_SOLID, colorref(run.Color), 0)));
            replace(brush_, fresh);
            brushColor_ = run.Color;
        }
        std::vector<U_POINT16> points;
        for (const auto& r : run.Rects) {
            const auto l = to16(r.Left), t = to16(r.Top), ri = to16(r.Right), b = to16(r.Bottom);
            // Clockwise from the top left, without repeating the first corner, as the player
            // closes polygons itself.
            points.insert(points.end(), {{l, t}, {ri, t}, {ri, b}, {l, b}});
        }
        const std::vector<std::uint16_t> counts(run.Rects.size(), 4);
        add(U_WMRPOLYPOLYGON_set(static_cast<std::uint16_t>(counts.size()), counts.data(), points.data()));
    }

    void text(const TTextRecord& t)
    {
        backgroundMode(U_TRANSPARENT);
        selectFont(t.Font);
        if (!textColor_ || *textColor_ != t.Font.Color) {
            add(U_WMRSETTEXTCOLOR_set(colorref(t.Font.Color)));
            textColor_ = t.Font.Color;
        }
        if (t.Text.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) tooLarge();
        // No spacing array, so the player advances by its own font's widths; with options 0 the
        // zero rectangle neither clips nor fills.
        add(U_WMREXTTEXTOUT_set({to16(t.X), to16(t.Y)}, static_cast<std::int16_t>(t.Text.size()), 0, t.Text.data(), nullptr,
                                {0, 0, 0, 0}));
    }

    // Texts go over their box, which is filled before them. libwmf fades fills
    // made in transparent mode, so the mode is transparent for texts only.
    void backgroundMode(std::uint16_t mode)
    {
        if (bkMode_ == mode) return;
        add(U_WMRSETBKMODE_set(mode));
        bkMode_ = mode;
    }

    void selectFont(const TFont& f)
    {
        if (font_ && *font_ == f) return;
        char face[U_LF_FACESIZE] = {};
        const std::string name = ToAnsi(f.Name);
        // face starts zeroed and its last byte is never written, so a name that is too long is cut
        // but still terminated.
        std::memcpy(face, name.data(), std::min<std::size_t>(name.size(), U_LF_FACESIZE - 1));
        std::unique_ptr<U_FONT, decltype(&std::free)> uf(
            U_FONT_set(to16(f.Height), 0, 0, 0, (f.Style & fsBold) ? U_FW_BOLD : U_FW_NORMAL, (f.Style & fsItalic) ? 1 : 0,
                       (f.Style & fsUnderline) ? 1 : 0, (f.Style & fsStrikeOut) ? 1 : 0,
                       CharsetForCodePage(f.Charset, f.CodePage), U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS,
                       U_DEFAULT_QUALITY, U_DEFAULT_PITCH, face),
            &std::free);
        if (!uf) throw Exception("Cannot build a WMF font");
        std::uint32_t fresh = 0;
        add(wcreatefontindirect_set(&fresh, handles_.get(), uf.get()));
        replace(fontHandle_, fresh);
        font_ = f;
    }

    const TMetafile& metafile_;
    TWmfForm form_;
    std::uint16_t mapMode_;
    Handles handles_;
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
    std::uint32_t largest_ = 0;
    std::optional<std::uint32_t> brush_;
    TColor brushColor_ = clBlack;
    std::optional<TFont> font_;
    std::optional<std::uint32_t> fontHandle_;
    std::optional<TColor> textColor_;
    // Opaque is the mode a player starts in, so fills before the first text need no record.
    std::uint16_t bkMode_ = U_OPAQUE;
};

} // namespace

std::vector<std::uint8_t> WmfBytes(const TMetafile& metafile, TWmfForm form, std::uint16_t mapMode)
{
    return Builder(metafile, form, mapMode).build();
}

void SaveWmf(const TMetafile& metafile, const std::string& path)
{
    const auto bytes = WmfBytes(metafile);
    WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace tessmaru
