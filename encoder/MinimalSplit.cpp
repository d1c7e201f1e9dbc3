// SPDX-License-Identifier: MIT
// The minimal cut of automatic mode, and what a cut costs: the bits a stream needs,
// its segments, and the characters a segment holds after the ECI designator.
//
// The cut is a shortest path over the byte boundaries of the data with one state per
// mode: the cost of the cheapest stream up to the boundary whose last segment, still
// open, is of that mode. Costs are in sixths of a bit, so that every mode's data
// costs a whole number per character (numeric 10/3 bits a digit, alphanumeric 11/2,
// byte 8, kanji 13 per two bytes); a segment is closed by rounding up to a whole bit,
// which is exactly the standard's cost of its last group. The rounding only ever
// grows with the cost, so the cheapest state of each mode is the only one worth
// keeping. Each boundary keeps, for each mode, the mode of the state it came from;
// walking them back from the end gives the mode of every byte.
#include "Encoder.h"
#include "SegmentClasses.h"

namespace tessmaru {
namespace {

constexpr std::int32_t unreachable = 1 << 28;
constexpr std::int32_t startState = 4; // in cutfrom: the boundary before the first byte
constexpr std::int32_t sixths[4] = {20, 33, 48, 78};

constexpr std::int32_t wholeBits(std::int32_t sixthsOfBits) { return (sixthsOfBits + 5) / 6 * 6; }

// The cut, with every mode at hand (model 2) or only those with an opening cost:
// model 2's loop is then the one it always was, without the tests.
template <bool everyMode>
std::int32_t Cut(const std::uint8_t* p, std::int32_t n, const ClassTable& classes, const std::int32_t (&openingBits)[4],
                 std::uint8_t* cutmode, std::uint16_t* cutfrom)
{
    std::int32_t opening[4];
    bool has[4];
    for (std::int32_t m = 0; m < 4; ++m) {
        has[m] = everyMode || openingBits[m] >= 0;
        opening[m] = has[m] ? 6 * openingBits[m] : unreachable;
    }

    std::int32_t cost[4] = {unreachable, unreachable, unreachable, unreachable};
    std::int32_t best = 0, bestMode = startState;        // the cheapest closed stream at the boundary
    std::int32_t kanjiCost = unreachable, kanjiFrom = 0; // the kanji state of the next boundary
    cutfrom[0] = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t c = classes[p[i]];
        // Stay in the open segment of mode m, or close the cheapest and open one.
        auto step = [&](std::int32_t m, std::int32_t& came) {
            const std::int32_t stay = cost[m] + sixths[m];
            const std::int32_t open = best + opening[m] + sixths[m];
            came = stay <= open ? m : bestMode;
            return stay <= open ? stay : open;
        };
        std::int32_t next[4], came[4] = {0, 0, 0, kanjiFrom};
        next[modeNumeric] = c == modeNumeric && has[modeNumeric] ? step(modeNumeric, came[modeNumeric]) : unreachable;
        next[modeAlnum] = c <= modeAlnum && has[modeAlnum] ? step(modeAlnum, came[modeAlnum]) : unreachable;
        next[modeByte] = has[modeByte] ? step(modeByte, came[modeByte]) : unreachable;
        next[modeKanji] = kanjiCost; // a pair that started at the boundary before
        kanjiCost = unreachable;
        if (c == modeKanji && has[modeKanji] && i + 1 < n && IsKanjiPair(p[i], p[i + 1]))
            kanjiCost = step(modeKanji, kanjiFrom);
        const std::uint32_t from = static_cast<std::uint32_t>(came[0] | came[1] << 4 | came[2] << 8 | came[3] << 12);
        cutfrom[i + 1] = static_cast<std::uint16_t>(from);
        best = unreachable;
        for (std::int32_t m = 0; m < 4; ++m) {
            cost[m] = next[m];
            if (wholeBits(next[m]) < best) best = wholeBits(next[m]), bestMode = m;
        }
    }
    if (n == 0) return 0;
    if (!everyMode && best >= unreachable) return unreachable / 6; // a byte that none of the modes holds
    for (std::int32_t j = n, m = bestMode; j > 0;) {
        const std::int32_t length = m == modeKanji ? 2 : 1;
        const std::int32_t previous = cutfrom[j] >> (4 * m) & 15;
        for (std::int32_t k = 1; k <= length; ++k) cutmode[j - k] = static_cast<std::uint8_t>(m);
        j -= length;
        m = previous;
    }
    return best / 6;
}

} // namespace

std::int32_t MinimalCut(const std::uint8_t* p, std::int32_t n, const ClassTable& classes,
                        const std::int32_t (&openingBits)[4], std::uint8_t* cutmode, std::uint16_t* cutfrom)
{
    for (const std::int32_t bits : openingBits)
        if (bits < 0) return Cut<false>(p, n, classes, openingBits, cutmode, cutfrom);
    return Cut<true>(p, n, classes, openingBits, cutmode, cutfrom);
}

std::int32_t TQREncoder::PlanMinimal(const std::uint8_t* p, std::int32_t n)
{
    const auto& cilength = vertable[FVersion].cilength;
    std::int32_t opening[4];
    for (std::int32_t m = 0; m < 4; ++m) opening[m] = 4 + cilength[m];
    return Cut<true>(p, n, ClassesFor(FEci), opening, cutmode, cutfrom);
}

std::int32_t TQREncoder::HeaderBits() const
{
    std::int32_t bits = FMode == qrConnect ? 20 : 0;
    if (FEci != 0) bits += 4 + (FEci < 128 ? 8 : FEci < 16384 ? 16 : 24);
    return bits;
}

std::int32_t TQREncoder::StreamBits()
{
    const std::int32_t header = HeaderBits();
    if (FEmode >= 0) return ModeHolds(FEmode, source, srclen) ? header + SegmentBits(FEmode, srclen) : -1;
    if (FSplit == splitMinimal) return header + PlanMinimal(source, srclen);
    std::int32_t bits = header, mode = -1;
    for (std::int32_t at = 0, n = 0; at < srclen; at += n) {
        n = ScanSegment(source + at, srclen - at, mode);
        bits += SegmentBits(mode, n);
    }
    return bits;
}

std::int32_t TQREncoder::PlanSegments(TQRSegment* out, std::int32_t capacity)
{
    std::int32_t count = 0;
    auto add = [&](std::int32_t mode, std::int32_t length) {
        if (count < capacity) out[count] = {mode, length};
        ++count;
    };
    if (FEmode >= 0) {
        add(FEmode, srclen);
        return count;
    }
    if (FSplit == splitClassic) {
        std::int32_t mode = -1;
        for (std::int32_t at = 0, n = 0; at < srclen; at += n) {
            n = ScanSegment(source + at, srclen - at, mode);
            add(mode, n);
        }
        return count;
    }
    PlanMinimal(source, srclen);
    for (std::int32_t at = 0, end = 0; at < srclen; at = end) {
        for (end = at + 1; end < srclen && cutmode[end] == cutmode[at];) ++end;
        add(cutmode[at], end - at);
    }
    return count;
}

std::int32_t TQREncoder::SegmentCapacity(std::int32_t mode) const
{
    if (FEci == 0) return Level().capacity[mode];
    const auto& cilength = vertable[FVersion].cilength;
    const std::int32_t room = DataBits() - HeaderBits() + (FMode == qrConnect ? 20 : 0);
    const std::int32_t unit = mode == modeKanji ? 2 : 1; // bytes per character
    std::int32_t chars = Level().capacity[mode];
    while (chars > 0 && segmentBits(cilength, mode, unit * chars) > room) --chars;
    return chars;
}

} // namespace tessmaru
