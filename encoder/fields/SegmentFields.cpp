// SPDX-License-Identifier: MIT
// The fields of the numeric, alphanumeric and kanji segments: the portable loops,
// and the wide blocks where the form has them.
#include "FieldForms.h"

namespace tessmaru::fields {

// The numeric fields of the n digits from p: twelve digits make five whole bytes.
// The automatic cuts hand over runs of digits, which need no check (it would cost
// a fifth of the portable form's time); the wide form checks as it goes.
bool NumericFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, [[maybe_unused]] bool wide, bool check)
{
    auto group = [p](std::int32_t at) -> std::uint64_t { return p[at] * 100u + p[at + 1] * 10u + p[at + 2] - 0x30u * 111u; };
    bool holds = true;
    std::int32_t i = 0;
#ifdef TESSMARU_WIDE
    if (wide && n >= 48) {
        holds = NumericBlocks(p, n / 48, w);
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
bool AlnumFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, [[maybe_unused]] bool wide)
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
        if (!AlnumBlocks(p, n / 64, w)) other = 0x80;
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
bool KanjiFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, [[maybe_unused]] bool wide)
{
    if (n % 2) return false;
    std::uint32_t other = 0;
    std::int32_t i = 0;
#ifdef TESSMARU_WIDE
    if (wide) {
        if (n >= 64) other = !KanjiBlocks(p, n / 64, w);
        if (const std::int32_t chars = n % 64 / 2) {
            std::uint64_t q[8];
            other |= !KanjiLanes(p + n / 64 * 64, chars, q);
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

} // namespace tessmaru::fields
