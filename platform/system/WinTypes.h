// SPDX-License-Identifier: MIT
// The handle and parameter types of our stand-in for the Windows interfaces the
// component talks to: windows, device contexts, global memory blocks and metafiles.
// Handles are small ids or pointers; none is a real operating-system object.
#pragma once

#include <cstdint>

namespace tessmaru {

class TMetafile;
struct TDeviceContext;

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Ids in a table of their own; a freed handle is never given out again, so a
// stale one is recognised and refused instead of reaching another object.
struct HWND__;
using HWND = HWND__*;
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;
struct HMETAFILE__;
using HMETAFILE = HMETAFILE__*;

// The device context itself (see GetDC for how long the screen's lives).
using HDC = TDeviceContext*;
// The metafile itself; valid while that metafile lives and is not changed.
using HENHMETAFILE = const TMetafile*;

} // namespace tessmaru
