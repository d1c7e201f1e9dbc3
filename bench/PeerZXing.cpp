// SPDX-License-Identifier: MIT
// zxing-cpp's writer: MultiFormatWriter with margin 0. It chooses the version
// itself (the smallest for its one segment); the payloads are made so that this is
// the pinned one, and the read-back checks it.
#include <BitMatrix.h>
#include <MultiFormatWriter.h>

#include <optional>
#include <stdexcept>

#include "Peers.h"

namespace tessmaru::bench {
namespace {

// UTF-8 of the payloads (one to three bytes a character) as UTF-32.
std::wstring wide(const std::string& utf8)
{
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : 2;
        wchar_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : b & 0x0F;
        for (int k = 1; k <= extra; ++k) c = static_cast<wchar_t>(c << 6 | (utf8[i + static_cast<std::size_t>(k)] & 0x3F));
        out += c;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

class ZXingWriter final : public Peer {
public:
    std::string Name() const override { return "zxing-cpp"; }
    bool CanForceMask() const override { return false; }

    bool Prepare(const Payload& payload, int mask, std::string& reason) override
    {
        if (mask >= 0) {
            reason = "MultiFormatWriter takes no mask";
            return false;
        }
        text_ = wide(payload.utf8);
        writer_.emplace(ZXing::BarcodeFormat::QRCode);
        // Its levels 0-8 map pairwise onto L, M, Q, H.
        writer_->setMargin(0).setEccLevel(2 * payload.level + 2);
        writer_->setEncoding(payload.kind == Kind::kanji ? ZXing::CharacterSet::Shift_JIS : ZXing::CharacterSet::ISO8859_1);
        return true;
    }

    bool Encode() override
    {
        try {
            matrix_ = writer_->encode(text_, 0, 0);
        } catch (const std::exception&) { // data it cannot fit
            matrix_ = {};
        }
        return matrix_.width() > 0;
    }

    Matrix Last() const override
    {
        Matrix m;
        m.side = matrix_.width();
        m.dark.resize(static_cast<std::size_t>(m.side) * m.side);
        for (int y = 0; y < m.side; ++y)
            for (int x = 0; x < m.side; ++x) m.dark[static_cast<std::size_t>(y) * m.side + x] = matrix_.get(x, y);
        return m;
    }

private:
    std::wstring text_;
    std::optional<ZXing::MultiFormatWriter> writer_;
    ZXing::BitMatrix matrix_;
};

} // namespace

std::unique_ptr<Peer> MakeZXingPeer() { return std::make_unique<ZXingWriter>(); }

} // namespace tessmaru::bench
