// The matrix steps of MakeSymbol on bit planes: the function patterns with the
// version's placement plan, codeword placement a column pair at a time, the
// transpose to rows, and the finished module bytes. They give the same matrix as
// PlaceFunctionPatterns, PlaceCodewords and ApplyMask.
#include <bit>
#include <cstring>

#include "ByteOrder.h"
#include "Encoder.h"
#include "Positions.h"
#include "WideForms.h"

namespace tessmaru {
namespace {

constexpr std::uint64_t bit(std::int32_t k) { return std::uint64_t{1} << k; }

// Bits [from, from + width) of one word, width 1..64.
constexpr std::uint64_t spanMask(std::int32_t from, std::int32_t width)
{
    return (width == 64 ? ~std::uint64_t{0} : bit(width) - 1) << from;
}

// Lines 0..n-1 of the words in use; the steps read nothing else of a plane but
// lines past the end whose values do not count.
void clearLines(TQRPlane& plane, std::int32_t n, std::int32_t words)
{
    for (std::int32_t k = 0; k < words; ++k) std::memset(plane[k], 0, sizeof(std::uint64_t) * static_cast<std::size_t>(n));
}

bool testModule(const TQRPlane& plane, std::int32_t line, std::int32_t k) { return (plane[k >> 6][line] >> (k & 63)) & 1; }

// Gives the modules [column, column + width) of a row, width 1..64, the function
// colours of the low width bits of dark, as PlaceFunctionPatterns assigns them.
void assignSpan(TQRPackedSymbol& p, std::int32_t row, std::int32_t column, std::int32_t width, std::uint64_t dark)
{
    for (std::int32_t k = column >> 6; k <= (column + width - 1) >> 6; ++k) {
        const std::int32_t shift = column - 64 * k; // negative in the second word
        const std::uint64_t area = shift >= 0 ? spanMask(0, width) << shift : spanMask(0, width) >> -shift;
        const std::uint64_t bits = shift >= 0 ? dark << shift : dark >> -shift;
        p.reserved[k][row] |= area;
        p.patternDark[k][row] = (p.patternDark[k][row] & ~area) | (bits & area);
    }
}

void reserveModule(TQRPackedSymbol& p, std::int32_t row, std::int32_t column)
{
    p.reserved[column >> 6][row] |= bit(column & 63);
}

// Dark modules of the finder pattern rows and the alignment pattern rows.
constexpr std::uint64_t finderRows[7] = {0x7F, 0x41, 0x5D, 0x5D, 0x5D, 0x41, 0x7F};
constexpr std::uint64_t alignRows[5] = {0x1F, 0x11, 0x15, 0x11, 0x1F};

// Transposes a 64 x 64 block of bits in place: bit c of word r goes to bit r of
// word c. Each round swaps the off-diagonal halves of every square of side 2j.
void transpose64(std::uint64_t a[64])
{
    std::uint64_t m = 0x00000000FFFFFFFFu;
    for (std::int32_t j = 32; j != 0; j >>= 1, m ^= m << j)
        for (std::int32_t k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
}

// to = the transpose of the n x n square of from.
void transposePlane(const TQRPlane& from, TQRPlane& to, std::int32_t n, std::int32_t words)
{
    std::uint64_t block[64];
    for (std::int32_t br = 0; br < words; ++br)
        for (std::int32_t bc = 0; bc < words; ++bc) {
            for (std::int32_t r = 0; r < 64; ++r) block[r] = 64 * br + r < n ? from[bc][64 * br + r] : 0;
            transpose64(block);
            for (std::int32_t c = 0; c < 64 && 64 * bc + c < n; ++c) to[br][64 * bc + c] = block[c];
        }
}

// ---- the codeword bits as a stream

// 64 bits of the stream from bit k on, the first in the most significant place;
// bits past the last codeword read as 0 (the remainder bits).
std::uint64_t streamAt(const std::uint8_t* codewords, std::int32_t count, std::int32_t k)
{
    const std::int32_t b = k >> 3, s = k & 7;
    std::uint64_t v = 0, next = 0;
    if (b + 9 <= count) {
        v = LoadBigEndian64(codewords + b);
        next = codewords[b + 8];
    } else {
        for (std::int32_t i = 0; i < 8; ++i) v = v << 8 | (b + i < count ? codewords[b + i] : 0u);
        next = b + 8 < count ? codewords[b + 8] : 0u;
    }
    return s == 0 ? v : v << s | next >> (8 - s);
}

std::uint64_t reverseBits(std::uint64_t x)
{
    x = (x >> 1 & 0x5555555555555555u) | (x & 0x5555555555555555u) << 1;
    x = (x >> 2 & 0x3333333333333333u) | (x & 0x3333333333333333u) << 2;
    x = (x >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (x & 0x0F0F0F0F0F0F0F0Fu) << 4;
    x = (x >> 8 & 0x00FF00FF00FF00FFu) | (x & 0x00FF00FF00FF00FFu) << 8;
    x = (x >> 16 & 0x0000FFFF0000FFFFu) | (x & 0x0000FFFF0000FFFFu) << 16;
    return x >> 32 | x << 32;
}

// The even-numbered bits of x, packed into the low 32 in order.
std::uint64_t evenBits(std::uint64_t x)
{
    x &= 0x5555555555555555u;
    x = (x | x >> 1) & 0x3333333333333333u;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Fu;
    x = (x | x >> 4) & 0x00FF00FF00FF00FFu;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFu;
    return (x | x >> 16) & 0x00000000FFFFFFFFu;
}

// Places the bits of one column pair, one 64-row word at a time. Within a word the
// rows fall into stretches where the same columns of the pair are free: both (the
// bits alternate right, left), one, or none. A stretch takes its bits in chunks of
// at most 32 rows from the stream.
class PairPlacer {
public:
    PairPlacer(const std::uint8_t* codewords, std::int32_t count, TQRPlane& columns)
        : codewords_(codewords), count_(count), columns_(columns)
    {
    }

    // rows: the valid rows of word k; free: the free modules of the two columns.
    void word(std::int32_t right, std::int32_t k, std::uint64_t freeRight, std::uint64_t freeLeft, std::int32_t rows,
              bool upwards)
    {
        // Most words of most pairs are free from end to end: one stretch.
        if (freeRight == spanMask(0, rows) && freeLeft == freeRight) {
            stretch(right, k, true, true, 0, rows, upwards);
            return;
        }
        std::int32_t pos = upwards ? rows - 1 : 0;
        while (upwards ? pos >= 0 : pos < rows) {
            const bool r = (freeRight >> pos) & 1, l = (freeLeft >> pos) & 1;
            const std::uint64_t differs = (r ? ~freeRight : freeRight) | (l ? ~freeLeft : freeLeft);
            std::int32_t end; // one past the stretch, in the direction of travel
            if (upwards) {
                const std::uint64_t below = differs & (bit(pos) - 1);
                end = below ? 63 - std::countl_zero(below) : -1;
                stretch(right, k, r, l, end + 1, pos - end, true);
            } else {
                const std::uint64_t above = pos == 63 ? 0 : differs & ~(bit(pos + 1) - 1);
                end = above ? std::countr_zero(above) : rows;
                if (end > rows) end = rows;
                stretch(right, k, r, l, pos, end - pos, false);
            }
            pos = end;
        }
    }

private:
    // Rows [low, low + length) of word k, both directions in chunks of 32.
    void stretch(std::int32_t right, std::int32_t k, bool r, bool l, std::int32_t low, std::int32_t length, bool upwards)
    {
        if (!r && !l) return;
        while (length > 0) {
            const std::int32_t c = length < 32 ? length : 32;
            const std::int32_t first = upwards ? low + length - c : low; // lowest row of the chunk
            chunk(right, k, r, l, first, c, upwards);
            length -= c;
            if (!upwards) low += c;
        }
    }

    // c rows from row first (lowest) of word k. Upwards the stream's first bit goes
    // to the top row of the chunk, downwards to its lowest.
    void chunk(std::int32_t right, std::int32_t k, bool r, bool l, std::int32_t first, std::int32_t c, bool upwards)
    {
        const std::uint64_t s = streamAt(codewords_, count_, next_);
        const std::uint64_t area = spanMask(first, c);
        // place(v): v holds the chunk's bits in order from bit 31 down (upwards) or
        // from bit 0 up (downwards).
        auto place = [&](std::int32_t column, std::uint64_t v) {
            const std::uint64_t rows = upwards ? (first + c - 1 >= 31 ? v << (first + c - 32) : v >> (32 - first - c))
                                               : v << first;
            columns_[k][column] |= rows & area;
        };
        if (r && l) {
            if (upwards) {
                place(right, evenBits(s >> 1));
                place(right - 1, evenBits(s));
            } else {
                const std::uint64_t t = reverseBits(s);
                place(right, evenBits(t));
                place(right - 1, evenBits(t >> 1));
            }
            next_ += 2 * c;
        } else {
            place(r ? right : right - 1, upwards ? s >> 32 : reverseBits(s) & 0xFFFFFFFFu);
            next_ += c;
        }
    }

    const std::uint8_t* codewords_;
    std::int32_t count_;
    TQRPlane& columns_;
    std::int32_t next_ = 0; // stream bit of the next free module
};

// The module bytes of 8 modules from their bits, by plane: bit k of the index
// becomes the plane's flag in byte k (byte k in bits 8k..8k+7).
constexpr auto spreadtable = [] {
    struct Table {
        std::uint64_t data[256], dark[256], reserved[256];
    } t{};
    for (std::uint32_t b = 0; b < 256; ++b)
        for (std::int32_t k = 0; k < 8; ++k)
            if (b & (1u << k)) {
                t.data[b] |= std::uint64_t{TQREncoder::flagData} << (8 * k);
                t.dark[b] |= std::uint64_t{TQREncoder::flagDark} << (8 * k);
                t.reserved[b] |= std::uint64_t{TQREncoder::flagReserved} << (8 * k);
            }
    return t;
}();

// The pairs from the right, upwards first, and the words of each pair in the
// order of travel; the placer takes one word of one pair at a time.
template <class Placer>
[[gnu::always_inline]] inline void placePairs(const TQRPackedSymbol& p, Placer& placer)
{
    const std::int32_t n = p.side;
    bool upwards = true;
    for (std::int32_t right = n - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5; // the vertical timing line is no part of a pair
        // The reserved plane is its own transpose: line x is column x as well.
        for (std::int32_t i = 0; i < p.words; ++i) {
            const std::int32_t k = upwards ? p.words - 1 - i : i;
            const std::int32_t rows = n - 64 * k < 64 ? n - 64 * k : 64;
            const std::uint64_t valid = spanMask(0, rows);
            placer.word(right, k, ~p.reserved[k][right] & valid, ~p.reserved[k][right - 1] & valid, rows, upwards);
        }
        upwards = !upwards;
    }
}

#ifdef TESSMARU_WIDE
// Takes the free modules of every word of every pair in the order of travel, for
// the deposits.
class FreeWords {
public:
    explicit FreeWords(TQRPackedSymbol& p) : p_(p) { p_.depositCount = 0; }

    [[gnu::always_inline]] void word(std::int32_t right, std::int32_t k, std::uint64_t freeRight, std::uint64_t freeLeft,
                                     std::int32_t, bool upwards)
    {
        // Rows from the lowest, and in each row the column taken first in the order
        // of travel (the right one downwards) in the even bit; upwards the backward
        // stream gives the bits in the reverse order, the left column first.
        TQRPackedSymbol::Deposit& d = p_.deposits[p_.depositCount++];
        d.low = upwards ? freeLeft : freeRight; // interleaved by planDeposits
        d.high = upwards ? freeRight : freeLeft;
        d.from = upwards;
        d.k = static_cast<std::uint8_t>(k);
        d.evenLine = static_cast<std::uint8_t>(upwards ? right - 1 : right);
        d.oddLine = static_cast<std::uint8_t>(upwards ? right : right - 1);
    }

private:
    TQRPackedSymbol& p_;
};

// The wide placement's deposits for the function planes of p, whose version has
// count codewords: the same walk as the placers, with the stream position of
// every word of every pair.
TESSMARU_WIDE void planDeposits(TQRPackedSymbol& p, std::int32_t count)
{
    constexpr std::uint64_t even = 0x5555555555555555u, odd = ~even;
    FreeWords words(p);
    placePairs(p, words);
    const std::int32_t end = 8 * (count + TQRPackedSymbol::StreamPad); // past the stream with its padding
    std::int32_t next = 0;                                              // stream bit of the next free module
    for (std::int32_t i = 0; i < p.depositCount; ++i) {
        TQRPackedSymbol::Deposit& d = p.deposits[i];
        const std::uint64_t first = d.low, second = d.high;
        d.low = _pdep_u64(first, even) | _pdep_u64(second, odd);
        d.high = _pdep_u64(first >> 32, even) | _pdep_u64(second >> 32, odd);
        const auto lowCount = std::popcount(d.low), bits = lowCount + std::popcount(d.high);
        d.from = d.from ? 8 * TQRPackedSymbol::StreamBytes + end - next - bits : next;
        d.lowCount = static_cast<std::uint8_t>(lowCount);
        next += bits;
    }
}

// The two streams of the wide placement (PackedSymbol.h) from the codewords.
TESSMARU_WIDE void fillStreams(std::uint8_t* stream, const std::uint8_t* codewords, std::int32_t count)
{
    // Forward: each byte's bits reversed, by the affine map of the reversing matrix.
    const __m512i reverse = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201u));
    for (std::int32_t i = 0; i < count; i += 64) {
        const __mmask64 in = count - i >= 64 ? ~__mmask64{0} : (__mmask64{1} << (count - i)) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(in, codewords + i);
        _mm512_storeu_si512(stream + i, _mm512_gf2p8affine_epi64_epi8(v, reverse, 0));
    }
    std::memset(stream + count, 0, TQRPackedSymbol::StreamSlack); // the remainder bits, and room to read
    // Backward: the codewords in reverse order after the padding.
    std::uint8_t* back = stream + TQRPackedSymbol::StreamBytes;
    std::memset(back, 0, TQRPackedSymbol::StreamPad);
    back += TQRPackedSymbol::StreamPad;
    alignas(64) static constexpr std::uint8_t down[64] = {
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42,
        41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20,
        19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0};
    const __m512i order = _mm512_load_si512(down);
    std::int32_t j = 0;
    for (; count - j >= 64; j += 64)
        _mm512_storeu_si512(back + j, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, _mm512_loadu_si512(codewords + count - j - 64)));
    if (const std::int32_t left = count - j; left > 0) { // the first codewords, reversed in place
        const __mmask64 some = (__mmask64{1} << left) - 1;
        const __m512i first = _mm512_maskz_loadu_epi8(some, codewords);
        const __m512i turn = _mm512_add_epi8(order, _mm512_set1_epi8(static_cast<char>(left - 64))); // left - 1 - t
        _mm512_mask_storeu_epi8(back + j, some, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, turn, first));
    }
    std::memset(back + count, 0, TQRPackedSymbol::StreamSlack);
}

// 64 stream bits from bit k on, the first lowest.
inline std::uint64_t streamBits(const std::uint8_t* stream, std::int32_t k)
{
    std::uint64_t low, high;
    std::memcpy(&low, stream + (k >> 3), 8); // x86-64: the first byte lowest
    std::memcpy(&high, stream + (k >> 3) + 8, 8);
    const std::int32_t s = k & 7;
    return low >> s | (high << 1) << (63 - s);
}

// The placement by the version's deposits: each word of each pair at once, two
// bit deposits and four extracts that part the columns again, and no word waits
// for another.
TESSMARU_WIDE void depositCodewords(TQRPackedSymbol& p, const std::uint8_t* codewords, std::int32_t count)
{
    constexpr std::uint64_t even = 0x5555555555555555u, odd = ~even;
    fillStreams(p.stream, codewords, count);
    for (std::int32_t i = 0; i < p.depositCount; ++i) {
        const TQRPackedSymbol::Deposit& d = p.deposits[i];
        const std::uint64_t low = _pdep_u64(streamBits(p.stream, d.from), d.low);
        const std::uint64_t high = _pdep_u64(streamBits(p.stream, d.from + d.lowCount), d.high);
        p.dataColumns[d.k][d.evenLine] = _pext_u64(low, even) | _pext_u64(high, even) << 32;
        p.dataColumns[d.k][d.oddLine] = _pext_u64(low, odd) | _pext_u64(high, odd) << 32;
    }
    for (std::int32_t k = 0; k < p.words; ++k) p.dataColumns[k][6] = 0; // the timing column is in no pair
}

// The 64 x 64 transpose of eight registers of eight words: an 8 x 8 grid of 8 x 8
// tiles. Each register's bytes are regrouped tile by tile (byte order reversed for
// the affine map), each tile is transposed by one affine map that takes the tile
// as its matrix, and the tiles change places: a transpose of words between the
// registers and one of bytes within each.
TESSMARU_WIDE void transposeTiles(__m512i (&v)[8])
{
    alignas(64) static constexpr auto indices = [] {
        struct Table {
            std::uint8_t gather[64], bytes[64];
        } t{};
        for (std::int32_t w = 0; w < 8; ++w)
            for (std::int32_t c = 0; c < 8; ++c) {
                t.gather[8 * c + 7 - w] = static_cast<std::uint8_t>(8 * w + c);
                t.bytes[8 * c + w] = static_cast<std::uint8_t>(8 * w + c);
            }
        return t;
    }();
    const __m512i gather = _mm512_load_si512(indices.gather), bytes = _mm512_load_si512(indices.bytes);
    const __m512i unit = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201u));
    for (__m512i& x : v) x = _mm512_gf2p8affine_epi64_epi8(unit, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, gather, x), 0);
    // Word l of register i + d and word l + d of register i trade places, l & d == 0.
    alignas(64) static constexpr auto swaps = [] {
        struct Table {
            std::int64_t low[3][8], high[3][8];
        } t{};
        for (std::int32_t round = 0, d = 4; round < 3; ++round, d >>= 1)
            for (std::int32_t l = 0; l < 8; ++l) {
                t.low[round][l] = l & d ? 8 + l - d : l;
                t.high[round][l] = l & d ? 8 + l : l + d;
            }
        return t;
    }();
    for (std::int32_t round = 0, d = 4; round < 3; ++round, d >>= 1) {
        const __m512i lo = _mm512_load_si512(swaps.low[round]), hi = _mm512_load_si512(swaps.high[round]);
        for (std::int32_t i = 0; i < 8; ++i)
            if (!(i & d)) {
                const __m512i a = v[i], b = v[i + d];
                v[i] = _mm512_permutex2var_epi64(a, lo, b);
                v[i + d] = _mm512_permutex2var_epi64(a, hi, b);
            }
    }
    for (__m512i& x : v) x = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, bytes, x);
}

// transposePlane by tiles; the lines at n and beyond read as 0 and are not written.
TESSMARU_WIDE void transposePlaneWide(const TQRPlane& from, TQRPlane& to, std::int32_t n, std::int32_t words)
{
    for (std::int32_t br = 0; br < words; ++br)
        for (std::int32_t bc = 0; bc < words; ++bc) {
            __m512i v[8];
            for (std::int32_t r = 0; r < 8; ++r) {
                const std::int32_t line = 64 * br + 8 * r, left = n - line;
                const auto in = static_cast<__mmask8>(left >= 8 ? 0xFF : left <= 0 ? 0 : (1u << left) - 1);
                v[r] = _mm512_maskz_loadu_epi64(in, &from[bc][line < n ? line : 0]);
            }
            transposeTiles(v);
            for (std::int32_t c = 0; c < 8; ++c) {
                const std::int32_t line = 64 * bc + 8 * c, left = n - line;
                if (left <= 0) break;
                _mm512_mask_storeu_epi64(&to[br][line], static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1), v[c]);
            }
        }
}

// 64 modules of a row at a time: each plane's bits become its flag in 64 bytes.
TESSMARU_WIDE void writeModulesWide(const TQRPackedSymbol& p, std::uint8_t* symbol)
{
    const std::int32_t n = p.side;
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t* out = symbol + i * TQREncoder::MatrixSide;
        for (std::int32_t k = 0; 64 * k < n; ++k) {
            const __m512i v = _mm512_maskz_mov_epi8(p.dataRows[k][i], _mm512_set1_epi8(TQREncoder::flagData)) |
                              _mm512_maskz_mov_epi8(p.darkRows[k][i + 1], _mm512_set1_epi8(TQREncoder::flagDark)) |
                              _mm512_maskz_mov_epi8(p.reserved[k][i], _mm512_set1_epi8(TQREncoder::flagReserved));
            // The row's bytes only; those past N take the planes' zeros.
            const std::int32_t room = TQREncoder::MatrixSide - 64 * k;
            _mm512_mask_storeu_epi8(out + 64 * k, room >= 64 ? ~__mmask64{0} : (__mmask64{1} << room) - 1, v);
        }
    }
}
#endif

} // namespace

void TQREncoder::PlaceFunctionPlanes()
{
    // They and what is made from them depend on the version alone.
    if (planesVersion == FVersion) return;
    planesVersion = FVersion;
    const TQRVersionInfo& vi = vertable[FVersion];
    const std::int32_t n = vi.modules;
    TQRPackedSymbol& p = packed;
    p.side = n;
    p.words = (n + 63) / 64;
    clearLines(p.reserved, n, p.words);
    clearLines(p.patternDark, n, p.words);

    // The same assignments in the same order as PlaceFunctionPatterns, so that
    // overlaps end the same way.
    for (std::int32_t i = 0; i < 7; ++i) {
        assignSpan(p, i, 0, 7, finderRows[i]);
        assignSpan(p, i, n - 7, 7, finderRows[i]);
        assignSpan(p, n - 1 - i, 0, 7, finderRows[i]);
    }
    assignSpan(p, 7, 0, 8, 0);
    assignSpan(p, 7, n - 8, 8, 0);
    assignSpan(p, n - 8, 0, 8, 0);
    for (std::int32_t i = 0; i < 8; ++i) {
        assignSpan(p, i, 7, 1, 0);
        assignSpan(p, i, n - 8, 1, 0);
        assignSpan(p, n - 1 - i, 7, 1, 0);
    }
    for (std::int32_t ia = 0; ia < vi.aligncount; ++ia)
        for (std::int32_t ib = 0; ib < vi.aligncount; ++ib) {
            const std::int32_t a = vi.alignpos[ia], b = vi.alignpos[ib];
            if (testModule(p.reserved, a, b)) continue;
            for (std::int32_t k = 0; k < 5; ++k) assignSpan(p, a - 2 + k, b - 2, 5, alignRows[k]);
        }
    for (std::int32_t i = 7; i <= n - 9; ++i) assignSpan(p, i, 6, 1, i % 2 == 0);
    for (std::int32_t i = 7; i <= n - 9; i += 50) { // row 6 in spans of 50, even columns dark
        const std::int32_t width = n - 8 - i < 50 ? n - 8 - i : 50;
        assignSpan(p, 6, i, width, 0x5555555555555555u >> 1);
    }
    for (const auto& run : formatpos)
        for (const Pos& q : run) reserveModule(p, wrap(q.row, n), wrap(q.column, n));
    reserveModule(p, wrap(darkpos.row, n), wrap(darkpos.column, n));
    if (verinfo[FVersion] != -1)
        for (const auto& run : versionpos)
            for (const Pos& q : run) reserveModule(p, wrap(q.row, n), wrap(q.column, n));
#ifdef TESSMARU_WIDE
    if (form_ == TQRForm::wide) planDeposits(p, vi.cwcount); // the wide placement's plan
#endif
    PlanInfoOffsets();
}

void TQREncoder::PlaceCodewordPlanes()
{
    TQRPackedSymbol& p = packed;
    const std::int32_t n = p.side;
#ifdef TESSMARU_WIDE
    if (form_ == TQRForm::wide) {
        depositCodewords(p, codeword, vertable[FVersion].cwcount);
        transposePlaneWide(p.dataColumns, p.dataRows, n, p.words);
        return;
    }
#endif
    clearLines(p.dataColumns, n, p.words);
    PairPlacer placer(codeword, vertable[FVersion].cwcount, p.dataColumns);
    placePairs(p, placer);
    transposePlane(p.dataColumns, p.dataRows, n, p.words);
}

void TQREncoder::WriteModulesFromPlanes()
{
    // The bytes outside the square must be 0: clear what an earlier, larger symbol
    // left beside it and below it.
    const std::int32_t n = packed.side;
    for (std::int32_t i = 0; i < symbolExtent && symbolExtent > n; ++i) {
        const std::int32_t from = i < n ? n : 0;
        std::memset(symbol + i * MatrixSide + from, 0, static_cast<std::size_t>(symbolExtent - from));
    }
    symbolExtent = n;
#ifdef TESSMARU_WIDE
    if (form_ == TQRForm::wide) {
        writeModulesWide(packed, symbol);
        return;
    }
#endif
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint8_t* out = symbol + i * MatrixSide;
        for (std::int32_t k = 0; 64 * k < n; ++k) {
            std::uint64_t data = packed.dataRows[k][i], dark = packed.darkRows[k][i + 1], res = packed.reserved[k][i];
            for (std::int32_t j = 64 * k; j < 64 * k + 64 && j < n; j += 8, data >>= 8, dark >>= 8, res >>= 8) {
                const std::uint64_t v = spreadtable.data[data & 0xFF] | spreadtable.dark[dark & 0xFF] |
                                        spreadtable.reserved[res & 0xFF];
                // Whole groups of 8 where the row has room; bytes past N are 0 anyway.
                if constexpr (std::endian::native == std::endian::little) {
                    if (j + 8 <= MatrixSide) {
                        std::memcpy(out + j, &v, 8);
                        continue;
                    }
                }
                for (std::int32_t b = 0; b < 8 && j + b < MatrixSide; ++b) out[j + b] = static_cast<std::uint8_t>(v >> (8 * b));
            }
        }
    }
}

} // namespace tessmaru
