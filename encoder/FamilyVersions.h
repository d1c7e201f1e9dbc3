// SPDX-License-Identifier: MIT
// The names of the versions of Micro QR and rMQR, for TQRRequest::version: "M1" to
// "M4" (versions 1..4), and "R7x43" to "R17x139" (versions 1..32, by height, then
// by width, as below).
//
//   R7x43  R7x59  R7x77  R7x99  R7x139                   1..5
//   R9x43  R9x59  R9x77  R9x99  R9x139                   6..10
//   R11x27 R11x43 R11x59 R11x77 R11x99 R11x139           11..16
//   R13x27 R13x43 R13x59 R13x77 R13x99 R13x139           17..22
//   R15x43 R15x59 R15x77 R15x99 R15x139                  23..27
//   R17x43 R17x59 R17x77 R17x99 R17x139                  28..32
#pragma once

#include <cstdint>
#include <string_view>

#include "Encoder.h"

namespace tessmaru {

// The version that name gives in kind (micro or rmqr; the letters M, R and x in
// either case), or 0 when it names none.
std::int32_t FamilyVersionOf(TQRSymbology kind, std::string_view name);

// The name of the version of kind ("M3", "R13x43"), or "" when there is none
// (also for qr, whose versions are plain numbers).
const char* FamilyVersionName(TQRSymbology kind, std::int32_t version);

// Width and height in modules of the version of kind (qr: 1..40); false when there
// is no such version.
bool FamilyVersionSize(TQRSymbology kind, std::int32_t version, std::int32_t& width, std::int32_t& height);

} // namespace tessmaru
