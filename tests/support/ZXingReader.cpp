// SPDX-License-Identifier: MIT
// zxing-cpp's bytes() keeps the segment bytes as they stand: numeric and
// alphanumeric as ASCII, byte segments unchanged, kanji as Shift-JIS pairs.
// (zxing-cpp and zbar live in separate files: zxing-cpp's error macros break zbar's
// C++ headers.)
#define ZX_USE_UTF8 1
#include "SymbolReaders.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessmaru::oracle {
namespace {

bool darkAt(const GrayImage& img, int x, int y)
{
    return x >= 0 && y >= 0 && x < img.width && y < img.height && img.at(x, y) < 128;
}

// Side in modules, from the dark bounding box around the reported outline and the
// run of the finder pattern's outer edge at the corner nearest the reported top left.
int measureVersion(const GrayImage& img, const ZXing::Position& pos)
{
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    for (const auto& p : {pos.topLeft(), pos.topRight(), pos.bottomRight(), pos.bottomLeft()}) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // The outline may stop on the last dark pixel or one past it.
    constexpr int slack = 2;
    int bx0 = img.width, by0 = img.height, bx1 = -1, by1 = -1;
    for (int y = std::max(0, y0 - slack); y <= std::min(img.height - 1, y1 + slack); ++y)
        for (int x = std::max(0, x0 - slack); x <= std::min(img.width - 1, x1 + slack); ++x)
            if (darkAt(img, x, y)) {
                bx0 = std::min(bx0, x), bx1 = std::max(bx1, x);
                by0 = std::min(by0, y), by1 = std::max(by1, y);
            }
    if (bx1 < bx0) return 0;
    const int side = bx1 - bx0 + 1;
    if (by1 - by0 + 1 != side) return 0;

    const auto tl = pos.topLeft();
    const bool left = std::abs(tl.x - bx0) <= std::abs(tl.x - bx1);
    const bool top = std::abs(tl.y - by0) <= std::abs(tl.y - by1);
    const int cx = left ? bx0 : bx1, cy = top ? by0 : by1, step = left ? 1 : -1;
    int run = 0;
    while (run < side && darkAt(img, cx + step * run, cy)) ++run;
    if (run == 0) return 0;

    const long modules = std::lround(7.0 * side / run);
    if ((modules - 17) % 4 != 0) return 0;
    const long version = (modules - 17) / 4;
    return version >= 1 && version <= 40 ? static_cast<int>(version) : 0;
}

int parityOf(const std::string& id)
{
    if (id.empty()) return -1;
    try {
        return std::stoi(id);
    } catch (...) {
        return -1;
    }
}

} // namespace

std::vector<ZXingSymbol> ReadWithZXing(const GrayImage& image, const ZXingOptions& options)
{
    ZXing::DecodeHints hints;
    hints.setFormats(options.microQR ? ZXing::BarcodeFormat::MicroQRCode : ZXing::BarcodeFormat::QRCode);
    hints.setIsPure(options.pure);
    hints.setTryHarder(options.tryHarder);
    hints.setMaxNumberOfSymbols(static_cast<std::uint8_t>(options.maxSymbols > 0 ? std::min(options.maxSymbols, 255) : 255));
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);

    std::vector<ZXingSymbol> out;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid()) continue;
        ZXingSymbol s;
        s.bytes.assign(r.bytes().begin(), r.bytes().end());
        const std::string level = r.ecLevel();
        s.level = level.size() == 1 ? level[0] : '?';
        s.version = options.microQR ? 0 : measureVersion(image, r.position());
        s.text = r.text();
        s.hasECI = r.hasECI();
        if (r.isPartOfSequence()) {
            s.saIndex = r.sequenceIndex();
            s.saCount = r.sequenceSize();
            s.saParity = parityOf(r.sequenceId());
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::string Hex(const Bytes& bytes, std::size_t limit)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) s += ' ';
        s += buf;
    }
    if (bytes.size() > limit) s += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

} // namespace tessmaru::oracle
