// SPDX-License-Identifier: MIT
#include "Clipboard.h"

#include <cstring>

#include "Bitmap.h"
#include "Errors.h"
#include "Messages.h"
#include "Metafile.h"
#include "Picture.h"
#include "WinMetafile.h"

namespace tessmaru {
namespace {

// Keeps clipboard content in a map from format to either a global memory block or a shared
// graphic. Each setter first prepares its complete new content, then hands it to replace(), which
// frees the old, installs the new and sends the change notice. Readers look formats up in that map
// and return pointers or handles that stay owned by the clipboard. Callers reach it through
// Clipboard(), which falls back to a static in-memory instance when none is installed.
bool isGraphicFormat(TClipFormat f)
{
    return f == CF_BITMAP || f == CF_PALETTE || f == CF_ENHMETAFILE;
}

// The clipboard owns the metafile that a METAFILEPICT names, as the system's does.
void freeBlock(TClipFormat format, HGLOBAL block)
{
    // A stale handle has size 0 and a short block cannot hold the record, so neither is read as a
    // METAFILEPICT.
    if (format == CF_METAFILEPICT && GlobalSize(block) >= sizeof(METAFILEPICT)) {
        METAFILEPICT picture;
        std::memcpy(&picture, GlobalLock(block), sizeof picture);
        GlobalUnlock(block);
        DeleteMetaFile(picture.hMF);
    }
    GlobalFree(block);
}

bool hasPalette(const TGraphic& graphic)
{
    const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic);
    return bitmap && !bitmap->Palette().empty();
}

TClipboard*& current()
{
    static TClipboard* installed = nullptr;
    return installed;
}

TMemoryClipboard& inMemory()
{
    static TMemoryClipboard clipboard;
    return clipboard;
}

} // namespace

std::vector<TClipFormat> ClipboardFormatsOf(const TGraphic& graphic)
{
    if (dynamic_cast<const TMetafile*>(&graphic)) return {CF_ENHMETAFILE};
    if (hasPalette(graphic)) return {CF_BITMAP, CF_PALETTE};
    return {CF_BITMAP};
}

void TClipboard::Assign(const TPicture& picture)
{
    if (const TGraphic* g = picture.Graphic()) Assign(*g);
    else Clear();
}

TMemoryClipboard::~TMemoryClipboard()
{
    release();
}

void TMemoryClipboard::release()
{
    // Entries that hold a graphic have a null block; clearing the map drops their shared
    // references.
    for (const auto& [format, entry] : content_)
        if (entry.block) freeBlock(format, entry.block);
    content_.clear();
}

void TMemoryClipboard::replace(std::map<TClipFormat, Entry> content)
{
    release();
    content_ = std::move(content);
    // Comes last, since a viewer may read the clipboard while it handles the notice.
    NotifyClipboardChanged();
}

bool TMemoryClipboard::HasFormat(TClipFormat format) const
{
    return content_.contains(format);
}

std::string TMemoryClipboard::AsText() const
{
    const HGLOBAL block = GetAsHandle(CF_TEXT);
    // A missing format gives a null handle, whose size is 0, so nothing is locked.
    const std::size_t size = GlobalSize(block);
    if (size == 0) return {};
    const auto* bytes = static_cast<const char*>(GlobalLock(block));
    // A block from SetAsHandle may lack a closing NUL, so the search stops at the block's size.
    std::string text(bytes, strnlen(bytes, size));
    GlobalUnlock(block);
    return text;
}

void TMemoryClipboard::SetAsText(const std::string& text)
{
    // Going through c_str() drops everything from the first NUL: the five bytes "ab\0cd" become
    // "ab" in a three-byte block. Empty text still gets one byte, as GlobalAlloc refuses size 0.
    const std::string cut(text.c_str());
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, cut.size() + 1);
    if (!block) throw Exception("Out of memory for the clipboard text");
    std::memcpy(GlobalLock(block), cut.c_str(), cut.size() + 1);
    GlobalUnlock(block);
    replace({{CF_TEXT, Entry{block, nullptr}}});
}

void TMemoryClipboard::Assign(const TGraphic& graphic)
{
    // Cloned before replace() releases the old content, so a graphic the clipboard itself holds
    // can be assigned. Bitmap and palette entries share this one copy.
    const std::shared_ptr<const TGraphic> copy = graphic.Clone();
    std::map<TClipFormat, Entry> content;
    for (TClipFormat f : ClipboardFormatsOf(graphic)) content.emplace(f, Entry{nullptr, copy});
    replace(std::move(content));
}

const TGraphic* TMemoryClipboard::Graphic(TClipFormat format) const
{
    const auto it = content_.find(format);
    return it == content_.end() ? nullptr : it->second.graphic.get();
}

void TMemoryClipboard::SetAsHandle(TClipFormat format, HGLOBAL block)
{
    if (isGraphicFormat(format))
        throw Exception("Clipboard format " + std::to_string(format) + " is not carried in global memory");
    if (GlobalSize(block) == 0) throw Exception("Invalid global memory block for the clipboard");
    replace({{format, Entry{block, nullptr}}});
}

HGLOBAL TMemoryClipboard::GetAsHandle(TClipFormat format) const
{
    const auto it = content_.find(format);
    return it == content_.end() ? nullptr : it->second.block;
}

void TMemoryClipboard::Clear()
{
    replace({});
}

TClipboard& Clipboard()
{
    return current() ? *current() : inMemory();
}

TClipboard* SetClipboard(TClipboard* clipboard)
{
    // Taken before the switch; with nothing installed it is the in-memory clipboard, so the result
    // is never null.
    TClipboard& previous = Clipboard();
    current() = clipboard;
    return &previous;
}

} // namespace tessmaru
