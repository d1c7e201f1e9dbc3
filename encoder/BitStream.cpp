// The data bit stream: structured append header, segments, terminator, padding.
#include <cstring>

#include "ByteOrder.h"
#include "Encoder.h"
#include "SegmentClasses.h"
#include "WideForms.h"

namespace tessmaru {
namespace {

constexpr std::uint32_t modeindicator[4] = {1, 2, 4, 8};

// Value of each alphanumeric character, 0xFF for every other byte.
constexpr auto alnumtable = [] {
    struct Table {
        std::uint8_t v[256];
    } t{};
    for (auto& v : t.v) v = 0xFF;
    for (int i = 0; i < 10; ++i) t.v['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 26; ++i) t.v['A' + i] = static_cast<std::uint8_t>(10 + i);
    const char* rest = " $%*+-./:";
    for (int i = 0; rest[i]; ++i) t.v[static_cast<unsigned char>(rest[i])] = static_cast<std::uint8_t>(36 + i);
    return t;
}();

// Nonzero when one of the eight bytes of x is not an ASCII digit: a byte is a
// digit when its high half is 3 and its low half plus 6 stays below 16.
constexpr std::uint64_t notDigits(std::uint64_t x)
{
    return ((x & 0xF0F0F0F0F0F0F0F0u) ^ 0x3030303030303030u) |
           (((x & 0x0F0F0F0F0F0F0F0Fu) + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u);
}

std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

// True when the n bytes from p are all ASCII digits; eight at a time.
bool AllDigits(const std::uint8_t* p, std::int32_t n)
{
    std::uint64_t other = 0;
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) other |= notDigits(load64(p + i));
    for (; i < n; ++i) other |= p[i] - 0x30u > 9u;
    return other == 0;
}

// The 13-bit field of a kanji character, with `other` raised when lead and second
// are not one (IsKanjiPair, without branches: the data decides them at random). The
// field of a pair that is no kanji character is of no use, nor harmful.
inline std::uint32_t kanjiField(std::uint32_t lead, std::uint32_t second, std::uint32_t& other)
{
    const std::uint32_t code = lead << 8 | second;
    const bool kanji = ((code - 0x8140u <= 0x9FFCu - 0x8140u) | (code - 0xE040u <= 0xEBBFu - 0xE040u)) &
                       (second - 0x40u <= 0xFCu - 0x40u) & (second != 0x7Fu);
    other |= !kanji;
    const std::uint32_t rel = code - (code > 0x9FFFu ? 0xC140u : 0x8140u);
    return (rel >> 8) * 0xC0u + (rel & 0xFFu);
}

// The fields of a segment go into the stream through a 64-bit register: put()
// gathers fields (the pending bits and the fields at most 64 bits), flush() writes
// the whole bytes with one big-endian word where there is room and keeps the rest.
// Whole bytes are assigned, with the bytes PutBits would write: the bytes after the
// cursor are still 0, and so are the bits of the word after the fields. One store
// per few fields, and no branch on how many bytes they fill, which the data decides.
class FieldWriter {
public:
    FieldWriter(std::uint8_t* stream, std::int32_t pos, std::int32_t bit)
        : out(stream + pos), bits(7 - bit), acc(bits ? out[0] >> (8 - bits) : 0u),
          last(stream + TQREncoder::MaxDataWords - 8)
    {
    }
    void put(std::int32_t count, std::uint64_t value)
    {
        acc = acc << count | value;
        bits += count;
    }
    // After a put: bits is at least 1.
    void flush()
    {
        store(acc << (64 - bits), bits); // the first pending bit at bit 63
        out += bits >> 3;
        bits &= 7;
    }
    // put(40, value) and flush(): the pending bits and 40 more make five whole bytes.
    void put40(std::uint64_t value)
    {
        acc = acc << 40 | value;
        store(acc << (24 - bits), bits + 40);
        out += 5;
    }
    // The cursor after the fields, with every byte of theirs written.
    void finish(std::uint8_t* stream, std::int32_t& pos, std::int32_t& bit)
    {
        if (bits) flush();
        pos = static_cast<std::int32_t>(out - stream);
        bit = 7 - bits;
    }

    std::uint8_t* out; // the byte of the first pending bit
    std::int32_t bits; // pending bits in the low end of acc, the first the highest
    std::uint64_t acc;

private:
    // The bytes of word from bit 63 down that hold its first `count` bits, at out.
    void store(std::uint64_t word, std::int32_t count)
    {
        if (out <= last) StoreBigEndian64(out, word);
        else
            for (std::int32_t b = 0; 8 * b < count; ++b) out[b] = static_cast<std::uint8_t>(word >> (56 - 8 * b));
    }

    std::uint8_t* const last; // the last place of an eight-byte store
};

#ifdef TESSMARU_WIDE
// Wide writers of whole segments for the fields' most common runs. Each checks the
// characters as it goes, and tells whether all of them hold in the mode.
//
// A run of whole blocks (48 digits, 64 alphanumeric or 32 kanji characters) fills
// whole bytes, so it keeps the writer's bit offset: the big-endian bytes of a block
// are made in a register, each beside the byte before it in a 16-bit lane, shifted
// right by the offset at once and stored. The pending bits stand before the first
// block's first byte; after the last block, its last byte holds the new ones.

struct Table {
    std::uint8_t v[64];
};

// The index of each 16-bit lane's bytes, for count bytes from byte `first` of a
// block whose byte k is byte at(k) of a register: the byte itself, and the byte
// before it, of the block before (the register after 64) for byte 0.
template <class At>
constexpr Table pairIndex(At at, std::int32_t first, std::int32_t count, std::int32_t blockBytes)
{
    Table t{};
    for (std::int32_t k = 0; k < count; ++k) {
        t.v[2 * k] = static_cast<std::uint8_t>(at(first + k));
        t.v[2 * k + 1] = static_cast<std::uint8_t>(first + k ? at(first + k - 1) : 64 + at(blockBytes - 1));
    }
    return t;
}

// The bytes of the lanes pairIndex made, at the bit offset, to `bytes` at out.
TESSMARU_WIDE inline void storeShifted(std::uint8_t* out, __m512i block, __m512i before, const Table& index, __m128i offset,
                                       __mmask32 bytes)
{
    const __m512i pairs = _mm512_permutex2var_epi8(block, _mm512_load_si512(index.v), before);
    _mm256_mask_storeu_epi8(out, bytes, _mm512_maskz_cvtepi16_epi8(~0u, _mm512_srl_epi16(pairs, offset)));
}

// The fields of `width` bits in the 64-bit lanes joined in pairs, the first the
// higher, 2 * width bits in each 128-bit lane.
template <int width>
TESSMARU_WIDE inline __m512i joinedPairs(__m512i fields)
{
    const __m512i swapped = _mm512_maskz_shuffle_epi32(0xFFFF, fields, _MM_PERM_BADC); // the other field of each pair
    return _mm512_mask_blend_epi64(0xAA, _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, fields, width), swapped),
                                   _mm512_maskz_srli_epi64(0xFF, swapped, 64 - width));
}

// The writer's pending bits as the last byte of a block before (byte 48 of the
// register), and back.
TESSMARU_WIDE inline __m512i pendingAsBlock(const FieldWriter& w)
{
    return _mm512_set1_epi64(static_cast<long long>(w.acc));
}
TESSMARU_WIDE inline std::uint64_t pendingOfBlock(__m512i block)
{
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_maskz_extracti32x4_epi32(0xF, block, 3)));
}

// The numeric groups of `blocks` runs of 48 digits from p, 20 bytes each. The four
// 40-bit fields of a block come from each group's three digits in a 32-bit lane,
// weighted and summed by two multiply-adds, the lanes joined in pairs and the pairs
// in pairs; byte k of the block is byte 4 - k % 5 of field k / 5, in 64-bit lane
// 2 * (k / 5).
TESSMARU_WIDE bool numericBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w)
{
    alignas(64) static constexpr Table spread = [] {
        Table t{};
        for (std::int32_t g = 0; g < 16; ++g)
            for (std::int32_t b = 0; b < 3; ++b) t.v[4 * g + b] = static_cast<std::uint8_t>(3 * g + b);
        return t;
    }();
    alignas(64) static constexpr Table join = pairIndex([](std::int32_t k) { return 16 * (k / 5) + 4 - k % 5; }, 0, 20, 20);
    constexpr __mmask64 inBlock = 0xFFFFFFFFFFFFu;
    const __m512i spreadIndex = _mm512_load_si512(spread.v);
    const __m128i offset = _mm_cvtsi32_si128(w.bits);
    __m512i before = pendingAsBlock(w);
    __mmask64 other = 0;
    for (std::int32_t b = 0; b < blocks; ++b, p += 48, w.out += 20) {
        const __m512i digits = _mm512_sub_epi8(_mm512_maskz_loadu_epi8(inBlock, p), _mm512_set1_epi8('0'));
        other |= _mm512_mask_cmpgt_epu8_mask(inBlock, digits, _mm512_set1_epi8(9));
        const __m512i lanes = _mm512_maskz_permutexvar_epi8(0x7777777777777777u, spreadIndex, digits);
        const __m512i weighted = _mm512_maddubs_epi16(lanes, _mm512_set1_epi32(0x00010A64)); // 100, 10, 1, 0
        const __m512i groups = _mm512_madd_epi16(weighted, _mm512_set1_epi16(1));
        const __m512i pairs = _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, groups, _mm512_set1_epi64(1 << 10)),
                                               _mm512_maskz_srli_epi64(0xFF, groups, 32));
        const __m512i fields = _mm512_or_si512(_mm512_maskz_slli_epi64(0xFF, pairs, 20), _mm512_bsrli_epi128(pairs, 8));
        storeShifted(w.out, fields, before, join, offset, 0xFFFFF);
        before = fields;
    }
    w.acc = pendingOfBlock(before);
    return other == 0;
}

// The kanji characters of a register of 16-bit lanes (the lead byte first), as
// 13-bit fields four to a 64-bit lane, the first the highest; `lanes` says which
// lanes hold characters (the others give 0, whose bits would run into theirs).
TESSMARU_WIDE inline __m512i kanjiFieldLanes(__m512i raw, __mmask32 lanes)
{
    const __m512i code = _mm512_or_si512(_mm512_slli_epi16(raw, 8), _mm512_srli_epi16(raw, 8)); // lead * 256 + second
    const __mmask32 high = _mm512_cmpgt_epu16_mask(code, _mm512_set1_epi16(static_cast<short>(0x9FFF)));
    const __m512i rel = _mm512_sub_epi16(code, _mm512_mask_blend_epi16(high, _mm512_set1_epi16(static_cast<short>(0x8140)),
                                                                       _mm512_set1_epi16(static_cast<short>(0xC140))));
    const __m512i value = _mm512_maskz_add_epi16(lanes,
                                                 _mm512_mullo_epi16(_mm512_srli_epi16(rel, 8), _mm512_set1_epi16(0xC0)),
                                                 _mm512_and_si512(rel, _mm512_set1_epi16(0xFF)));
    const __m512i pairs = _mm512_madd_epi16(value, _mm512_set1_epi32(0x00012000)); // first * 2^13 + second
    return _mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, pairs, _mm512_set1_epi64(1 << 26)),
                            _mm512_maskz_srli_epi64(0xFF, pairs, 32));
}

// The kanji fields of `blocks` runs of 32 characters from p, 52 bytes each, in two
// halves of 26. The 52-bit lanes are joined in pairs, 13 bytes in each 128-bit
// lane: byte k of the block is byte 12 - k % 13 of 128-bit lane k / 13.
TESSMARU_WIDE bool kanjiBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w)
{
    constexpr auto at = [](std::int32_t k) { return 16 * (k / 13) + 12 - k % 13; };
    alignas(64) static constexpr Table firstHalf = pairIndex(at, 0, 26, 52);
    alignas(64) static constexpr Table secondHalf = pairIndex(at, 26, 26, 52);
    const __m128i offset = _mm_cvtsi32_si128(w.bits);
    __m512i before = pendingAsBlock(w);
    __mmask32 other = 0;
    for (std::int32_t b = 0; b < blocks; ++b, p += 64, w.out += 52) {
        const __m512i raw = _mm512_loadu_si512(p);
        other |= ~KanjiPairLanes(raw);
        const __m512i joined = joinedPairs<52>(kanjiFieldLanes(raw, ~0u));
        storeShifted(w.out, joined, before, firstHalf, offset, 0x3FFFFFF);
        storeShifted(w.out + 26, joined, before, secondHalf, offset, 0x3FFFFFF);
        before = joined;
    }
    w.acc = pendingOfBlock(before);
    return other == 0;
}

// The alphanumeric fields of `blocks` runs of 64 characters from p, 44 bytes each,
// in two halves of 22: the values of each pair weighted by a multiply-add, the
// pairs joined in pairs and so on, 11 bytes in each 128-bit lane: byte k of the
// block is byte 10 - k % 11 of 128-bit lane k / 11.
TESSMARU_WIDE bool alnumBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w)
{
    constexpr auto at = [](std::int32_t k) { return 16 * (k / 11) + 10 - k % 11; };
    alignas(64) static constexpr Table firstHalf = pairIndex(at, 0, 22, 44);
    alignas(64) static constexpr Table secondHalf = pairIndex(at, 22, 22, 44);
    const __m512i values0 = _mm512_loadu_si512(alnumtable.v), values64 = _mm512_loadu_si512(alnumtable.v + 64);
    const __m128i offset = _mm_cvtsi32_si128(w.bits);
    __m512i before = pendingAsBlock(w);
    __mmask64 other = 0;
    for (std::int32_t b = 0; b < blocks; ++b, p += 64, w.out += 44) {
        const __m512i raw = _mm512_loadu_si512(p);
        const __m512i values = _mm512_permutex2var_epi8(values0, raw, values64);
        other |= _mm512_movepi8_mask(raw) | _mm512_movepi8_mask(values); // bytes from 0x80, and 0xFF: no character
        const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi16(0x012D)); // 45 * first + second
        const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010800)); // 2^11 * first + second
        const __m512i joined =
            joinedPairs<44>(_mm512_add_epi64(_mm512_maskz_mul_epu32(0xFF, quads, _mm512_set1_epi64(1 << 22)),
                                             _mm512_maskz_srli_epi64(0xFF, quads, 32)));
        storeShifted(w.out, joined, before, firstHalf, offset, 0x3FFFFF);
        storeShifted(w.out + 22, joined, before, secondHalf, offset, 0x3FFFFF);
        before = joined;
    }
    w.acc = pendingOfBlock(before);
    return other == 0;
}

// The kanji characters of the 2 * chars bytes from p (chars 1..31), as 13-bit
// fields four to a 64-bit lane of q, the first the highest; true when all are kanji
// characters (IsKanjiPair).
TESSMARU_WIDE bool kanjiLanes(const std::uint8_t* p, std::int32_t chars, std::uint64_t (&q)[8])
{
    const __m512i raw = _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, 2u * chars), p);
    const __mmask32 lanes = _bzhi_u32(~0u, static_cast<std::uint32_t>(chars));
    _mm512_storeu_si512(q, kanjiFieldLanes(raw, lanes));
    return (~KanjiPairLanes(raw) & lanes) == 0;
}

// PutBytes's loop, 64 bytes at a time: out[i] = p[i - 1] << (8 - used) | p[i] >> used
// for i from 1 to n - 1 (used 1..7), the last bytes under a mask.
TESSMARU_WIDE void shiftedBytes(const std::uint8_t* p, std::int32_t n, std::uint8_t* out, std::int32_t used)
{
    const __m128i left = _mm_cvtsi32_si128(8 - used), right = _mm_cvtsi32_si128(used);
    const __m512i keepLeft = _mm512_set1_epi8(static_cast<char>(0xFF << (8 - used))),
                  keepRight = _mm512_set1_epi8(static_cast<char>(0xFF >> used));
    for (std::int32_t i = 1; i < n; i += 64) {
        const __mmask64 m = n - i >= 64 ? ~0ull : _bzhi_u64(~0ull, static_cast<std::uint32_t>(n - i));
        const __m512i start = _mm512_and_si512(_mm512_srl_epi16(_mm512_maskz_loadu_epi8(m, p + i), right), keepRight);
        const __m512i end = _mm512_sll_epi16(_mm512_maskz_loadu_epi8(m, p + i - 1), left);
        _mm512_mask_storeu_epi8(out + i, m, _mm512_ternarylogic_epi32(end, keepLeft, start, 0xEA)); // end & keepLeft | start
    }
}
#endif

// The numeric fields of the n digits from p: twelve digits make five whole bytes.
// The automatic cuts hand over runs of digits, which need no check (it would cost
// a fifth of the portable form's time); the wide form checks as it goes.
bool numericFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, [[maybe_unused]] bool wide, bool check)
{
    auto group = [p](std::int32_t at) -> std::uint64_t { return p[at] * 100u + p[at + 1] * 10u + p[at + 2] - 0x30u * 111u; };
    bool holds = true;
    std::int32_t i = 0;
#ifdef TESSMARU_WIDE
    if (wide && n >= 48) {
        holds = numericBlocks(p, n / 48, w);
        i = n / 48 * 48;
    }
#endif
    if (check && !AllDigits(p + i, n - i)) holds = false;
    for (; i + 12 <= n; i += 12) w.put40(group(i) << 30 | group(i + 3) << 20 | group(i + 6) << 10 | group(i + 9));
    for (; i + 3 <= n; i += 3) w.put(10, group(i));
    if (n - i == 1) w.put(4, p[i] - 0x30u);
    if (n - i == 2) w.put(7, (p[i] - 0x30u) * 10u + (p[i + 1] - 0x30u));
    return holds;
}

// The alphanumeric fields: five pairs to a flush, 64 characters at a time in the
// wide form.
bool alnumFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, [[maybe_unused]] bool wide)
{
    std::uint32_t other = 0; // 0x80 set by a byte that is no alphanumeric character
    auto pair = [&](std::int32_t at) {
        const std::uint32_t a = alnumtable.v[p[at]], b = alnumtable.v[p[at + 1]];
        other |= a | b;
        w.put(11, 45 * a + b);
    };
    std::int32_t i = 0;
#ifdef TESSMARU_WIDE
    if (wide && n >= 64) {
        if (!alnumBlocks(p, n / 64, w)) other = 0x80;
        i = n / 64 * 64;
    }
#endif
    for (; i + 10 <= n; i += 10) {
        for (std::int32_t k = 0; k < 10; k += 2) pair(i + k);
        w.flush();
    }
    for (; i + 2 <= n; i += 2) pair(i);
    if (i < n) {
        other |= alnumtable.v[p[i]];
        w.put(6, alnumtable.v[p[i]]);
    }
    return (other & 0x80) == 0;
}

// The kanji fields: four characters to a flush, 32 at a time in the wide form.
bool kanjiFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, [[maybe_unused]] bool wide)
{
    if (n % 2) return false;
    std::uint32_t other = 0;
    std::int32_t i = 0;
#ifdef TESSMARU_WIDE
    if (wide) {
        if (n >= 64) other = !kanjiBlocks(p, n / 64, w);
        if (const std::int32_t chars = n % 64 / 2) {
            std::uint64_t q[8];
            other |= !kanjiLanes(p + n / 64 * 64, chars, q);
            std::int32_t j = 0;
            for (; 4 * j + 4 <= chars; ++j) {
                w.put(52, q[j]);
                w.flush();
            }
            if (const std::int32_t rest = chars % 4) w.put(13 * rest, q[j] >> (52 - 13 * rest));
        }
        return other == 0;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        for (std::int32_t k = 0; k < 8; k += 2) w.put(13, kanjiField(p[i + k], p[i + k + 1], other));
        w.flush();
    }
    for (; i < n; i += 2) w.put(13, kanjiField(p[i], p[i + 1], other));
    return other == 0;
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
    out[n] = static_cast<std::uint8_t>(p[n - 1] << (8 - used));
#ifdef TESSMARU_WIDE
    // 64 bytes a step: the 40-L byte stream in a third of the portable loop's time.
    if (form == TQRForm::wide) return shiftedBytes(p, n, out, used);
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
    FieldWriter w(dataword, dwpos, dwbit);
    // The wide blocks write 40-L's digits in a quarter of the portable form's time,
    // its alphanumerics in a seventh, and kanji in a quarter.
    const bool wide = form == TQRForm::wide;
    const bool holds = mode == modeNumeric ? numericFields(w, p, n, wide, check)
                       : mode == modeAlnum ? alnumFields(w, p, n, wide)
                                           : kanjiFields(w, p, n, wide);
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
    case modeNumeric: return AllDigits(p, n);
    case modeAlnum: {
        std::uint32_t other = 0;
        for (std::int32_t i = 0; i < n; ++i) other |= alnumtable.v[p[i]];
        return (other & 0x80) == 0;
    }
    case modeKanji: {
        if (n % 2) return false;
        std::uint32_t other = 0;
        for (std::int32_t i = 0; i < n; i += 2) kanjiField(p[i], p[i + 1], other);
        return other == 0;
    }
    default: return true;
    }
}

} // namespace tessmaru
