// SPDX-License-Identifier: MIT
// The encoder's wide forms: some steps of MakeSymbol have a second form for x86-64
// processors with 512-bit registers, their popcount (AVX-512 VPOPCNTDQ, BW, VL),
// bit shuffles (BITALG), byte permutes (VBMI), the Galois-field affine maps (GFNI)
// and the bit deposit and extract instructions (BMI2), which every such processor
// runs at full speed.
// Functions of that form carry TESSMARU_WIDE, which is defined only where the
// compiler can make them. They run only in an encoder whose Form() is
// TQRForm::wide: ChooseForm (Encoder.cpp) decides that once, when the encoder is
// made, from ProcessorFeatures().wide. Both forms give the same results.
#pragma once

#include <cstdint>

#include "ProcessorFeatures.h"

#ifdef TESSMARU_X86_64
#define TESSMARU_WIDE                                                                                                       \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vpopcntdq,avx512bitalg,gfni,bmi,bmi2,popcnt")))
#include <immintrin.h>

namespace tessmaru {

// Eight 64-bit words; the operators work lane by lane.
using Lanes = std::uint64_t __attribute__((vector_size(64)));

} // namespace tessmaru
#endif
