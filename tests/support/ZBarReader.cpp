// zbar turns the content into text unless the scanner is told the data is binary.
#include "SymbolReaders.h"

#include <zbar.h>

#include <memory>

namespace tessmaru::oracle {

std::vector<Bytes> ReadWithZBar(const GrayImage& image)
{
    std::unique_ptr<zbar::zbar_image_scanner_t, void (*)(zbar::zbar_image_scanner_t*)> scanner(
        zbar::zbar_image_scanner_create(), zbar::zbar_image_scanner_destroy);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

    std::unique_ptr<zbar::zbar_image_t, void (*)(zbar::zbar_image_t*)> img(zbar::zbar_image_create(),
                                                                          zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(img.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(img.get(), static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
    // zbar only reads the pixels; the null cleanup handler leaves the buffer to us.
    zbar::zbar_image_set_data(img.get(), image.pixels.data(), image.pixels.size(), nullptr);

    std::vector<Bytes> out;
    if (zbar::zbar_scan_image(scanner.get(), img.get()) <= 0) return out;
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(img.get()); s; s = zbar::zbar_symbol_next(s)) {
        if (zbar::zbar_symbol_get_type(s) != zbar::ZBAR_QRCODE) continue;
        const auto* data = reinterpret_cast<const std::uint8_t*>(zbar::zbar_symbol_get_data(s));
        out.emplace_back(data, data + zbar::zbar_symbol_get_data_length(s));
    }
    return out;
}

} // namespace tessmaru::oracle
