// SPDX-License-Identifier: MIT
// The clipboard's Windows-metafile record for the tests: a METAFILEPICT block made
// as the component's Windows-metafile copy makes it, and read back.
#pragma once

#include <cstring>
#include <vector>

#include "Device.h"
#include "Metafile.h"
#include "WinMetafile.h"

namespace tessmaru::testsupport {

inline HGLOBAL PictureBlock(const TMetafile& metafile)
{
    const HDC dc = GetDC(nullptr);
    const UINT size = GetWinMetaFileBits(metafile.Handle(), 0, nullptr, MM_ANISOTROPIC, dc);
    std::vector<std::uint8_t> bits(size);
    GetWinMetaFileBits(metafile.Handle(), size, bits.data(), MM_ANISOTROPIC, dc);
    ReleaseDC(nullptr, dc);
    const METAFILEPICT picture{MM_ANISOTROPIC, metafile.MMWidth(), metafile.MMHeight(), SetMetaFileBitsEx(size, bits.data())};
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
    std::memcpy(GlobalLock(block), &picture, sizeof picture);
    GlobalUnlock(block);
    return block;
}

inline METAFILEPICT ReadPicture(HGLOBAL block)
{
    METAFILEPICT picture;
    std::memcpy(&picture, GlobalLock(block), sizeof picture);
    GlobalUnlock(block);
    return picture;
}

} // namespace tessmaru::testsupport
