// SPDX-License-Identifier: MIT
// Pixel arithmetic of the geometry and the painters. Spaces and positions take
// any 32-bit value and the formulas are 32-bit integer arithmetic, so sums and
// products of extreme settings wrap around, as 32-bit integers do, instead of
// overflowing; what then falls outside the picture is clipped by the canvas.
#pragma once

#include <cstdint>

namespace tessmaru {

constexpr std::int32_t Add32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t Sub32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t Mul32(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

static_assert(Add32(INT32_MAX, 1) == INT32_MIN && Sub32(INT32_MIN, 1) == INT32_MAX && Mul32(65536, 65536) == 0);

} // namespace tessmaru
