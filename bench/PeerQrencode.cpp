// SPDX-License-Identifier: MIT
// libqrencode: QRcode_encodeString with its own split into segments; with a fixed
// mask, QRcode_encodeMask on a one-segment input.
#include <qrencode.h>

#include "Peers.h"

// Exported by the library, though its header leaves it out: the encoder with the
// mask as an argument (-1 for automatic).
extern "C" QRcode* QRcode_encodeMask(QRinput* input, int mask);

namespace tessmaru::bench {
namespace {

// Owns two objects of the C library: input_, made only for a fixed mask, and code_, the last
// symbol. With mask -1 Encode works from text_ alone.
class Qrencode final : public Peer {
public:
    ~Qrencode() override { clear(); }
    std::string Name() const override { return "libqrencode"; }
    bool CanForceMask() const override { return true; }

    bool Prepare(const Payload& payload, int mask, std::string& reason) override
    {
        // Frees what the last Prepare and Encode left, so Last gives side 0 until the next Encode.
        clear();
        text_.assign(payload.bytes.begin(), payload.bytes.end());
        version_ = payload.version;
        level_ = static_cast<QRecLevel>(payload.level);
        // Digits get the byte hint too: the library's own split finds numeric runs without being
        // told.
        hint_ = payload.kind == Kind::kanji ? QR_MODE_KANJI : QR_MODE_8;
        mask_ = mask;
        if (mask < 0) return true;
        input_ = QRinput_new2(version_, level_);
        const QRencodeMode mode = payload.kind == Kind::kanji ? QR_MODE_KANJI
                                  : payload.kind == Kind::digits ? QR_MODE_NUM
                                                                 : QR_MODE_8;
        // The null test comes first, so nothing is appended to an input that was not created.
        // After a failed append input_ stays owned, and clear() frees it later.
        if (input_ == nullptr ||
            QRinput_append(input_, mode, static_cast<int>(payload.bytes.size()), payload.bytes.data()) != 0) {
            reason = "QRinput_append refuses the payload";
            return false;
        }
        return true;
    }

    bool Encode() override
    {
        // Freeing the previous symbol falls within the timed work. code_ is assigned right after,
        // so a failed call leaves it null, not dangling.
        if (code_) QRcode_free(code_);
        code_ = mask_ < 0 ? QRcode_encodeString(text_.c_str(), version_, level_, hint_, 1) : QRcode_encodeMask(input_, mask_);
        return code_ != nullptr;
    }

    Matrix Last() const override
    {
        Matrix m;
        if (code_ == nullptr) return m;
        m.side = code_->width;
        m.dark.resize(static_cast<std::size_t>(m.side) * m.side);
        // Only the lowest bit of a module byte is its colour; the library keeps flags in the
        // others.
        for (int i = 0; i < m.side * m.side; ++i) m.dark[static_cast<std::size_t>(i)] = code_->data[i] & 1;
        return m;
    }

private:
    // Both pointers are nulled after freeing, because Prepare and the destructor each call this.
    void clear()
    {
        if (code_) QRcode_free(code_);
        if (input_) QRinput_free(input_);
        code_ = nullptr;
        input_ = nullptr;
    }

    std::string text_;
    int version_ = 1;
    QRecLevel level_ = QR_ECLEVEL_L;
    QRencodeMode hint_ = QR_MODE_8;
    int mask_ = -1;
    QRinput* input_ = nullptr;
    QRcode* code_ = nullptr;
};

} // namespace

std::unique_ptr<Peer> MakeQrencodePeer() { return std::make_unique<Qrencode>(); }

} // namespace tessmaru::bench
