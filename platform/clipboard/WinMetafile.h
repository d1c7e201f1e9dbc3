// SPDX-License-Identifier: MIT
// The calls that copy a picture to the clipboard as a Windows metafile: global
// memory blocks, Windows metafile handles, the METAFILEPICT record and the
// conversion of an enhanced metafile. Same names and meanings as the system's.
//
// Blocks and metafile handles are entries of tables of their own: a handle is an
// id, never reused, so a freed or made-up handle is refused (the calls then fail
// as the system's do) instead of touching memory. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "WinTypes.h"
#include "WmfWriter.h"

namespace tessmaru {

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;

// The clipboard's record of a Windows metafile: mapping mode, extents (for
// MM_ANISOTROPIC: the picture's size in hundredths of a millimetre) and the handle.
struct METAFILEPICT {
    std::int32_t mm = 0;
    std::int32_t xExt = 0;
    std::int32_t yExt = 0;
    HMETAFILE hMF = nullptr;
};

// A block of size bytes, zero-filled whatever the flags say (they are kept only
// for the record). Null for a size of 0 or when memory runs out.
HGLOBAL GlobalAlloc(UINT flags, std::size_t size);
// The block's memory (stable until GlobalFree; locks are counted); null for an
// invalid handle.
void* GlobalLock(HGLOBAL block);
// False once the lock count is back at 0, or for an invalid handle.
bool GlobalUnlock(HGLOBAL block);
// Null when freed; the handle itself when it was invalid.
HGLOBAL GlobalFree(HGLOBAL block);
// 0 for an invalid handle.
std::size_t GlobalSize(HGLOBAL block);
// Blocks allocated and not yet freed: a check for leaks.
std::size_t GlobalBlocksInUse();

// A Windows metafile from the bytes of a plain (not placeable) one, copied. Null
// when the bytes do not start with a metafile header.
HMETAFILE SetMetaFileBitsEx(UINT size, const std::uint8_t* bytes);
// The metafile's size in bytes with a null buffer; otherwise copies them when
// bufSize is large enough and returns the count, else 0. 0 for an invalid handle.
UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT bufSize, std::uint8_t* buffer);
bool DeleteMetaFile(HMETAFILE metafile);
std::size_t MetaFilesInUse();

// The enhanced metafile converted to a plain Windows metafile in mapMode (MM_TEXT
// or MM_ANISOTROPIC), in the units of the reference device (pixels). With a null
// buffer: the size in bytes. With a buffer: the bytes, when bufSize holds them all,
// and their count. 0 when it cannot be converted (null handle, another mapping
// mode, a drawing beyond 16-bit coordinates) or the buffer is too small.
UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT bufSize, std::uint8_t* buffer, std::int32_t mapMode, HDC reference);

// The placeable file form of a clipboard METAFILEPICT in MM_ANISOTROPIC: its
// metafile's bytes behind a placeable header whose box is the window extent that
// the metafile sets and whose units per inch follow from the picture's extents.
// Empty when the record is not of that kind or its handle is invalid.
std::vector<std::uint8_t> PlaceableWmf(const METAFILEPICT& picture);

} // namespace tessmaru
