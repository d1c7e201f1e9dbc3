// The wide placement of the codewords: for each version a plan that says which
// codeword bit every module of every word of every column pair takes, and for each
// symbol two bit shuffles a word, straight from the codewords (PackedSymbol.h).
#include <cstring>

#include "Encoder.h"
#include "PlaneBits.h"
#include "PlaneForms.h"

#ifdef TESSMARU_WIDE
namespace tessmaru::planes {
namespace {

// Gives every free module of every word of every pair its codeword bit, in the
// order of the placement: the rows in the direction of travel, in each row the
// right column first.
class DepositPlanner {
public:
    DepositPlanner(TQRPackedSymbol& p, std::int32_t count) : p_(p), count_(count) { p_.depositCount = 0; }

    void word(std::int32_t right, std::int32_t k, std::uint64_t freeRight, std::uint64_t freeLeft, std::int32_t rows,
              bool upwards)
    {
        const std::int32_t i = p_.depositCount++;
        TQRPackedSymbol::Deposit& d = p_.deposits[i];
        const std::uint64_t free[2] = {freeRight, freeLeft};
        std::int32_t taken[2][64]; // the codeword bit of each module, -1 where none
        for (auto& column : taken)
            for (std::int32_t& b : column) b = -1;
        for (std::int32_t t = 0; t < rows; ++t) {
            const std::int32_t row = upwards ? rows - 1 - t : t;
            for (std::int32_t c = 0; c < 2; ++c)
                if ((free[c] >> row) & 1) {
                    if (next_ < 8 * count_) taken[c][row] = next_; // beyond: remainder bits, 0
                    ++next_;
                }
        }
        std::int32_t first = 8 * count_; // the lowest codeword bit of the word and of each lane
        std::int32_t lowest[8];
        for (std::int32_t lane = 0; lane < 8; ++lane) {
            lowest[lane] = 8 * count_;
            for (std::int32_t row = 8 * lane; row < 8 * lane + 8; ++row)
                for (const auto& column : taken)
                    if (column[row] >= 0 && column[row] < lowest[lane]) lowest[lane] = column[row];
            if (lowest[lane] < first) first = lowest[lane];
        }
        d.from = static_cast<std::uint16_t>(first < 8 * count_ ? first / 8 : 0);
        const std::int32_t readable = count_ - d.from;
        d.readable = readable >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << readable) - 1;
        d.at = static_cast<std::uint16_t>(PlaneLines * k + right);
        for (std::int32_t lane = 0; lane < 8; ++lane) {
            // A lane's 16 modules take neighbouring bits: 3 bytes at most.
            const std::int32_t start = lowest[lane] < 8 * count_ ? lowest[lane] / 8 - d.from : 0;
            d.lanes[lane] = static_cast<std::uint8_t>(start);
            for (std::int32_t row = 8 * lane; row < 8 * lane + 8; ++row)
                for (std::int32_t c = 0; c < 2; ++c) {
                    const std::int32_t b = taken[c][row];
                    p_.depositBits[i][c][row] =
                        static_cast<std::uint8_t>(b < 0 ? 0 : 8 * (b / 8 - d.from - start) + 7 - b % 8);
                }
        }
        for (std::int32_t c = 0; c < 2; ++c) {
            d.free[c] = 0;
            for (std::int32_t row = 0; row < 64; ++row)
                if (taken[c][row] >= 0) d.free[c] |= bit(row);
        }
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
