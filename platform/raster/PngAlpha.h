// SPDX-License-Identifier: MIT
// Alpha for the colours of a palette PNG, written after the fact: the picture's
// pixels and their compression stay as the PNG writer (ImageFile.h) made them, and
// only its tRNS chunk, the palette's alpha, is made anew.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Graphics.h"

namespace tessmaru {

// The PNG with each palette entry's alpha the smaller of the one it had (255 when
// none) and alphaOf(its colour); nullopt when png holds no palette (an RGB
// picture of more than 256 colours) or is no PNG.
std::optional<std::vector<std::uint8_t>> WithPaletteAlpha(const std::vector<std::uint8_t>& png,
                                                          const std::function<std::uint8_t(TColor)>& alphaOf);

} // namespace tessmaru
