// SPDX-License-Identifier: MIT
#include "ReadBack.h"

#include "SymbolReaders.h"

namespace tessmaru::bench {

// The checks run from count to bytes, level and version, and the first mismatch is the one
// reported.
std::string ReadBackProblem(const oracle::GrayImage& picture, const Payload& payload)
{
    const auto found = oracle::ReadWithZXing(picture, {.pure = true});
    // Must come before found[0], which exists only when something was read.
    if (found.size() != 1) return "zxing-cpp reads " + std::to_string(found.size()) + " symbols";
    const oracle::ZXingSymbol& s = found[0];
    if (s.bytes != payload.bytes) return "zxing-cpp reads other bytes: " + oracle::Hex(s.bytes, 16);
    if (s.level != "LMQH"[payload.level]) return std::string("level ") + s.level;
    if (s.version != payload.version) return "version " + std::to_string(s.version);
    return {};
}

oracle::GrayImage TurnedBack(const oracle::GrayImage& picture, int angle)
{
    if (angle % 360 == 0) return picture;
    const bool quarter = angle % 180 != 0;
    // A quarter turn swaps the sides: a 30 x 20 picture comes back as 20 x 30.
    oracle::GrayImage out(quarter ? picture.height : picture.width, quarter ? picture.width : picture.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Where (x, y) of the upright picture went under a clockwise turn.
            switch (angle % 360) {
            // For a picture 20 wide, the upright corner (0, 0) is fetched from (19, 0), the top
            // right, where a clockwise turn had put it.
            case 90: out.at(x, y) = picture.at(picture.width - 1 - y, x); break;
            case 180: out.at(x, y) = picture.at(picture.width - 1 - x, picture.height - 1 - y); break;
            default: out.at(x, y) = picture.at(y, picture.height - 1 - x); break;
            }
        }
    return out;
}

std::string ReadBackProblem(const Matrix& matrix, const Payload& payload)
{
    // Side 0 is what a peer returns when it has no symbol, and there is nothing to draw then.
    if (matrix.side == 0) return "no symbol";
    const oracle::ModuleGrid grid{matrix.side, matrix.dark};
    return ReadBackProblem(oracle::Render(grid, 2), payload);
}

Matrix MatrixOf(const TQREncoder& e)
{
    Matrix m;
    m.side = e.Modules();
    // Row by row, so that module (r, c) lands at r * side + c as in the peers' matrices.
    for (int r = 0; r < m.side; ++r)
        for (int c = 0; c < m.side; ++c) m.dark.push_back(e.IsDark(r, c));
    return m;
}

} // namespace tessmaru::bench
