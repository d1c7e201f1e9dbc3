// SPDX-License-Identifier: MIT
// InitVersionTable: fills vertable from the error-correction characteristics of
// QR Code model 2 and the rules that derive the other fields.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "Encoder.h"

namespace tessmaru {
namespace {

// Error-correction codewords per block, by level (L, M, Q, H) and version 1..40.
// From the standard's table of error correction characteristics.
constexpr std::uint8_t kECPerBlock[4][40] = {
    // 1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20
    // 21 22  23  24  25  26  27  28  29  30  31  32  33  34  35  36  37  38  39  40
    {7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30}, // L
    {10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28}, // M
    {13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30}, // Q
    {17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30}, // H
};

// Reed-Solomon blocks in the symbol, by level and version; the standard's table.
// The blocks split the version's codewords as evenly as possible, the longer ones
// (one codeword more) last.
constexpr std::uint8_t kBlocks[4][40] = {
    {1, 1, 1, 1, 1, 2, 2, 2, 2, 4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},   // L
    {1, 1, 1, 2, 2, 4, 4, 4, 5, 5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49}, // M
    {1, 1, 2, 2, 4, 4, 6, 6, 8, 8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68}, // Q
    {1, 1, 2, 4, 4, 4, 5, 6, 8, 8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81}, // H
};

// Character count indicator bits (numeric, alphanumeric, byte, kanji) for versions
// 1-9, 10-26 and 27-40.
constexpr std::int32_t kCILength[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};

// Misdecode protection codewords p, which lower the correctable count r of the
// smallest symbols below (c - k) / 2.
constexpr std::int32_t misdecodeProtection(std::int32_t version, std::int32_t level)
{
    if (version == 1) return level == 0 ? 3 : level == 1 ? 2 : 1;
    if (version == 2 && level == 0) return 2;
    if (version == 3 && level == 0) return 1;
    return 0;
}

constexpr std::int32_t rawDataModules(std::int32_t v)
{
    const std::int32_t n = v / 7 + 2;
    std::int32_t r = (16 * v + 128) * v + 64;
    if (v >= 2) r -= (25 * n - 10) * n - 55;
    if (v >= 7) r -= 36;
    return r;
}

// Data bits of a single-mode segment of `chars` characters (kanji: characters, not bytes).
constexpr std::int32_t dataBits(std::int32_t mode, std::int32_t chars)
{
    switch (mode) {
    case 0: return 10 * (chars / 3) + (chars % 3 == 1 ? 4 : chars % 3 == 2 ? 7 : 0);
    case 1: return 11 * (chars / 2) + (chars % 2 ? 6 : 0);
    case 2: return 8 * chars;
    default: return 13 * chars;
    }
}

} // namespace

void TQREncoder::InitVersionTable()
{
    std::memset(vertable, 0, sizeof vertable);
    for (std::int32_t v = 1; v <= 40; ++v) {
        TQRVersionInfo& vi = vertable[v];
        const std::int32_t raw = rawDataModules(v);
        const std::int32_t total = raw / 8;
        const std::int32_t range = v <= 9 ? 0 : v <= 26 ? 1 : 2;
        vi.version = v;
        std::copy(std::begin(kCILength[range]), std::end(kCILength[range]), vi.cilength);

        for (std::int32_t l = 0; l < 4; ++l) {
            TQRLevelInfo& li = vi.levels[l];
            const std::int32_t blocks = kBlocks[l][v - 1];
            const std::int32_t ec = kECPerBlock[l][v - 1];
            const std::int32_t shortLen = total / blocks;
            const std::int32_t longBlocks = total % blocks;
            const std::int32_t r = (ec - misdecodeProtection(v, l)) / 2;
            li.dwcount = total - blocks * ec;
            li.groups[0] = {blocks - longBlocks, shortLen, shortLen - ec, r};
            li.groupcount = 1;
            if (longBlocks > 0) {
                li.groups[1] = {longBlocks, shortLen + 1, shortLen + 1 - ec, r};
                li.groupcount = 2;
            }
            for (std::int32_t m = 0; m < 4; ++m) {
                // Largest count whose segment fits 8 * dwcount bits.
                const std::int32_t room = 8 * li.dwcount - 4 - vi.cilength[m];
                std::int32_t chars = m == 0 ? room * 3 / 10 : m == 1 ? room * 2 / 11 : m == 2 ? room / 8 : room / 13;
                while (dataBits(m, chars + 1) <= room) ++chars;
                while (chars > 0 && dataBits(m, chars) > room) --chars;
                li.capacity[m] = chars;
            }
        }

        if (v >= 2) {
            const std::int32_t n = v / 7 + 2;
            const std::int32_t modules = 17 + 4 * v;
            const std::int32_t step = v == 32 ? 26 : 2 * ((4 * v + 2 * n + 1) / (2 * n - 2));
            vi.alignpos[0] = 6;
            for (std::int32_t i = n - 2, k = 1; i >= 0; --i, ++k) vi.alignpos[k] = modules - 7 - i * step;
        }

        vi.modules = 17 + 4 * v;
        vi.cwcount = total;
        vi.remainder = raw % 8;
        vi.aligncount = v >= 2 ? v / 7 + 2 : 0;
    }
}

} // namespace tessmaru
