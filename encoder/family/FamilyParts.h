// SPDX-License-Identifier: MIT
// The steps of Micro QR and rMQR symbols, which TQREncoder::EncodeFamily runs in
// order: the bit stream, the error correction, the module grid with its patterns,
// the placement, the mask and the format information. Internal to the encoder.
#pragma once

#include <cstdint>

#include "Encoder.h"
#include "FamilyTables.h"

namespace tessmaru::family {

// What a stream is made for: the kind and version, the ECI designator (rMQR) and
// the fixed mode (-1: the minimal cut).
struct StreamPlan {
    TQRSymbology kind;
    std::int32_t version;
    std::int32_t eci;
    std::int32_t mode;
};

// StreamBits' answers that are not a number of bits.
constexpr std::int32_t noSuchMode = -2;     // the version lacks the fixed mode, or a mode the data needs
constexpr std::int32_t modeCannotHold = -1; // the fixed mode cannot encode a character of the data

// The bits of the stream of e.source (header and segments, no terminator) under
// plan, or one of the answers above. For the minimal cut it leaves the cut in
// e.cutmode, which WriteStream then writes: call them in this order, for one plan.
// A segment longer than its count indicator holds counts as too long for the size.
std::int32_t StreamBits(TQREncoder& e, const StreamPlan& plan);

// The stream of e.source in e.dataword (zero before it, up to the data codewords),
// padded to capacity bits; returns the mode of its last segment (-1: none).
std::int32_t WriteStream(TQREncoder& e, const StreamPlan& plan, std::int32_t capacity);

// The codewords of the symbol, data and error correction interleaved, in out (at
// most 232), from the data codewords of the size's level in data.
void CorrectAndInterleave(const SizeInfo& size, std::int32_t level, const std::uint8_t* data, std::uint8_t* out);

// The module grid of one symbol, row by row: bit 0 dark, bit 1 a function module,
// bit 2 the data bit before masking.
struct Grid {
    static constexpr std::uint8_t dark = 1, function = 2, data = 4;
    std::int32_t width = 0, height = 0;
    std::uint8_t m[17 * 139];
    std::uint8_t& at(std::int32_t row, std::int32_t column) { return m[row * width + column]; }
    std::uint8_t at(std::int32_t row, std::int32_t column) const { return m[row * width + column]; }
};

// The 7 x 7 finder pattern with its top left module at (0, 0), as function modules.
void PlaceFinder(Grid& g);

// The bits of the codewords into the modules that are not function modules, in
// the zigzag from the bottom right corner, two columns at a time: first dataBits of
// data (M1 and M3 end with half a codeword), then the error-correction codewords.
void PlaceCodewords(Grid& g, const std::uint8_t* codewords, std::int32_t dataBits, std::int32_t ecBits);

// The BCH code of value (k bits) with generator (n - k + 1 bits): value, then the
// remainder of value * x^(n - k) by generator.
std::uint32_t BchCode(std::uint32_t value, std::uint32_t generator, std::int32_t checkBits);

} // namespace tessmaru::family

namespace tessmaru::micro {

// The function patterns of M1..M4 on an empty grid of the version's side.
void PlacePatterns(family::Grid& g);
// The mask: pattern 0..3, or -1 for the one of the highest score; returns it.
std::int32_t Mask(family::Grid& g, std::int32_t pattern);
// The format information of the symbol number (0..7) and mask pattern.
void PlaceFormat(family::Grid& g, std::int32_t symbolNumber, std::int32_t pattern);

} // namespace tessmaru::micro

namespace tessmaru::rmqr {

// The function patterns on an empty grid of one of the 32 sizes.
void PlacePatterns(family::Grid& g);
// The one mask of rMQR.
void Mask(family::Grid& g);
// The format information on both sides, of the size (1..32) and level (1 M, 3 H).
void PlaceFormat(family::Grid& g, std::int32_t version, std::int32_t level);

} // namespace tessmaru::rmqr
