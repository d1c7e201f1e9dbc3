// SPDX-License-Identifier: MIT
// The harnesses, apart from libFuzzer's entry points (fuzz_*.cpp), so that the
// tests replay the inputs of earlier findings through the very same checks. Each
// takes any bytes, returns 0, and aborts the process naming the property that
// failed (FuzzCheck.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessmaru::fuzz {

// Code's escape syntax: the parse against a decoder of the rules, the composed
// text back to its bytes.
int Code(const std::uint8_t* data, std::size_t size);
// The encoder against zxing-cpp and qrcodegen.
int Encoder(const std::uint8_t* data, std::size_t size);
// The component under a random program of writes, events and clipboard traffic.
// InitSeries installs the exception report it checks, once per process.
void InitSeries();
int Series(const std::uint8_t* data, std::size_t size);
// The PBM text against its layout and a separate encoder.
int Pbm(const std::uint8_t* data, std::size_t size);
// The tool: an argument vector and input bytes through the parser and the run.
int Tool(const std::uint8_t* data, std::size_t size);

} // namespace tessmaru::fuzz
