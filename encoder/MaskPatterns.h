// SPDX-License-Identifier: MIT
// The eight data mask patterns: pattern t inverts the data module at row i,
// column j where its condition holds.
#pragma once

#include <cstdint>

namespace tessmaru {

constexpr bool maskCondition(std::int32_t t, std::int32_t i, std::int32_t j)
{
    switch (t) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    case 7: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    default: return false;
    }
}

// Every condition repeats after 12 rows and after 12 columns.
inline constexpr std::int32_t maskPeriod = 12;

} // namespace tessmaru
