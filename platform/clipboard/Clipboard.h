// SPDX-License-Identifier: MIT
// The clipboard: one interface, an in-memory implementation (the default, used by
// the command line and the tests) and a process-wide current clipboard that the
// application may replace with its own.
//
// Like the system's, every change replaces the whole content (all formats) and
// raises one change notice, NotifyClipboardChanged(), after the new content is
// in place. Texts are byte strings in the ANSI code page, cut at the first NUL as
// CF_TEXT is.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"
#include "WinTypes.h"

namespace tessmaru {

class TPicture;

using TClipFormat = std::uint32_t;
inline constexpr TClipFormat CF_TEXT = 1;
inline constexpr TClipFormat CF_BITMAP = 2;
inline constexpr TClipFormat CF_METAFILEPICT = 3;
inline constexpr TClipFormat CF_PALETTE = 9;
inline constexpr TClipFormat CF_ENHMETAFILE = 14;

// The formats a graphic goes under: CF_ENHMETAFILE for a metafile; CF_BITMAP for
// a bitmap, with CF_PALETTE when it has a palette.
std::vector<TClipFormat> ClipboardFormatsOf(const TGraphic& graphic);

class TClipboard {
public:
    virtual ~TClipboard() = default;

    virtual bool HasFormat(TClipFormat format) const = 0;
    // The CF_TEXT content; empty when there is none.
    virtual std::string AsText() const = 0;
    virtual void SetAsText(const std::string& text) = 0;
    // A copy of the graphic, under ClipboardFormatsOf(graphic).
    virtual void Assign(const TGraphic& graphic) = 0;
    // The graphic held under CF_BITMAP, CF_PALETTE or CF_ENHMETAFILE; null for
    // another format or when the format is absent. Owned by the clipboard.
    virtual const TGraphic* Graphic(TClipFormat format) const = 0;
    // Puts a global memory block on the clipboard under format. On success the
    // clipboard owns the block (and, for CF_METAFILEPICT, the metafile handle in
    // it) and frees it when the content is next replaced. Throws Exception for a
    // format that is not carried in global memory (CF_BITMAP, CF_PALETTE,
    // CF_ENHMETAFILE) or an invalid block; the clipboard is then left as it was
    // and the caller still owns the block.
    virtual void SetAsHandle(TClipFormat format, HGLOBAL block) = 0;
    // The block held under format (CF_TEXT included), owned by the clipboard; null
    // when there is none.
    virtual HGLOBAL GetAsHandle(TClipFormat format) const = 0;
    virtual void Clear() = 0;

    // The picture's graphic; a picture without one empties the clipboard.
    void Assign(const TPicture& picture);
};

class TMemoryClipboard final : public TClipboard {
public:
    TMemoryClipboard() = default;
    ~TMemoryClipboard() override;
    TMemoryClipboard(const TMemoryClipboard&) = delete;
    TMemoryClipboard& operator=(const TMemoryClipboard&) = delete;

    using TClipboard::Assign;
    bool HasFormat(TClipFormat format) const override;
    std::string AsText() const override;
    void SetAsText(const std::string& text) override;
    void Assign(const TGraphic& graphic) override;
    const TGraphic* Graphic(TClipFormat format) const override;
    void SetAsHandle(TClipFormat format, HGLOBAL block) override;
    HGLOBAL GetAsHandle(TClipFormat format) const override;
    void Clear() override;

private:
    struct Entry {
        HGLOBAL block = nullptr;
        std::shared_ptr<const TGraphic> graphic;
    };
    void release();
    void replace(std::map<TClipFormat, Entry> content);

    std::map<TClipFormat, Entry> content_;
};

// The current clipboard: the in-memory one unless another is installed.
TClipboard& Clipboard();
// Installs clipboard (not owned; it must outlive its use) and returns the one it
// replaces. Null goes back to the in-memory clipboard.
TClipboard* SetClipboard(TClipboard* clipboard);

} // namespace tessmaru
