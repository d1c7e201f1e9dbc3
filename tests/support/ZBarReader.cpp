// SPDX-License-Identifier: MIT
// zbar turns the content into text unless the scanner is told the data is binary.
#include "SymbolReaders.h"

#include <zbar.h>

#include <memory>
#include <string>

namespace tessmaru::oracle {

namespace {

using Scanner = std::unique_ptr<zbar::zbar_image_scanner_t, void (*)(zbar::zbar_image_scanner_t*)>;
using Image = std::unique_ptr<zbar::zbar_image_t, void (*)(zbar::zbar_image_t*)>;

// The content of every QR Code symbol found, as zbar gives it: the bytes as they
// stand when binary, else text decoded by the ECI designators.
std::vector<std::string> scan(const GrayImage& image, bool binary)
{
    Scanner scanner(zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, binary ? 1 : 0);

    Image img(zbar::zbar_image_create(), zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(img.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(img.get(), static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
    // zbar only reads the pixels; the null cleanup handler leaves the buffer to us.
    zbar::zbar_image_set_data(img.get(), image.pixels.data(), image.pixels.size(), nullptr);

    std::vector<std::string> out;
    if (zbar::zbar_scan_image(scanner.get(), img.get()) <= 0) return out;
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(img.get()); s; s = zbar::zbar_symbol_next(s)) {
        if (zbar::zbar_symbol_get_type(s) != zbar::ZBAR_QRCODE) continue;
        out.emplace_back(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
    }
    return out;
}

} // namespace

std::vector<Bytes> ReadWithZBar(const GrayImage& image)
{
    std::vector<Bytes> out;
    for (const std::string& s : scan(image, true)) out.emplace_back(s.begin(), s.end());
    return out;
}

std::vector<std::string> ReadTextWithZBar(const GrayImage& image) { return scan(image, false); }

} // namespace tessmaru::oracle
