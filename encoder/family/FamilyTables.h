// SPDX-License-Identifier: MIT
// The sizes of Micro QR (M1..M4) and rMQR (R7x43..R17x139): modules, codewords,
// error-correction blocks and count indicator lengths. Values from the symbologies'
// tables (codeword capacity, data codewords by level, error-correction blocks,
// character count indicator lengths); internal to the encoder.
#pragma once

#include <cstdint>

#include "Encoder.h"

namespace tessmaru::family {

// One size of either kind. Levels are the model 2 numbers (0 L, 1 M, 2 Q, 3 H); a
// level the size lacks has no data codewords.
struct SizeInfo {
    std::int16_t height, width;
    std::int16_t total;      // codewords, data and error correction
    std::int16_t data[4];    // data codewords by level; 0: the size lacks the level
    std::int8_t blocks[4];   // error-correction blocks by level
    std::int8_t cilength[4]; // count indicator bits by mode; 0: the size lacks the mode
};

// Micro QR M1..M4 (index version - 1). M1's one level is error detection only,
// under the number of L. M1 and M3 end their data with a codeword of 4 bits.
inline constexpr SizeInfo microSizes[4] = {
    {11, 11, 5, {3, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}},     // M1
    {13, 13, 10, {5, 4, 0, 0}, {1, 1, 0, 0}, {4, 3, 0, 0}},    // M2
    {15, 15, 17, {11, 9, 0, 0}, {1, 1, 0, 0}, {5, 4, 4, 3}},   // M3
    {17, 17, 24, {16, 14, 10, 0}, {1, 1, 1, 0}, {6, 5, 5, 4}}, // M4
};

// rMQR by its number 1..32 (index number - 1), heights ascending, widths ascending
// within a height; the format information carries the index.
inline constexpr SizeInfo rmqrSizes[32] = {
    {7, 43, 13, {0, 6, 0, 3}, {0, 1, 0, 1}, {4, 3, 3, 2}},       {7, 59, 21, {0, 12, 0, 7}, {0, 1, 0, 1}, {5, 5, 4, 3}},
    {7, 77, 32, {0, 20, 0, 10}, {0, 1, 0, 1}, {6, 5, 5, 4}},     {7, 99, 44, {0, 28, 0, 14}, {0, 1, 0, 1}, {7, 6, 5, 5}},
    {7, 139, 68, {0, 44, 0, 24}, {0, 1, 0, 2}, {7, 6, 6, 5}},    {9, 43, 21, {0, 12, 0, 7}, {0, 1, 0, 1}, {5, 5, 4, 3}},
    {9, 59, 33, {0, 21, 0, 11}, {0, 1, 0, 1}, {6, 5, 5, 4}},     {9, 77, 49, {0, 31, 0, 17}, {0, 1, 0, 2}, {7, 6, 5, 5}},
    {9, 99, 66, {0, 42, 0, 22}, {0, 1, 0, 2}, {7, 6, 6, 5}},     {9, 139, 99, {0, 63, 0, 33}, {0, 2, 0, 3}, {8, 7, 6, 6}},
    {11, 27, 15, {0, 7, 0, 5}, {0, 1, 0, 1}, {4, 4, 3, 2}},      {11, 43, 31, {0, 19, 0, 11}, {0, 1, 0, 1}, {6, 5, 5, 4}},
    {11, 59, 47, {0, 31, 0, 15}, {0, 1, 0, 2}, {7, 6, 5, 5}},    {11, 77, 67, {0, 43, 0, 23}, {0, 1, 0, 2}, {7, 6, 6, 5}},
    {11, 99, 89, {0, 57, 0, 29}, {0, 2, 0, 2}, {8, 7, 6, 6}},    {11, 139, 132, {0, 84, 0, 42}, {0, 2, 0, 3}, {8, 7, 7, 6}},
    {13, 27, 21, {0, 12, 0, 7}, {0, 1, 0, 1}, {5, 5, 4, 3}},     {13, 43, 41, {0, 27, 0, 13}, {0, 1, 0, 1}, {6, 6, 5, 5}},
    {13, 59, 60, {0, 38, 0, 20}, {0, 1, 0, 2}, {7, 6, 6, 5}},    {13, 77, 85, {0, 53, 0, 29}, {0, 2, 0, 2}, {7, 7, 6, 6}},
    {13, 99, 113, {0, 73, 0, 35}, {0, 2, 0, 3}, {8, 7, 7, 6}},   {13, 139, 166, {0, 106, 0, 54}, {0, 3, 0, 4}, {8, 8, 7, 7}},
    {15, 43, 51, {0, 33, 0, 15}, {0, 1, 0, 2}, {7, 6, 6, 5}},    {15, 59, 74, {0, 48, 0, 26}, {0, 1, 0, 2}, {7, 7, 6, 5}},
    {15, 77, 103, {0, 67, 0, 31}, {0, 2, 0, 3}, {8, 7, 7, 6}},   {15, 99, 136, {0, 88, 0, 48}, {0, 2, 0, 4}, {8, 7, 7, 6}},
    {15, 139, 199, {0, 127, 0, 69}, {0, 3, 0, 5}, {9, 8, 7, 7}}, {17, 43, 61, {0, 39, 0, 21}, {0, 1, 0, 2}, {7, 6, 6, 5}},
    {17, 59, 88, {0, 56, 0, 28}, {0, 2, 0, 2}, {8, 7, 6, 6}},    {17, 77, 122, {0, 78, 0, 38}, {0, 2, 0, 3}, {8, 7, 7, 6}},
    {17, 99, 160, {0, 100, 0, 56}, {0, 3, 0, 4}, {8, 8, 7, 6}},  {17, 139, 232, {0, 152, 0, 76}, {0, 4, 0, 6}, {9, 8, 8, 7}},
};

// The centre columns of rMQR's alignment patterns by width (none at 27).
struct AlignColumns {
    std::int16_t width;
    std::int16_t count;
    std::int16_t column[4];
};
inline constexpr AlignColumns rmqrAlign[] = {
    {27, 0, {}}, {43, 1, {21}}, {59, 2, {19, 39}}, {77, 2, {25, 51}}, {99, 3, {23, 49, 75}}, {139, 4, {27, 55, 83, 111}},
};

constexpr const SizeInfo& SizeOf(TQRSymbology kind, std::int32_t version)
{
    return kind == TQRSymbology::micro ? microSizes[version - 1] : rmqrSizes[version - 1];
}

// The bits of the data codewords: M1 and M3 end with a codeword of 4 bits.
constexpr std::int32_t DataBits(TQRSymbology kind, std::int32_t version, std::int32_t level)
{
    const std::int32_t half = kind == TQRSymbology::micro && (version == 1 || version == 3) ? 4 : 0;
    return 8 * SizeOf(kind, version).data[level] - half;
}

} // namespace tessmaru::family
