// SPDX-License-Identifier: MIT
// Eight bytes as one number with the first byte most significant, and back: the
// bit stream's order, read and written a word at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tessmaru {

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) {
#if defined(__has_builtin)
#if __has_builtin(__builtin_bswap64)
        return __builtin_bswap64(v);
#endif
#endif
        v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    }
    return v;
}

inline void StoreBigEndian64(std::uint8_t* p, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
#if defined(__has_builtin)
#if __has_builtin(__builtin_bswap64)
        v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
        return;
#endif
#endif
        for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
        return;
    }
    std::memcpy(p, &v, 8);
}

} // namespace tessmaru
