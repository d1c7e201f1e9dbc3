// SPDX-License-Identifier: MIT
#include "Metafile.h"

#include "CodePage.h"
#include "Picture.h"
#include "Utf8.h"

namespace tessmaru {

void TMetafile::Clear()
{
    width_ = height_ = 0;
    records_.clear();
}

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, HDC referenceDevice) : metafile_(metafile), reference_(referenceDevice)
{
}

TMetafileCanvas::~TMetafileCanvas() { metafile_.SetRecords(std::move(records_)); }

void TMetafileCanvas::FillRect(const TRect& r)
{
    if (Brush.Style == bsClear || r.Right <= r.Left || r.Bottom <= r.Top) return;
    records_.emplace_back(TFillRecord{r, Brush.Color});
}

TTextExtent TMetafileCanvas::measure(const std::string& text) const
{
    return MeasureText(reference_, Font, DecodeText(Font, text));
}

std::int32_t TMetafileCanvas::TextWidth(const std::string& text) { return measure(text).Width; }

std::int32_t TMetafileCanvas::TextHeight(const std::string& text) { return measure(text).Height; }

// Each advance is the growth of the measured prefix, so kerning stays where the
// reference device put it and the advances add up to the whole width.
std::vector<std::int32_t> TMetafileCanvas::advances(const std::string& utf8) const
{
    std::vector<std::int32_t> out;
    std::size_t end = 0;
    std::int32_t before = 0;
    for (std::size_t len : Utf8CharLengths(utf8)) {
        end += len;
        const std::int32_t width = MeasureText(reference_, Font, std::string_view(utf8).substr(0, end)).Width;
        out.push_back(width - before);
        before = width;
    }
    return out;
}

void TMetafileCanvas::TextOut(std::int32_t x, std::int32_t y, const std::string& text)
{
    const std::string utf8 = DecodeText(Font, text);
    TTextRecord t{x, y, text, Font, std::nullopt, MeasureText(reference_, Font, utf8), advances(utf8)};
    if (Brush.Style == bsSolid) t.Box = Brush.Color;
    records_.emplace_back(std::move(t));
}

// The picture's metafile half; the bitmap half lives with the bitmap.
TMetafile& TPicture::Metafile()
{
    if (auto* m = AsMetafile()) return *m;
    auto fresh = std::make_unique<TMetafile>();
    TMetafile& result = *fresh;
    graphic_ = std::move(fresh);
    return result;
}

TMetafile* TPicture::AsMetafile() const { return dynamic_cast<TMetafile*>(graphic_.get()); }

} // namespace tessmaru
