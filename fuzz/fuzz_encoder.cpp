// SPDX-License-Identifier: MIT
// libFuzzer's entry into the encoder harness (Harnesses.h).
#include "Harnesses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return tessmaru::fuzz::Encoder(data, size);
}
