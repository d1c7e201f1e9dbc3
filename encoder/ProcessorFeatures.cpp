// SPDX-License-Identifier: MIT
// The processor's features from CPUID and XGETBV, asked directly rather than
// through __builtin_cpu_supports, whose model the compiler's runtime fills in a
// constructor before main.
#include "ProcessorFeatures.h"

#include <cstdlib>
#include <cstring>

#ifdef TESSMARU_X86_64
#include <cpuid.h>
#endif

namespace tessmaru {
namespace {

#ifdef TESSMARU_X86_64
struct Leaf {
    unsigned a = 0, b = 0, c = 0, d = 0;
    bool present = false;
};

Leaf leaf(unsigned number, unsigned sub = 0)
{
    Leaf l;
    l.present = __get_cpuid_count(number, sub, &l.a, &l.b, &l.c, &l.d) != 0;
    return l;
}

constexpr bool has(unsigned reg, unsigned bit) { return (reg >> bit & 1u) != 0; }

// The register state the operating system saves (XCR0); 0 where it enables none.
std::uint64_t savedState(const Leaf& one)
{
    if (!has(one.c, 27)) return 0; // OSXSAVE: XGETBV is usable
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return std::uint64_t{high} << 32 | low;
}

TProcessorFeatures ask()
{
    TProcessorFeatures f;
    const Leaf one = leaf(1), seven = leaf(7), extended = leaf(0x80000001u);
    if (!one.present) return f;
    const std::uint64_t xcr0 = savedState(one);
    const bool ymmSaved = (xcr0 & 0x6) == 0x6;   // SSE and AVX state
    const bool zmmSaved = (xcr0 & 0xE6) == 0xE6; // and the opmask and 512-bit state
    f.popcount = has(one.c, 23);
    const bool v2 = f.popcount && has(one.c, 0) && has(one.c, 9) && has(one.c, 13) && has(one.c, 19) && has(one.c, 20) &&
                    extended.present && has(extended.c, 0);
    if (!seven.present) return f;
    f.fastStringMoves = has(seven.b, 9);
    const bool bmi = has(seven.b, 3) && has(seven.b, 8);
    f.v3 = v2 && ymmSaved && has(one.c, 28) && has(one.c, 12) && has(one.c, 22) && has(one.c, 29) && has(seven.b, 5) &&
           bmi && has(extended.c, 5);
    // AVX-512 F, BW, VL; VBMI, GFNI, BITALG, VPOPCNTDQ.
    f.wide = f.v3 && zmmSaved && has(seven.b, 16) && has(seven.b, 30) && has(seven.b, 31) && has(seven.c, 1) &&
             has(seven.c, 8) && has(seven.c, 12) && has(seven.c, 14);
    return f;
}
#else
TProcessorFeatures ask() { return {}; }
#endif

} // namespace

const TProcessorFeatures& ProcessorFeatures()
{
    static const TProcessorFeatures features = ask();
    return features;
}

bool PortableForced()
{
    const char* portable = std::getenv("TESSMARU_PORTABLE");
    return portable != nullptr && *portable != '\0' && std::strcmp(portable, "0") != 0;
}

} // namespace tessmaru
