// SPDX-License-Identifier: MIT
// The one place where the program asks what the processor runs beyond the x86-64
// baseline, and where TESSMARU_PORTABLE withdraws the 512-bit forms. Every form
// chosen at run time (the encoder's wide forms, the portable mask score built for
// newer processors, the painters' string moves) is chosen from here, at its first
// use: nothing runs before main for it (no ifunc resolvers, no initialisers), so
// that a sanitizer's runtime is up before any of it, and a program that never
// encodes never asks.
#pragma once

#include <cstdint>

// Compile-time forms need no choice: SSE2 is part of the x86-64 baseline, so code
// under TESSMARU_X86_64 may use it unconditionally.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSMARU_X86_64 1
#endif

namespace tessmaru {

// What this processor (and its operating system, for the registers' state) runs.
struct TProcessorFeatures {
    bool popcount = false;        // POPCNT
    bool v3 = false;              // the x86-64-v3 level: AVX2, BMI1/2, LZCNT, MOVBE, FMA, F16C
    bool wide = false;            // every instruction of the encoder's wide forms (WideForms.h)
    bool fastStringMoves = false; // ERMS: rep movsb at the speed of the widest stores
};

// Asked of the processor once, at the first call (thread-safe); the same answer
// for the life of the process, whatever the environment says.
const TProcessorFeatures& ProcessorFeatures();

// True when TESSMARU_PORTABLE is set to anything but "" and "0": the 512-bit forms
// are not taken, for machines that lack them and for measuring the portable forms.
// Read at each call, so that a process may set it before it makes an encoder.
bool PortableForced();

} // namespace tessmaru
