// SPDX-License-Identifier: MIT
// The placement of the codeword bits into the data plane, column pair by column
// pair, and its transpose to rows. The portable form walks the pairs and places
// stretches of free rows from the bit stream; the wide form deposits each word of
// each pair by the version's plan (WidePlacement.cpp). The same bits as
// PlaceCodewords.
#include <bit>

#include "ByteOrder.h"
#include "Encoder.h"
#include "PlaneBits.h"
#include "PlaneForms.h"

namespace tessmaru {
namespace {

using namespace planes;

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

} // namespace

void TQREncoder::PlaceCodewordPlanes()
{
    TQRPackedSymbol& p = packed;
    const std::int32_t n = p.side;
#ifdef TESSMARU_WIDE
    if (form == TQRForm::wide) {
        DepositCodewords(p, codeword);
        TransposePlaneWide(p.dataColumns, p.dataRows, n, p.words);
        return;
    }
#endif
    clearLines(p.dataColumns, n, p.words);
    PairPlacer placer(codeword, vertable[FVersion].cwcount, p.dataColumns);
    placePairs(p, placer);
    TransposePlane(p.dataColumns, p.dataRows, n, p.words);
}

} // namespace tessmaru
