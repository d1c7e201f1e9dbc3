// SPDX-License-Identifier: MIT
// libFuzzer's entry into the tool harness (Harnesses.h).
#include "Harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return tessmaru::fuzz::Tool(data, size);
}
