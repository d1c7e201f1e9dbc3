// SPDX-License-Identifier: MIT
// qrcodegen, C and C++: one segment in the payload's mode (bytes, digits, or
// kanji built from its 13-bit values, which the library has no factory for), the
// version pinned, boostEcl off.
#include <qrcodegen.h>
#include <qrcodegen.hpp>

#include <cstring>
#include <optional>

#include "Peers.h"

namespace tessmaru::bench {
namespace {

// The kanji-mode bits of Shift-JIS pairs, most significant first: the standard's
// compaction into 13 bits a character.
std::vector<bool> kanjiBits(const Bytes& sjis)
{
    std::vector<bool> bits;
    // Pairs only: a trailing single byte is dropped, and empty input gives no bits.
    for (std::size_t i = 0; i + 1 < sjis.size(); i += 2) {
        const int code = sjis[i] << 8 | sjis[i + 1];
        // The two Shift-JIS ranges join into one run of values: 0x9FFC gives 30 * 192 + 188 =
        // 5948, and 0xE040, less 0xC140, gives 31 * 192 = 5952. For 0x889F, d is 0x075F and the
        // value 7 * 192 + 95 = 1439.
        const int d = code - (code >= 0xE040 ? 0xC140 : 0x8140);
        const int value = (d >> 8) * 0xC0 + (d & 0xFF);
        for (int b = 12; b >= 0; --b) bits.push_back((value >> b) & 1);
    }
    return bits;
}

// Prepare does the conversions and packs a kanji segment; Encode then leaves the symbol in
// qrcode_, where Last reads it. All buffers are members, so the peer itself allocates nothing
// while timed.
class QrcodegenC final : public Peer {
public:
    std::string Name() const override { return "qrcodegen-c"; }
    bool CanForceMask() const override { return true; }

    bool Prepare(const Payload& payload, int mask, std::string&) override
    {
        // Kept by address, not copied: the payload must outlive the Encode calls that follow.
        payload_ = &payload;
        text_.assign(payload.bytes.begin(), payload.bytes.end());
        // The library's automatic mask is -1 and its fixed ones are 0 to 7, so the cast needs no
        // table.
        mask_ = static_cast<qrcodegen_Mask>(mask);
        ecl_ = static_cast<qrcodegen_Ecc>(payload.level);
        if (payload.kind == Kind::kanji) {
            const std::vector<bool> bits = kanjiBits(payload.bytes);
            // The loop below only sets bits, so ones left by an earlier kanji payload would
            // otherwise stay in.
            std::memset(segmentData_, 0, sizeof segmentData_);
            // Most significant bit first: bit 10 goes into byte 1 under 0x80 >> 2 = 0x20.
            for (std::size_t i = 0; i < bits.size(); ++i)
                if (bits[i]) segmentData_[i / 8] = static_cast<std::uint8_t>(segmentData_[i / 8] | 0x80 >> (i % 8));
            // The count is in characters, the length in bits: 4 bytes make 2 characters and 26
            // bits. The segment points into segmentData_, which Encode leaves alone, so one
            // Prepare serves many calls.
            segment_ = {qrcodegen_Mode_KANJI, static_cast<int>(payload.bytes.size() / 2), segmentData_,
                        static_cast<int>(bits.size())};
        }
        return true;
    }

    bool Encode() override
    {
        const Payload& p = *payload_;
        switch (p.kind) {
        case Kind::text: // the data buffer doubles as work space and is overwritten
            // Copied in again on each call, so the copy is part of the timed work.
            std::memcpy(temp_, p.bytes.data(), p.bytes.size());
            return qrcodegen_encodeBinary(temp_, p.bytes.size(), qrcode_, ecl_, p.version, p.version, mask_, false);
        case Kind::digits:
            // The library picks numeric mode itself when the text is all digits.
            return qrcodegen_encodeText(text_.c_str(), temp_, qrcode_, ecl_, p.version, p.version, mask_, false);
        default:
            return qrcodegen_encodeSegmentsAdvanced(&segment_, 1, ecl_, p.version, p.version, mask_, false, temp_, qrcode_);
        }
    }

    Matrix Last() const override
    {
        Matrix m;
        // Needs an Encode that returned true, since the side comes from the symbol in qrcode_.
        m.side = qrcodegen_getSize(qrcode_);
        m.dark.resize(static_cast<std::size_t>(m.side) * m.side);
        for (int y = 0; y < m.side; ++y)
            for (int x = 0; x < m.side; ++x) m.dark[static_cast<std::size_t>(y) * m.side + x] = qrcodegen_getModule(qrcode_, x, y);
        return m;
    }

private:
    const Payload* payload_ = nullptr;
    std::string text_;
    qrcodegen_Mask mask_ = qrcodegen_Mask_AUTO;
    qrcodegen_Ecc ecl_ = qrcodegen_Ecc_LOW;
    qrcodegen_Segment segment_{};
    // This buffer and the two below have the size for version 40, so they serve the smaller
    // versions too.
    std::uint8_t segmentData_[qrcodegen_BUFFER_LEN_MAX] = {};
    std::uint8_t temp_[qrcodegen_BUFFER_LEN_MAX] = {};
    std::uint8_t qrcode_[qrcodegen_BUFFER_LEN_MAX] = {};
};

// Unlike the C peer, each Encode builds a new QrCode object, so its allocations are timed.
class QrcodegenCpp final : public Peer {
public:
    std::string Name() const override { return "qrcodegen-cpp"; }
    bool CanForceMask() const override { return true; }

    bool Prepare(const Payload& payload, int mask, std::string&) override
    {
        payload_ = &payload;
        text_.assign(payload.bytes.begin(), payload.bytes.end());
        mask_ = mask;
        // Built here, outside the timed work, whereas Encode makes the text and digits segments on
        // each call.
        if (payload.kind == Kind::kanji)
            kanji_.emplace(qrcodegen::QrSegment::Mode::KANJI, static_cast<int>(payload.bytes.size() / 2), kanjiBits(payload.bytes));
        return true;
    }

    bool Encode() override
    {
        using qrcodegen::QrCode;
        using qrcodegen::QrSegment;
        const Payload& p = *payload_;
        const auto ecl = static_cast<QrCode::Ecc>(p.level);
        try {
            switch (p.kind) {
            case Kind::text: code_.emplace(QrCode::encodeSegments({QrSegment::makeBytes(p.bytes)}, ecl, p.version, p.version, mask_, false)); break;
            case Kind::digits: code_.emplace(QrCode::encodeSegments({QrSegment::makeNumeric(text_.c_str())}, ecl, p.version, p.version, mask_, false)); break;
            default: code_.emplace(QrCode::encodeSegments({*kanji_}, ecl, p.version, p.version, mask_, false)); break;
            }
        } catch (const qrcodegen::data_too_long&) {
            // Drops the symbol of an earlier call, so that Last returns side 0 after a failure.
            code_.reset();
            return false;
        }
        return true;
    }

    Matrix Last() const override
    {
        Matrix m;
        if (!code_) return m;
        m.side = code_->getSize();
        m.dark.resize(static_cast<std::size_t>(m.side) * m.side);
        for (int y = 0; y < m.side; ++y)
            for (int x = 0; x < m.side; ++x) m.dark[static_cast<std::size_t>(y) * m.side + x] = code_->getModule(x, y);
        return m;
    }

private:
    const Payload* payload_ = nullptr;
    std::string text_;
    int mask_ = -1;
    // Optional because neither library type has a default constructor.
    std::optional<qrcodegen::QrSegment> kanji_;
    std::optional<qrcodegen::QrCode> code_;
};

} // namespace

std::unique_ptr<Peer> MakeQrcodegenCPeer() { return std::make_unique<QrcodegenC>(); }
std::unique_ptr<Peer> MakeQrcodegenCppPeer() { return std::make_unique<QrcodegenCpp>(); }

} // namespace tessmaru::bench
