// The data bit stream: structured append header, segments, terminator, padding.
#include <cstring>

#include "ByteOrder.h"
#include "Encoder.h"
#include "WideForms.h"

namespace tessmaru {
namespace {

constexpr std::uint32_t modeindicator[4] = {1, 2, 4, 8};

// Value of each alphanumeric character below 0x80, -1 for every other byte.
constexpr auto alnumtable = [] {
    struct Table { std::int8_t v[128]; } t{};
    for (auto& v : t.v) v = -1;
    for (int i = 0; i < 10; ++i) t.v['0' + i] = static_cast<std::int8_t>(i);
    for (int i = 0; i < 26; ++i) t.v['A' + i] = static_cast<std::int8_t>(10 + i);
    const char* rest = " $%*+-./:";
    for (int i = 0; rest[i]; ++i) t.v[static_cast<unsigned char>(rest[i])] = static_cast<std::int8_t>(36 + i);
    return t;
}();

#ifdef TESSMARU_WIDE
// The 48 digits from p as four 40-bit fields of four numeric groups each, in q[0],
// q[2], q[4] and q[6]: each group's three digits in a 32-bit lane, weighted and
// summed by two multiply-adds, then the lanes joined in pairs and the pairs in
// pairs.
TESSMARU_WIDE void numericFields(const std::uint8_t* p, std::uint64_t (&q)[8])
{
    alignas(64) static constexpr auto spread = [] {
        struct Table {
            std::uint8_t v[64];
        } t{};
        for (std::int32_t g = 0; g < 16; ++g)
            for (std::int32_t b = 0; b < 3; ++b) t.v[4 * g + b] = static_cast<std::uint8_t>(3 * g + b);
        return t;
    }();
    const __m512i digits = _mm512_sub_epi8(_mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFu, p), _mm512_set1_epi8('0'));
    const __m512i lanes = _mm512_maskz_permutexvar_epi8(0x7777777777777777u, _mm512_load_si512(spread.v), digits);
    const __m512i weighted = _mm512_maddubs_epi16(lanes, _mm512_set1_epi32(0x00010A64)); // 100, 10, 1, 0
    const __m512i groups = _mm512_madd_epi16(weighted, _mm512_set1_epi16(1));
    const __m512i pairs = _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, _mm512_and_si512(groups, _mm512_set1_epi64(0xFFFFFFFF)), 10),
                                          _mm512_maskz_srli_epi64(0xFF, groups, 32));
    _mm512_storeu_si512(q, _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, pairs, 20), _mm512_bsrli_epi128(pairs, 8)));
}
#endif

// True when the n bytes from p are all ASCII digits; eight at a time.
bool AllDigits(const std::uint8_t* p, std::int32_t n)
{
    // A byte is a digit when its high half is 3 and its low half plus 6 stays below 16.
    std::uint64_t other = 0;
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        other |= ((x & 0xF0F0F0F0F0F0F0F0u) ^ 0x3030303030303030u) |
                 (((x & 0x0F0F0F0F0F0F0F0Fu) + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u);
    }
    for (; i < n; ++i) other |= p[i] < '0' || p[i] > '9';
    return other == 0;
}

constexpr std::int32_t alnumValue(std::uint8_t b) { return b < 0x80 ? alnumtable.v[b] : -1; }

constexpr std::uint32_t kanjiValue(std::uint8_t lead, std::uint8_t second)
{
    const std::uint32_t hi = lead <= 0x9F ? lead - 0x81u : lead - 0xC1u;
    return hi * 0xC0u + (second - 0x40u);
}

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
    std::int32_t i = 1;
    for (; i + 8 <= n; i += 8) {
        StoreBigEndian64(out + i, LoadBigEndian64(p + i - 1) << (8 - used) | std::uint64_t{p[i + 7]} >> used);
    }
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(p[i - 1] << (8 - used) | p[i] >> used);
    out[n] = static_cast<std::uint8_t>(p[n - 1] << (8 - used));
}

std::int32_t TQREncoder::RemainingBits() const
{
    return (Level().dwcount - dwpos) * 8 - (7 - dwbit);
}

void TQREncoder::WriteSegmentData(std::int32_t mode, const std::uint8_t* p, std::int32_t n)
{
    if (mode == modeByte) {
        PutBytes(p, n);
        return;
    }
    // The fields of a segment go through a register, with the bytes PutBits would
    // write: the bytes after the cursor are still 0, so whole ones are assigned.
    struct Fields {
        TQREncoder& e;
        std::uint8_t* out = e.dataword + e.dwpos;
        std::int32_t bits = 7 - e.dwbit; // pending bits in acc, the first the highest
        std::uint64_t acc = bits ? out[0] >> (8 - bits) : 0u;
        void put(std::int32_t count, std::uint32_t value)
        {
            acc = acc << count | value;
            for (bits += count; bits >= 8; bits -= 8) *out++ = static_cast<std::uint8_t>(acc >> (bits - 8));
        }
        // put(40, value): the pending bits and 40 more make five whole bytes.
        void put40(std::uint64_t value)
        {
            acc = acc << 40 | value;
            const std::uint64_t first = acc << (24 - bits); // the five bytes from bit 63 down
            // Eight bytes where there is room: the three after are the pending bits
            // and zeros, as they must be.
            if (out + 8 <= e.dataword + MaxDataWords) StoreBigEndian64(out, first);
            else
                for (std::int32_t b = 0; b < 5; ++b) out[b] = static_cast<std::uint8_t>(first >> (56 - 8 * b));
            out += 5;
        }
        ~Fields()
        {
            if (bits) *out = static_cast<std::uint8_t>(acc << (8 - bits));
            e.dwpos = static_cast<std::int32_t>(out - e.dataword);
            e.dwbit = 7 - bits;
        }
    } fields{*this};
    std::int32_t i = 0;
    switch (mode) {
    case modeNumeric: {
        auto group = [p](std::int32_t at) -> std::uint64_t { return p[at] * 100u + p[at + 1] * 10u + p[at + 2] - 0x30u * 111u; };
#ifdef TESSMARU_WIDE
        if (form == TQRForm::wide)
            for (std::uint64_t q[8]; i + 48 <= n; i += 48) {
                numericFields(p + i, q);
                for (std::int32_t k = 0; k < 8; k += 2) fields.put40(q[k]);
            }
#endif
        for (; i + 12 <= n; i += 12) fields.put40(group(i) << 30 | group(i + 3) << 20 | group(i + 6) << 10 | group(i + 9));
        for (; i + 3 <= n; i += 3) fields.put(10, static_cast<std::uint32_t>(group(i)));
        if (n - i == 1) fields.put(4, p[i] - 0x30u);
        if (n - i == 2) fields.put(7, (p[i] - 0x30u) * 10u + (p[i + 1] - 0x30u));
        break;
    }
    case modeAlnum:
        for (; i + 2 <= n; i += 2)
            fields.put(11, static_cast<std::uint32_t>(45 * alnumValue(p[i]) + alnumValue(p[i + 1])));
        if (i < n) fields.put(6, static_cast<std::uint32_t>(alnumValue(p[i])));
        break;
    default:
        for (; i + 2 <= n; i += 2) fields.put(13, kanjiValue(p[i], p[i + 1]));
        break;
    }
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
    // assign the byte.
    for (std::int32_t i = 0; r >= 8; r -= 8, ++i) dataword[dwpos++] = i % 2 ? 0x11 : 0xEC;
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
        WriteSegmentData(mode, p, n);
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
    if (!ModeHolds(e, source, srclen)) return -1;
    WriteSegmentData(e, source, srclen);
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
        WriteSegmentData(mode, source + at, n);
    }
    FinishStream();
    FEmodeR = mode;
    return 0;
}

bool TQREncoder::ModeHolds(std::int32_t mode, const std::uint8_t* p, std::int32_t n)
{
    switch (mode) {
    case modeNumeric: return AllDigits(p, n);
    case modeAlnum:
        for (std::int32_t i = 0; i < n; ++i)
            if (alnumValue(p[i]) < 0) return false;
        return true;
    case modeKanji:
        if (n % 2) return false;
        for (std::int32_t i = 0; i < n; i += 2)
            if (p[i] < 0x81 || (p[i] > 0x9F && p[i] < 0xE0) || p[i] > 0xEB || !IsKanjiPair(p[i], p[i + 1])) return false;
        return true;
    default: return true;
    }
}

} // namespace tessmaru
