// The one-symbol chain, in the order it runs. The matrix and mask steps run on bit
// planes, each beside the step function it stands for; the steps themselves stay
// as the plain form of each stage, and the tests hold the two to the same result.
#include "Encoder.h"

#include <cstdlib>
#include <cstring>

#include "WideForms.h"

namespace tessmaru {

TQRForm ChooseForm(TQRForm asked)
{
#ifdef TESSMARU_WIDE
    const char* portable = std::getenv("TESSMARU_PORTABLE");
    const bool forced = portable != nullptr && *portable != '\0' && std::strcmp(portable, "0") != 0;
    if (asked == TQRForm::wide && !forced && ProcessorRunsWide()) return TQRForm::wide;
#else
    (void)asked;
#endif
    return TQRForm::portable;
}

TQREncoder::TQREncoder(TQRForm asked) : form_(ChooseForm(asked)) { InitVersionTable(); }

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
