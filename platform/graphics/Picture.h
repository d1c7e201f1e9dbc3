// SPDX-License-Identifier: MIT
// TPicture holds no graphic, a bitmap or a metafile; TImage is the control that
// shows a picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Graphics.h"

namespace tessmaru {

class TBitmap;
class TMetafile;

class TPicture {
public:
    TGraphic* Graphic() const { return graphic_.get(); }
    // Takes a copy of g (none when g is null).
    void Assign(const TGraphic* g) { graphic_ = g ? g->Clone() : nullptr; }
    void SetGraphic(std::unique_ptr<TGraphic> g) { graphic_ = std::move(g); }
    void Clear() { graphic_.reset(); }

    // The graphic as a bitmap; any other kind (or none) is replaced by an empty one.
    TBitmap& Bitmap();
    // The graphic as a metafile; any other kind (or none) is replaced by an empty one.
    TMetafile& Metafile();
    TBitmap* AsBitmap() const;
    TMetafile* AsMetafile() const;

private:
    std::unique_ptr<TGraphic> graphic_;
};

// The image control: a picture with a size of its own.
class TImage {
public:
    TImage() = default;
    virtual ~TImage() = default;
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    TPicture Picture;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    // The size really taken; negative sizes become 0.
    void SetWidth(std::int32_t w) { width_ = w < 0 ? 0 : w; }
    void SetHeight(std::int32_t h) { height_ = h < 0 ? 0 : h; }

    bool AutoSize = false;
    bool Stretch = false;
    bool Proportional = false;

    // The canvas of the picture's bitmap. A picture that holds no bitmap is first
    // given a fresh one (pfDevice, white) of the control's size.
    TCanvas& Canvas();
    // Asks whoever shows the control to draw it again.
    void Repaint() { if (OnRepaint) OnRepaint(); }
    std::function<void()> OnRepaint;

private:
    std::int32_t width_ = 105; // the control's size before anything sets it
    std::int32_t height_ = 105;
};

} // namespace tessmaru
