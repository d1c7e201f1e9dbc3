// SPDX-License-Identifier: MIT
// The picture's bitmap half and the control's canvas; the metafile half lives
// with the metafile.
#include "Picture.h"

#include "Bitmap.h"

namespace tessmaru {

TBitmap& TPicture::Bitmap()
{
    if (TBitmap* b = AsBitmap()) return *b;
    auto fresh = std::make_unique<TBitmap>();
    TBitmap& result = *fresh;
    graphic_ = std::move(fresh);
    return result;
}

TBitmap* TPicture::AsBitmap() const
{
    return dynamic_cast<TBitmap*>(graphic_.get());
}

// A control that shows no bitmap yet gets one of its own size to paint on.
TCanvas& TImage::Canvas()
{
    if (!Picture.AsBitmap()) Picture.Bitmap().SetSize(width_, height_);
    return Picture.Bitmap().Canvas();
}

} // namespace tessmaru
