// The one-symbol chain, in the order it runs. The matrix and mask steps run on bit
// planes, each beside the step function it stands for; the steps themselves stay
// as the plain form of each stage, and the tests hold the two to the same result.
#include "Encoder.h"

namespace tessmaru {

TQREncoder::TQREncoder() { InitVersionTable(); }

std::int32_t TQREncoder::MakeSymbol()
{
    if ((FEmode == -1 ? EncodeAuto() : EncodeFixed()) == -1) return -1;
    CorrectAndInterleave();  // MakeECWords, InterleaveCodewords
    PlaceFunctionPlanes();   // PlaceFunctionPatterns
    PlaceCodewordPlanes();   // PlaceCodewords
    SelectMaskOnPlanes();    // SelectMask
    WriteModulesFromPlanes();
    PlaceInfoByOffsets();    // PlaceFormatInfo
    return 0;
}

} // namespace tessmaru
