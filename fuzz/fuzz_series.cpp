// SPDX-License-Identifier: MIT
// libFuzzer's entry into the series harness (Harnesses.h).
#include "Harnesses.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tessmaru::fuzz::InitSeries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return tessmaru::fuzz::Series(data, size);
}
