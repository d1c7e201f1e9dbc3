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

inline constexpr std::int32_t PackedWords = 3;     // 192 bits cover the 177 modules of version 40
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
    // The colours under the mask being scored, by rows and by columns, word by
    // word: darkRows[k][i + 1] is word k of row i. Beside the edge lines (index 0
    // and N + 1) lie their complements, which no run continues into and which are
    // light where a finder-like pattern needs light beyond the edge; the lines
    // after them are room for reading 8 lines at a time.
    std::uint64_t darkRows[PackedWords][PaddedLines];
    std::uint64_t darkColumns[PackedWords][PaddedLines];

    // The codeword streams of the wide placement, each read 128 bits at a time from
    // any bit: forward, the bits of every byte reversed so that the first comes
    // lowest, then zeros; and backward from StreamBytes on, StreamPad zero bytes
    // (the remainder bits and more) and the codewords from the last to the first,
    // unchanged, so that the stream's last bit comes lowest.
    static constexpr std::int32_t StreamPad = 8;
    static constexpr std::int32_t StreamSlack = 16; // zeros after each stream, read past its end
    static constexpr std::int32_t StreamBytes = 3706 + StreamPad + StreamSlack;
    std::uint8_t stream[2 * StreamBytes];

    // The wide placement of one version, made with its function planes: the same
    // word of the same column pair as placePairs takes them, each a bit deposit of
    // stream bits into the pair's free modules, interleaved by row, in halves of 32
    // rows. Upwards the backward stream is read, so that both directions fill the
    // rows from the lowest: the right column is in the odd bits then, the even bits
    // otherwise. `from` is the bit of `stream` for the low half, `from + lowCount`
    // for the high half; the even bits go to line evenLine of plane word k, the odd
    // bits to oddLine.
    struct Deposit {
        std::uint64_t low, high;
        std::int32_t from;
        std::uint8_t lowCount, k, evenLine, oddLine;
    };
    static constexpr std::int32_t MaxDeposits = 88 * PackedWords; // version 40: 88 pairs
    Deposit deposits[MaxDeposits];
    std::int32_t depositCount = 0;
};

} // namespace tessmaru
