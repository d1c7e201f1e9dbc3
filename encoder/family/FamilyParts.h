// SPDX-License-Identifier: MIT
// The steps of Micro QR and rMQR symbols, which TQREncoder::EncodeFamily runs in
// order: the bit stream, the error correction, the mask and the symbol written from
// the size's plan; and the grid and patterns the plan is made from. Internal to the
// encoder.
#pragma once

#include <cstdint>

#include "Encoder.h"
#include "FamilyPlan.h"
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

// The module grid of a size while its plan is made, row by row: bit 0 dark, bit 1
// a function module.
struct Grid {
    static constexpr std::uint8_t dark = 1, function = 2;
    std::int32_t width = 0, height = 0;
    std::uint8_t m[17 * 139];
    std::uint8_t& at(std::int32_t row, std::int32_t column) { return m[row * width + column]; }
    std::uint8_t at(std::int32_t row, std::int32_t column) const { return m[row * width + column]; }
};

// The 7 x 7 finder pattern with its top left module at (0, 0), as function modules.
void PlaceFinder(Grid& g);

// The BCH code of value (k bits) with generator (n - k + 1 bits): value, then the
// remainder of value * x^(n - k) by generator.
constexpr std::uint32_t BchCode(std::uint32_t value, std::uint32_t generator, std::int32_t checkBits)
{
    std::uint32_t r = value << checkBits;
    for (std::int32_t b = 31; b >= checkBits; --b)
        if (r >> b & 1) r ^= generator << (b - checkBits);
    return value << checkBits | r;
}

// The plan of the size (FamilyPlan.h), made from its grid.
void MakePlan(TQRFamilyPlan& plan, TQRSymbology kind, std::int32_t version);

// Micro QR's mask of the highest score for the codewords (one block), by the plan's
// edge modules; the lower pattern on a tie.
std::int32_t ChooseMicroMask(const TQRFamilyPlan& plan, const std::uint8_t* codewords, std::int32_t dataBits);

// The symbol of the planned size under mask pattern t into symbol (rows of 177),
// with the codewords' stream (dataBits of data, then ecCodewords) and the format
// information (bit k to plan.formatAt[k], count of them).
void WriteSymbol(const TQRFamilyPlan& plan, std::int32_t t, const std::uint8_t* codewords, std::int32_t dataBits,
                 std::int32_t ecCodewords, std::uint64_t format, std::int32_t count, std::uint8_t* symbol);

} // namespace tessmaru::family

namespace tessmaru::micro {

// The function patterns of M1..M4 on an empty grid of the version's side.
void PlacePatterns(family::Grid& g);
// True where pattern (0..3) flips the module at (i, j).
bool Flips(std::int32_t pattern, std::int32_t i, std::int32_t j);
// The modules of the format information, bit k at (row[k], column[k]).
void FormatModules(std::int32_t (&row)[15], std::int32_t (&column)[15]);
// The format information of the symbol number (0..7) and mask pattern.
std::uint32_t FormatBits(std::int32_t symbolNumber, std::int32_t pattern);

} // namespace tessmaru::micro

namespace tessmaru::rmqr {

// The function patterns on an empty grid of one of the 32 sizes.
void PlacePatterns(family::Grid& g);
// True where the one mask flips the module at (i, j).
constexpr bool Flips(std::int32_t i, std::int32_t j) { return (i / 2 + j / 3) % 2 == 0; }
// The modules of the format information of a size of width and height: bit k of
// the finder's side at (row[k], column[k]), of the sub-pattern's side at k + 18.
void FormatModules(std::int32_t width, std::int32_t height, std::int32_t (&row)[36], std::int32_t (&column)[36]);
// Both sides' format information of the size (1..32) and level (1 M, 3 H), the
// finder's side in bits 0..17.
std::uint64_t FormatBits(std::int32_t version, std::int32_t level);

} // namespace tessmaru::rmqr
