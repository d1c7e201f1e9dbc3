// SPDX-License-Identifier: MIT
// zint: ZBarcode_Encode with the level and version set (option_1, option_2), so that
// it neither raises the level nor picks the size; a fixed mask goes in option_3.
// Its raster output, ZBarcode_Buffer, paints 24-bit RGB without a quiet zone.
#include <zint.h>

#include "Peers.h"

namespace tessmaru::bench {
namespace {

// Sets up symbol for the payload; mask -1 automatic.
void configure(zint_symbol* s, const Payload& payload, int mask)
{
    s->symbology = BARCODE_QRCODE;
    s->option_1 = payload.level + 1; // 1 L .. 4 H
    s->option_2 = payload.version;
    s->option_3 = mask >= 0 ? (mask + 1) << 8 : 0;
    // Kanji goes in as UTF-8, which zint turns into Shift-JIS for its kanji mode.
    s->input_mode = payload.kind == Kind::kanji ? UNICODE_MODE : DATA_MODE;
}

const unsigned char* inputOf(const Payload& p, int& length)
{
    const bool utf8 = p.kind == Kind::kanji;
    length = static_cast<int>(utf8 ? p.utf8.size() : p.bytes.size());
    return utf8 ? reinterpret_cast<const unsigned char*>(p.utf8.data()) : p.bytes.data();
}

bool moduleSet(const zint_symbol* s, int row, int column) { return (s->encoded_data[row][column >> 3] >> (column & 7)) & 1; }

class Zint final : public Peer {
public:
    Zint() : symbol_(ZBarcode_Create()) {}
    ~Zint() override { ZBarcode_Delete(symbol_); }
    Zint(const Zint&) = delete;
    Zint& operator=(const Zint&) = delete;
    std::string Name() const override { return "zint"; }
    bool CanForceMask() const override { return true; }

    bool Prepare(const Payload& payload, int mask, std::string&) override
    {
        ZBarcode_Delete(symbol_); // back to the defaults
        symbol_ = ZBarcode_Create();
        configure(symbol_, payload, mask);
        input_ = inputOf(payload, length_);
        return true;
    }

    bool Encode() override
    {
        ZBarcode_Clear(symbol_); // the documented way to encode again with the same options
        return ZBarcode_Encode(symbol_, input_, length_) < ZINT_ERROR;
    }

    Matrix Last() const override
    {
        Matrix m;
        m.side = symbol_->width;
        m.dark.resize(static_cast<std::size_t>(m.side) * m.side);
        for (int y = 0; y < symbol_->rows; ++y)
            for (int x = 0; x < m.side; ++x) m.dark[static_cast<std::size_t>(y) * m.side + x] = moduleSet(symbol_, y, x);
        return m;
    }

private:
    zint_symbol* symbol_;
    const unsigned char* input_ = nullptr;
    int length_ = 0;
};

} // namespace

std::unique_ptr<Peer> MakeZintPeer() { return std::make_unique<Zint>(); }

ZintRaster::ZintRaster() : symbol_(ZBarcode_Create()) {}
ZintRaster::~ZintRaster() { ZBarcode_Delete(symbol_); }

bool ZintRaster::Prepare(const Payload& payload, float scale, std::string& reason)
{
    ZBarcode_Delete(symbol_);
    symbol_ = ZBarcode_Create();
    configure(symbol_, payload, -1);
    symbol_->scale = scale;
    int length = 0;
    const unsigned char* input = inputOf(payload, length);
    if (ZBarcode_Encode(symbol_, input, length) >= ZINT_ERROR) {
        reason = symbol_->errtxt;
        return false;
    }
    return true;
}

bool ZintRaster::Paint(int angle) { return ZBarcode_Buffer(symbol_, angle) < ZINT_ERROR; }
int ZintRaster::Width() const { return symbol_->bitmap_width; }
int ZintRaster::Height() const { return symbol_->bitmap_height; }
std::int64_t ZintRaster::Bytes() const { return std::int64_t{symbol_->bitmap_width} * symbol_->bitmap_height * 3; }

bool ZintRaster::Dark(int x, int y) const
{
    // Foreground black on white: the red byte tells.
    return symbol_->bitmap[(static_cast<std::size_t>(y) * symbol_->bitmap_width + x) * 3] < 128;
}

} // namespace tessmaru::bench
