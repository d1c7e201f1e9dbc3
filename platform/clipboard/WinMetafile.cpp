// SPDX-License-Identifier: MIT
#include "WinMetafile.h"

#include "UemfLibrary.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "Errors.h"
#include "Metafile.h"

namespace tessmaru {
namespace {

// Handles count up from 1 and are never reused, so a stale one finds nothing.
template <typename Handle, typename Entry>
class Table {
public:
    Handle insert(Entry e)
    {
        // Incremented first, so id 0, the null handle, never names an entry.
        const std::uintptr_t id = ++lastId_;
        entries_.emplace(id, std::move(e));
        return reinterpret_cast<Handle>(id);
    }
    Entry* find(Handle h)
    {
        // The pointer holds until the entry is erased: unordered_map does not move its elements
        // when it grows.
        const auto it = entries_.find(reinterpret_cast<std::uintptr_t>(h));
        return it == entries_.end() ? nullptr : &it->second;
    }
    bool erase(Handle h) { return entries_.erase(reinterpret_cast<std::uintptr_t>(h)) != 0; }
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::uintptr_t, Entry> entries_;
    std::uintptr_t lastId_ = 0;
};

// The bytes are never resized after allocation, which keeps the pointer from GlobalLock stable.
// The lock count only feeds GlobalUnlock's result.
struct Block {
    UINT flags = 0;
    std::vector<std::uint8_t> bytes;
    unsigned locks = 0;
};

Table<HGLOBAL, Block>& blocks()
{
    static Table<HGLOBAL, Block> t;
    return t;
}

Table<HMETAFILE, std::vector<std::uint8_t>>& metafiles()
{
    static Table<HMETAFILE, std::vector<std::uint8_t>> t;
    return t;
}

std::uint16_t word(const std::uint8_t* p)
{
    std::uint16_t v;
    // Copied rather than cast, because p need not be aligned for a 16-bit read.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The header of a plain Windows metafile: memory or disk type, nine words long,
// version 1.0 or 3.0.
bool isMetafileHeader(const std::uint8_t* p, std::size_t size)
{
    // Must come first: it keeps the three reads below inside the buffer.
    if (size < U_SIZE_WMRHEADER) return false;
    const std::uint16_t type = word(p), words = word(p + 2), version = word(p + 4);
    return (type == 1 || type == 2) && words == U_SIZE_WMRHEADER / 2 && (version == 0x0100 || version == 0x0300);
}

constexpr std::uint16_t metaSetWindowExt = 0x020C;

// The extent of the first META_SETWINDOWEXT, (0, 0) when there is none.
U_POINT16 windowExtent(const std::vector<std::uint8_t>& wmf)
{
    const char* p = reinterpret_cast<const char*>(wmf.data());
    const char* end = p + wmf.size();
    // Starts behind the file header. Six bytes are the least a record needs here: a four-byte
    // size, then the function word read at offset 4.
    for (const char* r = p + U_SIZE_WMRHEADER; r + 6 <= end;) {
        const std::size_t size = uemf().U_WMRRECSAFE_get(r, end);
        // A size of 0 would never advance r, so the walk ends there.
        if (size == 0) break;
        U_POINT16 extent{0, 0};
        if (word(reinterpret_cast<const std::uint8_t*>(r) + 4) == metaSetWindowExt &&
            uemf().U_WMRSETWINDOWEXT_get(r, &extent) > 0)
            return extent;
        r += size;
    }
    return {0, 0};
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t size)
{
    if (size == 0) return nullptr;
    try {
        return blocks().insert(Block{flags, std::vector<std::uint8_t>(size), 0});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* GlobalLock(HGLOBAL block)
{
    Block* b = blocks().find(block);
    if (!b) return nullptr;
    ++b->locks;
    return b->bytes.data();
}

bool GlobalUnlock(HGLOBAL block)
{
    Block* b = blocks().find(block);
    if (!b || b->locks == 0) return false;
    // After two locks, the first unlock leaves 1 and returns true, the second leaves 0 and returns
    // false.
    return --b->locks > 0;
}

// Frees the block even while it is locked; pointers from GlobalLock are dead afterwards.
HGLOBAL GlobalFree(HGLOBAL block) { return blocks().erase(block) ? nullptr : block; }

std::size_t GlobalSize(HGLOBAL block)
{
    const Block* b = blocks().find(block);
    return b ? b->bytes.size() : 0;
}

std::size_t GlobalBlocksInUse() { return blocks().size(); }

HMETAFILE SetMetaFileBitsEx(UINT size, const std::uint8_t* bytes)
{
    if (!bytes || !isMetafileHeader(bytes, size)) return nullptr;
    return metafiles().insert(std::vector<std::uint8_t>(bytes, bytes + size));
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT bufSize, std::uint8_t* buffer)
{
    const auto* bits = metafiles().find(metafile);
    if (!bits) return 0;
    const auto size = static_cast<UINT>(bits->size());
    // Tested before bufSize, so a size query may pass any bufSize.
    if (!buffer) return size;
    if (bufSize < size) return 0;
    std::memcpy(buffer, bits->data(), size);
    return size;
}

bool DeleteMetaFile(HMETAFILE metafile) { return metafiles().erase(metafile); }

std::size_t MetaFilesInUse() { return metafiles().size(); }

UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT bufSize, std::uint8_t* buffer, std::int32_t mapMode, HDC)
{
    if (!metafile || (mapMode != MM_TEXT && mapMode != MM_ANISOTROPIC)) return 0;
    std::vector<std::uint8_t> bits;
    try {
        // The conversion runs on every call, so asking for the size and then fetching the bytes
        // converts twice.
        bits = WmfBytes(*metafile, TWmfForm::Plain, static_cast<std::uint16_t>(mapMode));
    } catch (const Exception&) {
        return 0;
    }
    const auto size = static_cast<UINT>(bits.size());
    if (!buffer) return size;
    if (bufSize < size) return 0;
    std::memcpy(buffer, bits.data(), size);
    return size;
}

std::vector<std::uint8_t> PlaceableWmf(const METAFILEPICT& picture)
{
    const auto* bits = metafiles().find(picture.hMF);
    // A positive xExt also keeps the division below valid.
    if (picture.mm != MM_ANISOTROPIC || !bits || picture.xExt <= 0 || picture.yExt <= 0) return {};
    const U_POINT16 extent = windowExtent(*bits);
    if (extent.x <= 0 || extent.y <= 0) return {};
    // There are 2540 hundredths of a millimetre to the inch: a window 192 units wide shown at xExt
    // 5080 gives 192 * 2540 / 5080 = 96 units per inch. Only the horizontal extents set the scale;
    // yExt is merely required to be positive.
    const auto inch = static_cast<unsigned>(std::lround(extent.x * 2540.0 / picture.xExt));
    // A small window on a large picture rounds to 0, as 1 unit over 10000 does (0.254), and would
    // divide by zero next.
    if (inch == 0) return {};
    // The box size in inches: 192 units at 96 per inch is 2.
    U_PAIRF inches{static_cast<float>(extent.x) / static_cast<float>(inch),
                   static_cast<float>(extent.y) / static_cast<float>(inch)};
    // The library returns malloc'ed memory, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> header(uemf().U_WMRHEADER_set(&inches, inch), &std::free);
    if (!header) return {};
    // Only the placeable part is taken, because the metafile's own bytes already begin with the
    // plain header.
    std::vector<std::uint8_t> out(header.get(), header.get() + U_SIZE_WMRPLACEABLE);
    out.insert(out.end(), bits->begin(), bits->end());
    return out;
}

} // namespace tessmaru
