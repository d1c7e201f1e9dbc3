// SPDX-License-Identifier: MIT
// The fields of the numeric, alphanumeric and kanji segments, in both forms, and
// the wide writers of their whole blocks (WideBlocks.cpp), for the bit stream.
#pragma once

#include "FieldWriter.h"
#include "WideForms.h"

namespace tessmaru::fields {

// The fields of the n characters from p through w; true when all of them hold in
// the mode (numeric checks only when asked: the automatic cuts hand over runs of
// digits). wide: the encoder's form is the wide one.
bool NumericFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, bool wide, bool check);
bool AlnumFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, bool wide);
bool KanjiFields(FieldWriter& w, const std::uint8_t* p, std::int32_t n, bool wide);

#ifdef TESSMARU_WIDE
// Whole blocks of 48 digits, 64 alphanumeric or 32 kanji characters from p.
TESSMARU_WIDE bool NumericBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w);
TESSMARU_WIDE bool AlnumBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w);
TESSMARU_WIDE bool KanjiBlocks(const std::uint8_t* p, std::int32_t blocks, FieldWriter& w);
// The kanji fields of 1..31 characters from p, four to a 64-bit lane of q.
TESSMARU_WIDE bool KanjiLanes(const std::uint8_t* p, std::int32_t chars, std::uint64_t (&q)[8]);
// The byte segment's bytes 1..n - 1 at out, at a bit offset of used (1..7).
TESSMARU_WIDE void ShiftedBytes(const std::uint8_t* p, std::int32_t n, std::uint8_t* out, std::int32_t used);
#endif

} // namespace tessmaru::fields
