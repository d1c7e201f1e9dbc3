// The wide placement of the codewords: for each version a plan of bit deposits,
// one for each word of each column pair, and for each symbol two streams of its
// codewords that the deposits read from any bit (PackedSymbol.h).
#include <bit>
#include <cstring>

#include "Encoder.h"
#include "PlaneBits.h"
#include "PlaneForms.h"

#ifdef TESSMARU_WIDE
namespace tessmaru::planes {
namespace {

// The free modules of one word of one pair as the walk meets it: rows from the
// lowest, `first` the column taken first in the order of travel (the right one
// downwards), `second` the other; upwards the backward stream gives the bits in
// the reverse order, the left column first.
struct FreeWord {
    std::uint64_t first, second;
    bool upwards;
};

// Takes the free modules of every word of every pair in the order of travel, and
// the lines each word's bits go to.
class FreeWords {
public:
    FreeWords(TQRPackedSymbol& p, FreeWord* free) : p_(p), free_(free) { p_.depositCount = 0; }

    [[gnu::always_inline]] void word(std::int32_t right, std::int32_t k, std::uint64_t freeRight, std::uint64_t freeLeft,
                                     std::int32_t, bool upwards)
    {
        free_[p_.depositCount] = {upwards ? freeLeft : freeRight, upwards ? freeRight : freeLeft, upwards};
        TQRPackedSymbol::Deposit& d = p_.deposits[p_.depositCount++];
        d.k = static_cast<std::uint8_t>(k);
        d.evenLine = static_cast<std::uint8_t>(upwards ? right - 1 : right);
        d.oddLine = static_cast<std::uint8_t>(upwards ? right : right - 1);
    }

private:
    TQRPackedSymbol& p_;
    FreeWord* free_;
};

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
    alignas(64) static constexpr std::uint8_t down[64] = {63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48,
                                                          47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32,
                                                          31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                                          15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0};
    const __m512i order = _mm512_load_si512(down);
    std::int32_t j = 0;
    for (; count - j >= 64; j += 64)
        _mm512_storeu_si512(back + j, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order,
                                                                    _mm512_loadu_si512(codewords + count - j - 64)));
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
} // namespace

TESSMARU_WIDE void DepositCodewords(TQRPackedSymbol& p, const std::uint8_t* codewords, std::int32_t count)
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

// The deposits for the function planes of p, whose version has count codewords:
// the same walk as the placers, with the stream position of every word of every
// pair.
TESSMARU_WIDE void PlanDeposits(TQRPackedSymbol& p, std::int32_t count)
{
    constexpr std::uint64_t even = 0x5555555555555555u, odd = ~even;
    FreeWord free[TQRPackedSymbol::MaxDeposits];
    FreeWords words(p, free);
    placePairs(p, words);
    const std::int32_t end = 8 * (count + TQRPackedSymbol::StreamPad); // past the stream with its padding
    std::int32_t next = 0;                                             // stream bit of the next free module
    for (std::int32_t i = 0; i < p.depositCount; ++i) {
        TQRPackedSymbol::Deposit& d = p.deposits[i];
        const FreeWord& f = free[i];
        d.low = _pdep_u64(f.first, even) | _pdep_u64(f.second, odd);
        d.high = _pdep_u64(f.first >> 32, even) | _pdep_u64(f.second >> 32, odd);
        const auto lowCount = std::popcount(d.low), bits = lowCount + std::popcount(d.high);
        d.from = f.upwards ? 8 * TQRPackedSymbol::StreamBytes + end - next - bits : next;
        d.lowCount = static_cast<std::uint8_t>(lowCount);
        next += bits;
    }
}

} // namespace tessmaru::planes
#endif
