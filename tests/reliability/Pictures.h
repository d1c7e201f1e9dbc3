// SPDX-License-Identifier: MIT
// What the reliability tests read back: the component's bitmap, a cell cut out
// of a grid, the first symbol of the tool's PBM text, each as a picture for the
// readers of tests/support.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "QRCode.h"
#include "SymbolReaders.h"

namespace tessmaru::reliability {

inline oracle::Bytes BytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The component's bitmap as gray pixels; an empty picture without a bitmap.
inline oracle::GrayImage PictureOf(const TQRCode& q)
{
    const TBitmap* b = q.Picture.AsBitmap();
    if (b == nullptr || b->Empty()) return {};
    return oracle::GrayFromBgra(b->ScanLine(0), b->Width(), b->Height(), b->RowBytes());
}

// The square at (left, top) of the given side, cut out of a grid.
inline oracle::GrayImage Cut(const oracle::GrayImage& image, int left, int top, int side)
{
    oracle::GrayImage out(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) out.at(x, y) = image.at(left + x, top + y);
    return out;
}

// The bytes zxing-cpp reads from a picture of one upright symbol in its quiet
// zone; empty when it reads no symbol or more than one.
inline oracle::Bytes ReadOne(const oracle::GrayImage& image)
{
    const auto found = oracle::ReadWithZXing(image, {.pure = true});
    return found.size() == 1 ? found[0].bytes : oracle::Bytes{};
}

// The first pixel block of a PBM text ("P1", the mode line, "W W", two empty
// lines, W lines of " 0"/" 1" tokens); an empty picture when the text has none.
inline oracle::GrayImage FirstPbmBlock(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() < 5) return {};
    const int w = std::stoi(lines[2]);
    if (lines.size() < 5 + static_cast<std::size_t>(w)) return {};
    oracle::GrayImage image(w, w);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) image.at(x, y) = lines[5 + static_cast<std::size_t>(y)][2 * static_cast<std::size_t>(x) + 1] == '1' ? 0 : 255;
    return image;
}

} // namespace tessmaru::reliability
