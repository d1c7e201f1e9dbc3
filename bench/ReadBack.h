// SPDX-License-Identifier: MIT
// Every symbol is read back by zxing-cpp once before it is timed, so that every
// figure is for a readable symbol of the payload at its version and level.
#pragma once

#include <string>

#include "Encoder.h"
#include "GrayImage.h"
#include "Payloads.h"
#include "Peers.h"

namespace tessmaru::bench {

// Empty when zxing-cpp reads exactly the payload's bytes, at its level and version,
// from the picture of one upright symbol and its quiet zone; otherwise what went
// wrong.
std::string ReadBackProblem(const oracle::GrayImage& picture, const Payload& payload);

// The picture turned back by angle degrees (a quarter turn counter-clockwise for
// 90), so that a turned symbol stands upright again.
oracle::GrayImage TurnedBack(const oracle::GrayImage& picture, int angle);

// The finished matrix of the symbol the encoder made last.
Matrix MatrixOf(const TQREncoder& encoder);

// The same for a module matrix, drawn with its quiet zone.
std::string ReadBackProblem(const Matrix& matrix, const Payload& payload);

} // namespace tessmaru::bench
