// SPDX-License-Identifier: MIT
// The module matrix as bit planes, the form in which MakeSymbol places the
// codewords and scores the masks. A line (one row or one column) holds module k in
// bit k % 64 of word k / 64; bits at N and beyond are always 0. A plane keeps its
// lines word by word: plane[k][i] is word k of line i, so that the same word of
// neighbouring lines lies side by side. With rows in one plane and columns in
// another, the neighbours across lines are neighbouring words, so most of the
// penalty rules need no shifts at all.
//
// The function patterns and reserved areas are their own transpose (the finder
// corners, separators, timing lines, alignment grid, format runs and version blocks
// all mirror across the main diagonal), so one plane serves rows and columns alike.
#pragma once

#include <cstdint>

namespace tessmaru {

inline constexpr std::int32_t PackedWords = 3;      // 192 bits cover the 177 modules of version 40
inline constexpr std::int32_t PlaneLines = 177 + 8; // and room to read 8 lines at a time
inline constexpr std::int32_t PaddedLines = 177 + 24;

// One line's words, where a single line is handled.
struct TQRLine {
    std::uint64_t w[PackedWords];
};

using TQRPlane = std::uint64_t[PackedWords][PlaneLines];

struct TQRPackedSymbol {
    std::int32_t side = 0;  // N of the symbol the planes hold
    std::int32_t words = 0; // words in use per line: (N + 63) / 64
    TQRPlane reserved;      // function modules and reserved areas
    TQRPlane patternDark;   // dark modules of finder, alignment and timing patterns
    TQRPlane dataRows;      // unmasked data bits, line i = row i
    TQRPlane dataColumns;   // the same bits, line j = column j
    // The rows under the chosen mask, word by word: darkRows[k][i + 1] is word k of
    // row i; the lines after them are room for writing 8 lines at a time.
    std::uint64_t darkRows[PackedWords][PaddedLines];

    // The wide placement of one version, made with its function planes: for each
    // word of each column pair, in the order placePairs takes them, which codeword
    // bit each of its modules takes. The word's bits lie in the 32 codeword bytes
    // from `from` (`readable` marks those that are the version's), the bits of each
    // lane of 8 rows in the 8 of them from `from + lanes[lane]`; depositBits[i][c][r]
    // is row r's bit among its lane's 64 (c = 0 the right column, 1 the left), most
    // significant bit of the first byte 7. Rows outside free[c] take no codeword
    // bit: reserved, past the symbol or remainder bits. The right column is
    // dataColumns word `at`, counted over the plane as one array, the left word at - 1.
    struct Deposit {
        std::uint64_t free[2];
        std::uint32_t readable;
        std::uint16_t from, at;
        std::uint8_t lanes[8];
    };
    static constexpr std::int32_t MaxDeposits = 88 * PackedWords; // version 40: 88 pairs
    Deposit deposits[MaxDeposits];
    alignas(64) std::uint8_t depositBits[MaxDeposits][2][64];
    std::int32_t depositCount = 0;
};

} // namespace tessmaru
