// SPDX-License-Identifier: MIT
// The encoder with its reference steps open, for the tests that hold MakeSymbol to
// them. Part of the test-only library tessmaru_encoder_reference, which defines the
// steps; neither is installed.
#pragma once

#include "Encoder.h"

namespace tessmaru {

struct TQRReferenceEncoder : TQREncoder {
    using TQREncoder::TQREncoder;
    using TQREncoder::MakeECWords;
    using TQREncoder::InterleaveCodewords;
    using TQREncoder::PlaceFunctionPatterns;
    using TQREncoder::InitCursor;
    using TQREncoder::NextModule;
    using TQREncoder::PlaceCodewords;
    using TQREncoder::SelectMask;
    using TQREncoder::ApplyMask;
    using TQREncoder::EvaluateMask;
    using TQREncoder::PlaceFormatInfo;
};

} // namespace tessmaru
