// SPDX-License-Identifier: MIT
// The bit stream of Micro QR and rMQR: the model 2 stream with each kind's
// indicators. Micro QR's mode indicator has version - 1 bits (none in M1) and its
// terminator 2 * version + 1; rMQR's mode indicator and terminator have 3 bits, and
// rMQR takes an ECI designator as model 2 does. The segments' fields are model 2's,
// written by fields/, and the automatic cut is the minimal one with the kind's
// indicator lengths.
#include <cstring>

#include "FamilyParts.h"
#include "FieldForms.h"
#include "SegmentClasses.h"

namespace tessmaru::family {
namespace {

constexpr std::int32_t tooLong = 1 << 25; // more bits than any size holds

struct Indicators {
    std::int32_t modeBits;
    std::uint32_t value[4]; // by mode
    std::int32_t terminator;
};

constexpr Indicators IndicatorsOf(TQRSymbology kind, std::int32_t version)
{
    if (kind == TQRSymbology::micro) return {version - 1, {0, 1, 2, 3}, 2 * version + 1};
    return {3, {1, 2, 3, 4}, 3};
}

std::int32_t FieldBits(std::int32_t mode, std::int32_t n)
{
    switch (mode) {
    case modeNumeric: return 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
    case modeAlnum: return 11 * (n / 2) + (n % 2 ? 6 : 0);
    case modeByte: return 8 * n;
    default: return 13 * (n / 2);
    }
}

std::int32_t HeaderBits(const StreamPlan& plan)
{
    if (plan.eci == 0) return 0;
    return 3 + (plan.eci < 128 ? 8 : plan.eci < 16384 ? 16 : 24);
}

bool Holds(std::int32_t mode, const std::uint8_t* p, std::int32_t n)
{
    switch (mode) {
    case modeNumeric: return fields::AllDigits(p, n);
    case modeAlnum:
        for (std::int32_t i = 0; i < n; ++i)
            if (fields::alnumtable.v[p[i]] == 0xFF) return false;
        return true;
    case modeKanji: {
        if (n % 2) return false;
        std::uint32_t other = 0;
        for (std::int32_t i = 0; i < n; i += 2) fields::kanjiField(p[i], p[i + 1], other);
        return other == 0;
    }
    default: return true;
    }
}

// modeNumeric when the n bytes from p (n >= 1) are all digits, modeByte when none
// is a digit, an alphanumeric character or a kanji lead byte, else -1.
std::int32_t UniformMode(const std::uint8_t* p, std::int32_t n, const ClassTable& classes)
{
    if (n == 0) return -1;
    if (fields::AllDigits(p, n)) return modeNumeric;
    for (std::int32_t i = 0; i < n; ++i)
        if (classes[p[i]] != modeByte) return -1;
    return modeByte;
}

// Characters of a segment of n bytes in mode.
constexpr std::int32_t Count(std::int32_t mode, std::int32_t n) { return mode == modeKanji ? n / 2 : n; }

// Calls segment(mode, at, n) for every segment of the cut in e.cutmode.
template <typename F>
void ForEachSegment(const TQREncoder& e, F segment)
{
    for (std::int32_t at = 0, end = 0; at < e.srclen; at = end) {
        for (end = at + 1; end < e.srclen && e.cutmode[end] == e.cutmode[at];) ++end;
        segment(static_cast<std::int32_t>(e.cutmode[at]), at, end - at);
    }
}

} // namespace

std::int32_t StreamBits(TQREncoder& e, const StreamPlan& plan)
{
    const SizeInfo& size = SizeOf(plan.kind, plan.version);
    const Indicators ind = IndicatorsOf(plan.kind, plan.version);
    const std::int32_t header = HeaderBits(plan);
    auto fits = [&](std::int32_t mode, std::int32_t n) { return Count(mode, n) < (1 << size.cilength[mode]); };
    if (plan.mode >= 0) {
        if (size.cilength[plan.mode] == 0) return noSuchMode;
        if (!Holds(plan.mode, e.source, e.srclen)) return modeCannotHold;
        if (!fits(plan.mode, e.srclen)) return tooLong;
        return header + ind.modeBits + size.cilength[plan.mode] + FieldBits(plan.mode, e.srclen);
    }
    std::int32_t opening[4];
    for (std::int32_t m = 0; m < 4; ++m) opening[m] = size.cilength[m] ? ind.modeBits + size.cilength[m] : -1;
    // Data of one class only, digits or plain bytes, is one segment of that mode in
    // the cut of fewest bits: no other mode writes those characters in fewer bits.
    if (const std::int32_t one = UniformMode(e.source, e.srclen, ClassesFor(plan.eci)); one >= 0 && opening[one] >= 0) {
        std::memset(e.cutmode, one, static_cast<std::size_t>(e.srclen));
        return fits(one, e.srclen) ? header + opening[one] + FieldBits(one, e.srclen) : tooLong;
    }
    const std::int32_t bits = MinimalCut(e.source, e.srclen, ClassesFor(plan.eci), opening, e.cutmode, e.cutfrom);
    if (bits >= tooLong) return noSuchMode;
    bool counted = true;
    ForEachSegment(e, [&](std::int32_t mode, std::int32_t, std::int32_t n) { counted = counted && fits(mode, n); });
    return counted ? header + bits : tooLong;
}

std::int32_t WriteStream(TQREncoder& e, const StreamPlan& plan, std::int32_t capacity)
{
    const SizeInfo& size = SizeOf(plan.kind, plan.version);
    const Indicators ind = IndicatorsOf(plan.kind, plan.version);
    const bool wide = e.Form() == TQRForm::wide;
    e.dwpos = 0;
    e.dwbit = 7;
    if (plan.eci != 0) {
        e.PutBits(3, 7);
        const auto eci = static_cast<std::uint32_t>(plan.eci);
        if (eci < 128) e.PutBits(8, eci);
        else if (eci < 16384) e.PutBits(16, 0x8000u | eci);
        else e.PutBits(24, 0xC00000u | eci);
    }
    std::int32_t last = -1;
    auto segment = [&](std::int32_t mode, std::int32_t at, std::int32_t n) {
        e.PutBits(ind.modeBits, ind.value[mode]);
        e.PutBits(size.cilength[mode], static_cast<std::uint32_t>(Count(mode, n)));
        const std::uint8_t* p = e.source + at;
        fields::FieldWriter w(e.dataword, e.dwpos, e.dwbit);
        if (mode == modeNumeric) fields::NumericFields(w, p, n, wide, false);
        else if (mode == modeAlnum) fields::AlnumFields(w, p, n, wide);
        else if (mode == modeKanji) fields::KanjiFields(w, p, n, wide);
        else
            for (std::int32_t i = 0; i < n; ++i) { // seven bytes and the pending bits fill the register
                w.put(8, p[i]);
                if (i % 7 == 6) w.flush();
            }
        w.finish(e.dataword, e.dwpos, e.dwbit);
        last = mode;
    };
    if (plan.mode >= 0) segment(plan.mode, 0, e.srclen);
    else ForEachSegment(e, segment);

    // The terminator as far as there is room, zeros to a codeword's end, then the
    // pad codewords; a last codeword of 4 bits (M1, M3) stays 0000.
    const std::int32_t used = 8 * e.dwpos + 7 - e.dwbit;
    const std::int32_t terminated = used + ind.terminator < capacity ? used + ind.terminator : capacity;
    for (std::int32_t at = (terminated + 7) / 8, k = 0; at < capacity / 8; ++at, ++k) e.dataword[at] = k % 2 ? 0x11 : 0xEC;
    return last;
}

} // namespace tessmaru::family
