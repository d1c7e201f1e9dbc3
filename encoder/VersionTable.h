// SPDX-License-Identifier: MIT
// The version table: every size, count and position that depends on the symbol
// version (1..40) or the error-correction level (0 L, 1 M, 2 Q, 3 H), as QR Code
// model 2 defines them. vertable[0] is all zeros and never selected.
#pragma once

#include <cstdint>

namespace tessmaru {

// A run of Reed-Solomon blocks of equal size.
struct TQRBlockGroup {
    std::int32_t blocks;      // number of blocks in the group
    std::int32_t cwcount;     // codewords per block (c)
    std::int32_t dwcount;     // data codewords per block (k)
    std::int32_t correctable; // codewords one block can correct (r)
};

// One level of one version.
struct TQRLevelInfo {
    std::int32_t dwcount;     // data codewords in the symbol
    std::int32_t capacity[4]; // most characters of one single-mode segment, by mode
    std::int32_t groupcount;  // block groups in use: 1 or 2
    TQRBlockGroup groups[2];  // shorter blocks first; groups[1] zero when unused
};

// One version.
struct TQRVersionInfo {
    std::int32_t version;     // equal to the record's index
    std::int32_t modules;     // modules per side: 17 + 4 * version
    std::int32_t cwcount;     // codewords in the symbol, data and error correction
    std::int32_t remainder;   // remainder bits after the last codeword
    std::int32_t cilength[4]; // character count indicator bits, by mode
    TQRLevelInfo levels[4];   // by level
    std::int32_t aligncount;  // alignment pattern coordinates in use (0, 2..7)
    std::int32_t alignpos[7]; // alignment centre coordinates, ascending
};

} // namespace tessmaru
