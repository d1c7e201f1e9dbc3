// SPDX-License-Identifier: MIT
// The wide placement of the codewords: for each version a plan that says which
// codeword bit every module of every word of every column pair takes, and for each
// symbol two bit shuffles a word, straight from the codewords (PackedSymbol.h).
#include <algorithm>
#include <bit>
#include <cstring>

#include "Encoder.h"
#include "PlaneBits.h"
#include "PlaneForms.h"

#ifdef TESSMARU_WIDE
namespace tessmaru::planes {
namespace {

// Byte indexes that move each byte of a register `step` rows back along the order
// of travel: from the row below when upwards, else from the row above.
TESSMARU_WIDE inline __m512i travelled(bool upwards, std::int32_t step)
{
    alignas(64) static constexpr auto rows = [] {
        struct Table {
            std::uint8_t v[64];
        } t{};
        for (std::int32_t j = 0; j < 64; ++j) t.v[j] = static_cast<std::uint8_t>(j);
        return t;
    }();
    const __m512i r = _mm512_load_si512(rows.v), s = _mm512_set1_epi8(static_cast<char>(step));
    return upwards ? _mm512_add_epi8(r, s) : _mm512_sub_epi8(r, s);
}

// Gives every free module of every word of every pair its codeword bit, in the
// order of the placement: the rows in the direction of travel, in each row the
// right column first.
class DepositPlanner {
public:
    DepositPlanner(TQRPackedSymbol& p, std::int32_t count) : p_(p), count_(count) { p_.depositCount = 0; }

    // The rows of a word are the 64 bytes of a register, so that each module's
    // place in the word's order of travel (the free modules before it, by a sum
    // across the bytes) and its bit number in the shuffle come for all rows at once:
    // version 40's plan in a few microseconds, where a walk module by module took a
    // hundred. Places are counted from the word's first, codeword bit next_; a byte
    // holds them, as a word has at most 128 modules.
    TESSMARU_WIDE void word(std::int32_t right, std::int32_t k, std::uint64_t freeRight, std::uint64_t freeLeft,
                            std::int32_t, bool upwards)
    {
        const std::int32_t i = p_.depositCount++, end = 8 * count_; // bits from end on: remainder bits, 0
        TQRPackedSymbol::Deposit& d = p_.deposits[i];
        const __m512i one = _mm512_set1_epi8(1);
        const __m512i right0 = _mm512_maskz_mov_epi8(freeRight, one);
        __m512i sum = _mm512_add_epi8(right0, _mm512_maskz_mov_epi8(freeLeft, one)); // free modules of each row
        for (std::int32_t step = 1; step < 64; step *= 2)                            // the rows met so far, this one too
            sum = _mm512_add_epi8(sum, _mm512_maskz_permutexvar_epi8(upwards ? ~0ull >> step : ~0ull << step,
                                                                     travelled(upwards, step), sum));
        sum = _mm512_sub_epi8(sum, _mm512_add_epi8(right0, _mm512_maskz_mov_epi8(freeLeft, one)));
        const __m512i place[2] = {sum, _mm512_add_epi8(sum, right0)}; // in each row the right column first
        const std::int32_t room = std::clamp(end - next_, 0, 255);
        const __mmask64 valid[2] = {freeRight & _mm512_cmplt_epu8_mask(place[0], _mm512_set1_epi8(static_cast<char>(room))),
                                    freeLeft & _mm512_cmplt_epu8_mask(place[1], _mm512_set1_epi8(static_cast<char>(room)))};
        // The lowest place of each lane of 8 rows (the first met), 0xFF for none.
        const __m512i none = _mm512_set1_epi8(-1);
        __m512i low =
            _mm512_min_epu8(_mm512_mask_mov_epi8(none, valid[0], place[0]), _mm512_mask_mov_epi8(none, valid[1], place[1]));
        for (const std::int32_t shift : {8, 16, 32})
            low = _mm512_min_epu8(low, _mm512_or_si512(_mm512_maskz_srli_epi64(0xFF, low, static_cast<unsigned>(shift)),
                                                       _mm512_set1_epi64(static_cast<long long>(~0ull << (64 - shift)))));
        alignas(64) std::uint64_t lows[8];
        _mm512_store_si512(lows, low);
        const std::int32_t phase = next_ & 7; // places count from a byte boundary phase bits before next_
        std::int32_t first = 0xFF;
        for (const std::uint64_t l : lows) first = std::min(first, static_cast<std::int32_t>(l & 0xFF));
        d.from = static_cast<std::uint16_t>(first < 0xFF ? (next_ + first) / 8 : 0);
        const std::int32_t readable = count_ - d.from;
        d.readable = readable >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << readable) - 1;
        d.at = static_cast<std::uint16_t>(PlaneLines * k + right);
        for (std::int32_t lane = 0; lane < 8; ++lane) {
            const std::int32_t l = static_cast<std::int32_t>(lows[lane] & 0xFF);
            // A lane's 16 modules take neighbouring bits: 3 bytes at most.
            d.lanes[lane] = static_cast<std::uint8_t>(l < 0xFF ? (next_ + l) / 8 - d.from : 0);
        }
        // Each lane's first byte, as places from the boundary, in all its bytes: made
        // in the register (the lanes stored and read back at once would wait).
        constexpr long long eights = 0x0808080808080808;
        const __m512i lowest = _mm512_shuffle_epi8(low, _mm512_set4_epi64(eights, 0, eights, 0));
        const __m512i seven = _mm512_set1_epi8(7), high = _mm512_set1_epi8(static_cast<char>(0xF8));
        const __m512i base =
            _mm512_and_si512(_mm512_add_epi8(_mm512_maskz_mov_epi8(_mm512_cmpneq_epu8_mask(lowest, none), lowest),
                                             _mm512_set1_epi8(static_cast<char>(phase))),
                             high);
        for (std::int32_t c = 0; c < 2; ++c) {
            // Bit b of the codewords is bit 7 - b % 8 of its byte, counted from the lane's first.
            const __m512i at = _mm512_add_epi8(place[c], _mm512_set1_epi8(static_cast<char>(phase)));
            const __m512i byte = _mm512_sub_epi8(_mm512_and_si512(at, high), base);
            const __m512i shuffle = _mm512_sub_epi8(_mm512_add_epi8(byte, seven), _mm512_and_si512(at, seven));
            _mm512_store_si512(p_.depositBits[i][c], _mm512_maskz_mov_epi8(valid[c], shuffle));
            d.free[c] = _cvtmask64_u64(valid[c]);
        }
        next_ += std::popcount(freeRight) + std::popcount(freeLeft);
    }

private:
    TQRPackedSymbol& p_;
    std::int32_t count_;
    std::int32_t next_ = 0; // the codeword bit of the next free module
};

} // namespace

// Each word of each pair at once, and no word waits for another: the 8 bytes of
// every lane gathered from the word's 32, then one bit shuffle picks the rows of
// each column. Measured here, this is half the time of bit deposits and extracts
// from a stream of the codewords, whose making it also spares.
TESSMARU_WIDE void DepositCodewords(TQRPackedSymbol& p, const std::uint8_t* codewords)
{
    alignas(64) static constexpr auto pattern = [] {
        struct Table {
            std::uint8_t lane[64], within[64];
        } t{};
        for (std::int32_t j = 0; j < 64; ++j) {
            t.lane[j] = static_cast<std::uint8_t>(j / 8);
            t.within[j] = static_cast<std::uint8_t>(j % 8);
        }
        return t;
    }();
    const __m512i lane = _mm512_load_si512(pattern.lane), within = _mm512_load_si512(pattern.within);
    std::uint64_t* columns = &p.dataColumns[0][0];
    const std::int32_t count = p.depositCount;
    for (std::int32_t i = 0; i < count; ++i) {
        const TQRPackedSymbol::Deposit& d = p.deposits[i];
        // 256 bits, which cross fewer cache lines (measured, a sixth faster); the
        // gather reads bytes 0..23 only.
        const __m512i bytes = _mm512_castsi256_si512(_mm256_maskz_loadu_epi8(d.readable, codewords + d.from));
        std::uint64_t starts;
        std::memcpy(&starts, d.lanes, sizeof starts);
        const __m512i gather = _mm512_add_epi8(
            _mm512_maskz_permutexvar_epi8(~__mmask64{0}, lane, _mm512_set1_epi64(static_cast<long long>(starts))), within);
        const __m512i lanes = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, gather, bytes);
        const std::uint16_t at = d.at; // read once: the stores below may alias the plan
        columns[at] =
            _cvtmask64_u64(_mm512_mask_bitshuffle_epi64_mask(d.free[0], lanes, _mm512_load_si512(p.depositBits[i][0])));
        columns[at - 1] =
            _cvtmask64_u64(_mm512_mask_bitshuffle_epi64_mask(d.free[1], lanes, _mm512_load_si512(p.depositBits[i][1])));
    }
}

// The plan for the function planes of p, whose version has count codewords.
TESSMARU_WIDE void PlanDeposits(TQRPackedSymbol& p, std::int32_t count)
{
    DepositPlanner planner(p, count);
    placePairs(p, planner);
    // The timing column is in no pair; nothing else writes its line.
    for (std::int32_t k = 0; k < p.words; ++k) p.dataColumns[k][6] = 0;
}

} // namespace tessmaru::planes
#endif
