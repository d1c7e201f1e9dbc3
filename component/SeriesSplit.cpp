// SPDX-License-Identifier: MIT
// Cutting the data into the pieces of a series, and the check of the series.
#include <cstdio>
#include <cstring>
#include <string>

#include "CodePage.h"
#include "Errors.h"
#include "QRCode.h"

namespace tessmaru {
namespace {

constexpr bool inTrailSet(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// Big5, GBK and EUC-KR: the second byte of a character.
constexpr bool doubleByteTrail(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
bool shiftJISLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Big5, GBK and EUC-KR: every byte from 0x81 up may start a two-byte character.
bool doubleByteLead(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool codePageLead(std::uint8_t b) { return IsLeadByte(b); }
constexpr bool utf8Continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The length of the run of lead bytes that ends just before a position, for
// positions that never decrease. It looks back from the position to the first byte
// that is no lead byte, and no further than the position asked for before, whose
// run it knows: ordinary text costs a byte or two a cut, and a long run of lead
// bytes is still crossed once for the whole split, not once a cut (a count search
// splits the same data for hundreds of counts).
class LeadRun {
public:
    LeadRun(const std::uint8_t* data, bool (*lead)(std::uint8_t)) : data_(data), lead_(lead) {}
    std::int32_t before(std::int32_t p)
    {
        std::int32_t i = p;
        while (i > pos_ && lead_(data_[i - 1])) --i;
        run_ = i == pos_ ? run_ + (p - pos_) : p - i;
        pos_ = p;
        return run_;
    }

private:
    const std::uint8_t* data_;
    bool (*lead_)(std::uint8_t);
    std::int32_t pos_ = 0, run_ = 0;
};

// The character a cut falls in, in the encoding the symbols declare: the ANSI code
// page without an ECI, otherwise the ECI's own (UTF-8, UTF-16, Shift JIS and the
// double-byte sets; the single-byte sets have no character to cut). Cuts are asked
// for in increasing order.
class Characters {
public:
    Characters(const std::uint8_t* data, std::int32_t length, std::int32_t eci)
        : data_(data), length_(length), eci_(eci), leads_(data, eci == 0             ? codePageLead
                                                                : eci == eciShiftJIS ? shiftJISLead
                                                                                     : doubleByteLead)
    {
    }

    // The first byte of the character that byte p is inside of, and the byte after
    // it; start == p when p begins a character.
    void around(std::int32_t p, std::int32_t& start, std::int32_t& end)
    {
        start = end = p;
        switch (eci_) {
        case 0:
        case eciShiftJIS:
        case 28:
        case 29:
        case 30: { // a lead byte and its second
            const std::uint8_t b = data_[p];
            const bool trail = eci_ == 0 ? IsTrailByte(b) : eci_ == eciShiftJIS ? inTrailSet(b) : doubleByteTrail(b);
            if (leads_.before(p) % 2 == 1 && trail) start = p - 1, end = p + 1;
            return;
        }
        case eciUTF8: {
            while (start > 0 && start > p - 3 && utf8Continuation(data_[start])) --start;
            if (start == p || data_[start] < 0xC0) { // not inside a well-formed character
                start = p;
                return;
            }
            while (end < length_ && end < start + 4 && utf8Continuation(data_[end])) ++end;
            return;
        }
        case 25: { // UTF-16, big-endian: two-byte units, a surrogate pair is one character
            if (p % 2) start = p - 1, end = p + 1;
            auto unit = [this](std::int32_t at) { return at >= 0 && at + 1 < length_ ? data_[at] & 0xFC : 0; };
            if (unit(start) == 0xDC && unit(start - 2) == 0xD8) start -= 2, end = start + 4;
            else if (start < p && unit(start) == 0xD8 && unit(start + 2) == 0xDC) end = start + 4;
            return;
        }
        default: return;
        }
    }

private:
    const std::uint8_t* data_;
    std::int32_t length_;
    std::int32_t eci_;
    LeadRun leads_;
};

} // namespace

void TQRCode::SplitCode()
{
    if (FLen < FCount) FCount = FLen;
    if (FCount < 1) FCount = 1;
    if (FCount > 1024) FCount = 1024;

    std::int32_t n = FLen / FCount;
    if (FLen > n * FCount && FLen > (n + 1) * (FCount - 1)) ++n;

    offsets[0] = 0;
    std::int32_t k = 1;
    Characters characters(FMemory.data(), FLen, FEci);
    for (std::int32_t p = n; k < FCount && p < FLen; ++k, p += n) {
        // In the code page, the second byte of a double-byte character follows an
        // odd run of lead bytes.
        std::int32_t start, end;
        characters.around(p, start, end);
        if (start < p) {
            if (offsets[k - 1] < start) p = start; // the character goes to the next piece
            else if (end >= FLen) break;           // no room for a further cut
            else p = end;                          // the character stays in this piece
        }
        offsets[k] = p;
    }
    offsets[k] = FLen;
    FCount = k;

    if (FCount == 1) FMode = qrSingle;
    else if (FCount > 16) FMode = qrPlus;
    else if (FMode == qrSingle) FMode = qrConnect;
}

void TQRCode::CheckParameters()
{
    // The first failing test gives the name; a name of digits is an offsets index.
    auto fail = [](const std::string& name, std::int32_t value) {
        throw Exception("Illegal " + name + " : " + std::to_string(value));
    };
    auto failOffset = [&](std::int32_t i) { fail("Offset[" + std::to_string(i) + "]", offsets[i]); };

    if (FLen < 0) fail("Len", FLen);
    if (FCount < 1 || FCount > 1024) fail("Count", FCount);
    if (FMode > qrPlus) fail("Mode", FMode);
    if (FColumn < 1 || FColumn > 1024) fail("Column", FColumn);
    if (FLen == 0) {
        if (FCount != 1) fail("Count", FCount);
        if (FMode != qrSingle) fail("Mode", FMode);
        if (offsets[0] != 0) failOffset(0);
        if (offsets[1] != 0) failOffset(1);
    } else {
        if (FLen < FCount) fail("Count", FCount);
        if (FMode == qrSingle && FCount != 1) fail("Count", FCount);
        if (FMode == qrConnect && (FCount < 2 || FCount > 16)) fail("Count", FCount);
        if (FMode == qrPlus && (FCount < 2 || FCount > 1024)) fail("Count", FCount);
        if (offsets[0] != 0) failOffset(0);
        if (offsets[FCount] != FLen) failOffset(FCount);
        for (std::int32_t i = 1; i <= FCount; ++i)
            if (offsets[i] <= offsets[i - 1]) failOffset(i);
    }
    if (FMode == qrConnect && FLen / FCount <= MaxSource) {
        std::uint8_t parity = 0;
        for (std::int32_t i = 0; i < FLen; ++i) parity ^= FMemory[i];
        FParity = parity;
    }
}

void TQRCode::LoadPiece(std::int32_t k)
{
    if (k < 1 || k > FCount) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "%d is not within the valid range of %d..%d", k, 1, FCount);
        throw ERangeError(msg);
    }
    srclen = offsets[k] - offsets[k - 1];
    if (srclen < 0 || srclen > MaxSource || offsets[k] > FLen) throw ERangeError("the series was cut for other data");
    if (srclen > 0) std::memcpy(source, FMemory.data() + offsets[k - 1], static_cast<std::size_t>(srclen));
    icount = k;
}

std::vector<TQRSegment> TQRCode::SymbolSegments(std::int32_t k)
{
    LoadPiece(k);
    std::vector<TQRSegment> segments(static_cast<std::size_t>(srclen) + 1);
    segments.resize(static_cast<std::size_t>(PlanSegments(segments.data(), static_cast<std::int32_t>(segments.size()))));
    return segments;
}

std::int32_t TQRCode::SymbolBits(std::int32_t k)
{
    LoadPiece(k);
    return StreamBits();
}

} // namespace tessmaru
