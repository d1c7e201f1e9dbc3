// SPDX-License-Identifier: MIT
// What TQREncoder keeps of the Micro QR or rMQR size it made last, so that the next
// symbol of that size is its bytes copied and its codeword bits dropped in
// (family/FamilyPlan.cpp makes it; the tests hold the symbols to zint's). Internal
// to the encoder, which holds one as a field so that nothing is allocated.
#pragma once

#include <cstdint>

namespace tessmaru {

struct TQRFamilyPlan {
    static constexpr std::int32_t MaxModules = 1860;  // the stream of R17x139: 232 codewords and 4 remainder bits
    static constexpr std::int32_t MaxArea = 17 * 144; // rows padded to 16 bytes

    std::uint8_t kind = 0;    // the TQRSymbology planned, as its number
    std::int32_t version = 0; // 0: none planned yet
    std::int32_t width = 0, height = 0;
    std::int32_t pitch = 0; // bytes of a row in `rows`: the width rounded up to 16
    std::int32_t masks = 0; // 4 for Micro QR, 1 for rMQR

    // Where each bit of the stream goes, in the order the zigzag fills the data
    // modules: an offset in the encoder's `symbol` (row * 177 + column).
    std::uint16_t place[MaxModules];
    std::int32_t modules = 0; // data modules
    // The bytes of those modules with their data bit 0, in the same order, for each
    // mask (Micro QR: pattern t from t * modules).
    std::uint8_t light[MaxModules];
    // The finished bytes of `symbol` with every data bit 0, row by row (pitch bytes,
    // zeros after the width), for each mask (Micro QR: pattern t at t * pitch *
    // height): function modules with their flags, data modules dark where the mask
    // flips them, the format modules light.
    std::uint8_t rows[MaxArea];
    // Where the format information's bits go, bit k at formatAt[k] (15 for Micro
    // QR; 18 on each side for rMQR, the finder's side first).
    std::uint16_t formatAt[36];
    // Micro QR's mask evaluation: the stream bits of the right column (rows 1 to
    // N - 1) and of the bottom row (columns 1 to N - 1), and for each pattern the
    // modules of each that it flips, bit k for row or column k + 1. The stream
    // bits count the codewords whole: the bits after a last data codeword of 4 bits
    // are 4 further on than in the stream itself.
    std::uint16_t rightBits[16], bottomBits[16];
    std::uint32_t rightFlips[4], bottomFlips[4];

    // The rows and columns of `symbol` that EncodeFamily wrote last; 0 when model
    // 2's chain has written since (its writers clear them).
    std::int32_t writtenRows = 0, writtenColumns = 0;
};

} // namespace tessmaru
