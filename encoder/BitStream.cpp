// SPDX-License-Identifier: MIT
// The data bit stream: structured append header, segments, terminator, padding.
// The segments' fields are written by fields/.
#include <cstring>

#include "ByteOrder.h"
#include "Encoder.h"
#include "FieldForms.h"

namespace tessmaru {
namespace {

constexpr std::uint32_t modeindicator[4] = {1, 2, 4, 8};

} // namespace

void TQREncoder::InitEncoding()
{
    std::memset(dataword, 0, static_cast<std::size_t>(dataExtent));
    dataExtent = Level().dwcount;
    dwpos = 0;
    dwbit = 7;
    if (FMode == qrConnect) {
        PutBits(4, 3);
        PutBits(4, static_cast<std::uint32_t>(icount - 1));
        PutBits(4, static_cast<std::uint32_t>(FCount - 1));
        PutBits(8, static_cast<std::uint32_t>(FParity));
    }
    if (FEci != 0) {
        PutBits(4, 7);
        const auto eci = static_cast<std::uint32_t>(FEci);
        if (eci < 128) PutBits(8, eci);
        else if (eci < 16384) PutBits(16, 0x8000u | eci);
        else PutBits(24, 0xC00000u | eci);
    }
}

void TQREncoder::PutBits(std::int32_t n, std::uint32_t value)
{
    // The same bits as one at a time, ORed in a byte at a time.
    if (n <= 0) return;
    if (n > 24) {
        PutBits(n - 24, value >> 24);
        n = 24;
    }
    const std::int32_t used = 7 - dwbit; // bits already in dataword[dwpos]
    const std::int32_t total = used + n;
    const std::uint32_t bits = (value & ((1u << n) - 1u)) << (32 - total);
    for (std::int32_t b = 0; 8 * b < total; ++b)
        dataword[dwpos + b] = static_cast<std::uint8_t>(dataword[dwpos + b] | bits >> (24 - 8 * b));
    dwpos += total / 8;
    dwbit = 7 - total % 8;
}

void TQREncoder::PutBytes(const std::uint8_t* p, std::int32_t n)
{
    // PutBits(8, byte) for each byte: every byte keeps the same offset in the
    // stream, and the bytes after the cursor are still 0. Output byte i is the end
    // of input byte i - 1 and the start of input byte i, eight at a time.
    const std::int32_t used = 7 - dwbit;
    if (n <= 0) return;
    std::uint8_t* out = dataword + dwpos;
    dwpos += n;
    if (used == 0) {
        std::memcpy(out, p, static_cast<std::size_t>(n));
        return;
    }
    out[0] = static_cast<std::uint8_t>(out[0] | p[0] >> used);
    out[n] = static_cast<std::uint8_t>(p[n - 1] << (8 - used));
#ifdef TESSMARU_WIDE
    // 64 bytes a step: the 40-L byte stream in a third of the portable loop's time.
    if (form == TQRForm::wide) return fields::ShiftedBytes(p, n, out, used);
#endif
    std::int32_t i = 1;
    for (; i + 8 <= n; i += 8) {
        StoreBigEndian64(out + i, LoadBigEndian64(p + i - 1) << (8 - used) | std::uint64_t{p[i + 7]} >> used);
    }
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(p[i - 1] << (8 - used) | p[i] >> used);
}

std::int32_t TQREncoder::RemainingBits() const { return (Level().dwcount - dwpos) * 8 - (7 - dwbit); }

bool TQREncoder::WriteSegmentData(std::int32_t mode, const std::uint8_t* p, std::int32_t n, bool check)
{
    if (mode == modeByte) {
        PutBytes(p, n);
        return true;
    }
    fields::FieldWriter w(dataword, dwpos, dwbit);
    // The wide blocks write 40-L's digits in a quarter of the portable form's time,
    // its alphanumerics in a seventh, and kanji in a quarter.
    const bool wide = form == TQRForm::wide;
    const bool holds = mode == modeNumeric ? fields::NumericFields(w, p, n, wide, check)
                       : mode == modeAlnum ? fields::AlnumFields(w, p, n, wide)
                                           : fields::KanjiFields(w, p, n, wide);
    w.finish(dataword, dwpos, dwbit);
    return holds;
}

void TQREncoder::FinishStream()
{
    std::int32_t r = RemainingBits();
    if (r < 4) {
        PutBits(r, 0);
        r = 0;
    } else {
        PutBits(4, 0);
        r -= 4;
    }
    if (const std::int32_t k = r % 8; k > 0) {
        PutBits(k, 0);
        r -= k;
    }
    // Whole pad codewords from a byte boundary, where PutBits(8, pad) would only
    // assign the byte: copied from a row of them (a short text at 40-L pads 2300).
    static constexpr auto pads = [] {
        struct Row {
            std::uint8_t v[256];
        } row{};
        for (std::int32_t i = 0; i < 256; ++i) row.v[i] = i % 2 ? 0x11 : 0xEC;
        return row;
    }();
    for (std::int32_t n = r / 8; n > 0;) {
        const std::int32_t take = n < 256 ? n : 256; // even, or the last
        std::memcpy(dataword + dwpos, pads.v, static_cast<std::size_t>(take));
        dwpos += take;
        n -= take;
    }
}

std::int32_t TQREncoder::EncodeAuto()
{
    if (FSplit == splitMinimal) return EncodeMinimal();
    InitEncoding();
    std::int32_t mode = -1;
    const std::uint8_t* p = source;
    for (std::int32_t left = srclen; left > 0;) {
        const std::int32_t n = ScanSegment(p, left, mode);
        if (SegmentBits(mode, n) > RemainingBits()) return -1;
        PutBits(4, modeindicator[mode]);
        PutBits(vertable[FVersion].cilength[mode], static_cast<std::uint32_t>(mode == modeKanji ? n / 2 : n));
        WriteSegmentData(mode, p, n, false);
        p += n;
        left -= n;
    }
    FinishStream();
    FEmodeR = mode;
    return 0;
}

std::int32_t TQREncoder::EncodeFixed()
{
    const std::int32_t e = FEmode;
    InitEncoding();
    if (SegmentBits(e, srclen) > RemainingBits()) return -1;
    PutBits(4, modeindicator[e]);
    PutBits(vertable[FVersion].cilength[e], static_cast<std::uint32_t>(e == modeKanji ? srclen / 2 : srclen));
    // The characters are checked as they are written: on -1 the stream is not used.
    if (!WriteSegmentData(e, source, srclen, true)) return -1;
    FinishStream();
    return 0;
}

std::int32_t TQREncoder::EncodeMinimal()
{
    InitEncoding();
    if (PlanMinimal(source, srclen) > RemainingBits()) return -1;
    std::int32_t mode = -1;
    for (std::int32_t at = 0, end = 0; at < srclen; at = end) {
        mode = cutmode[at];
        for (end = at + 1; end < srclen && cutmode[end] == mode;) ++end;
        const std::int32_t n = end - at;
        PutBits(4, modeindicator[mode]);
        PutBits(vertable[FVersion].cilength[mode], static_cast<std::uint32_t>(mode == modeKanji ? n / 2 : n));
        WriteSegmentData(mode, source + at, n, false);
    }
    FinishStream();
    FEmodeR = mode;
    return 0;
}

bool TQREncoder::ModeHolds(std::int32_t mode, const std::uint8_t* p, std::int32_t n)
{
    switch (mode) {
    case modeNumeric: return fields::AllDigits(p, n);
    case modeAlnum: {
        std::uint32_t other = 0;
        for (std::int32_t i = 0; i < n; ++i) other |= fields::alnumtable.v[p[i]];
        return (other & 0x80) == 0;
    }
    case modeKanji: {
        if (n % 2) return false;
        std::uint32_t other = 0;
        for (std::int32_t i = 0; i < n; i += 2) fields::kanjiField(p[i], p[i + 1], other);
        return other == 0;
    }
    default: return true;
    }
}

} // namespace tessmaru
