// The one-symbol chain, in the order it runs.
#include "Encoder.h"

namespace tessmaru {

TQREncoder::TQREncoder() { InitVersionTable(); }

std::int32_t TQREncoder::MakeSymbol()
{
    if ((FEmode == -1 ? EncodeAuto() : EncodeFixed()) == -1) return -1;
    MakeECWords();
    InterleaveCodewords();
    PlaceFunctionPatterns();
    PlaceCodewords();
    SelectMask();
    PlaceFormatInfo();
    return 0;
}

} // namespace tessmaru
