// SPDX-License-Identifier: MIT
// The one-symbol chain, in the order it runs, the choice of its form, and the
// typed entry. After the bit stream the chain runs on bit planes; each step is
// named beside the reference step (reference/) whose result it gives.
#include "Encoder.h"

#include <cstring>

#include "ProcessorFeatures.h"
#include "WideForms.h"

namespace tessmaru {

TQRForm ChooseForm(TQRForm asked)
{
#ifdef TESSMARU_WIDE
    if (asked == TQRForm::wide && !PortableForced() && ProcessorFeatures().wide) return TQRForm::wide;
#else
    (void)asked;
#endif
    return TQRForm::portable;
}

TQREncoder::TQREncoder(TQRForm asked) : form(ChooseForm(asked)) { InitVersionTable(); }

bool TQREncoder::IsReserved(std::int32_t row, std::int32_t column) const
{
    // The cursor's last step may leave the symbol; outside counts as not reserved.
    if (row < 0 || column < 0 || row >= MatrixSide || column >= MatrixSide) return false;
    return at(row, column) & flagReserved;
}

void TQREncoder::NoteExtent()
{
    if (symbolExtent < Modules()) symbolExtent = Modules();
    familyPlan.writtenRows = familyPlan.writtenColumns = 0; // a step writes into `symbol` beside the family's symbol
}

std::int32_t TQREncoder::MakeSymbol()
{
    if (EncodeData() == -1) return -1;
    MakeFromDataWords();
    return 0;
}

void TQREncoder::MakeFromDataWords()
{
    CorrectAndInterleave(); // MakeECWords, InterleaveCodewords
    PlaceFunctionPlanes();  // PlaceFunctionPatterns
    PlaceCodewordPlanes();  // PlaceCodewords
    SelectMaskOnPlanes();   // SelectMask
    WriteModulesFromPlanes();
    PlaceInfoByOffsets(); // PlaceFormatInfo
}

std::int32_t TQREncoder::SmallestVersion()
{
    // The stream's length depends on the version only through the count indicators,
    // which grow at versions 10 and 27: one measure for each class of versions, then
    // the first version of the class with room for it.
    constexpr std::int32_t classes[][2] = {{1, 9}, {10, 26}, {27, 40}};
    for (const auto& c : classes) {
        FVersion = c[0];
        const std::int32_t bits = StreamBits();
        if (bits == -1) return 0; // a fixed mode that cannot hold the data
        for (std::int32_t v = c[0]; v <= c[1]; ++v) {
            if (bits > vertable[v].levels[FEclevel].dwcount * 8) continue;
            FVersion = v;
            if (EncodeData() == 0) return v;
        }
    }
    return 0;
}

TQRResult TQREncoder::Encode(const TQRRequest& q)
{
    if (q.symbology == TQRSymbology::micro || q.symbology == TQRSymbology::rmqr) return EncodeFamily(q);
    TQRResult r;
    r.version = q.version;
    r.level = q.level;
    r.mode = q.mode;
    r.mask = q.mask;
    auto refuse = [&r](TQRRefusal code, const char* reason) {
        r.code = code;
        r.reason = reason;
        return r;
    };
    if (q.symbology != TQRSymbology::qr) return refuse(TQRRefusal::symbology, "symbology out of range (qr, micro or rmqr)");
    if (q.size < 0 || q.size > MaxSource) return refuse(TQRRefusal::size, "size out of range (0..7089 bytes)");
    if (q.data == nullptr && q.size > 0) return refuse(TQRRefusal::noData, "no data for a size above 0");
    if (q.version < 0 || q.version > 40)
        return refuse(TQRRefusal::version, "version out of range (1..40, or 0 for the smallest)");
    if (q.level < 0 || q.level > 3) return refuse(TQRRefusal::level, "level out of range (0..3)");
    if (q.mode < -1 || q.mode > modeKanji) return refuse(TQRRefusal::mode, "mode out of range (-1..3)");
    if (q.mask < -1 || q.mask > 7) return refuse(TQRRefusal::mask, "mask out of range (-1..7)");
    if (q.split != splitClassic && q.split != splitMinimal)
        return refuse(TQRRefusal::split, "split out of range (classic or minimal)");
    if (q.eci < 0 || q.eci > MaxEci) return refuse(TQRRefusal::eci, "ECI designator out of range (0..999999)");

    if (q.size > 0) std::memcpy(source, q.data, static_cast<std::size_t>(q.size));
    srclen = q.size;
    FEclevel = q.level;
    FEmode = FEmodeR = q.mode;
    FMasktype = FMasktypeR = q.mask;
    FMode = qrSingle;
    FCount = 1;
    icount = 1;
    FParity = 0;
    FSplit = q.split;
    FEci = q.eci;

    std::int32_t version = q.version;
    if (version == 0) {
        version = SmallestVersion();
    } else {
        FVersion = version;
        if (EncodeData() == -1) version = 0;
    }
    if (version == 0) {
        if (q.version != 0) FVersion = q.version;
        if (StreamBits() == -1) return refuse(TQRRefusal::characters, "data that the mode cannot encode");
        return refuse(TQRRefusal::tooLong, "the data does not fit at this level");
    }
    MakeFromDataWords();
    r.ok = true;
    r.version = FVersion;
    r.mode = FEmodeR;
    r.mask = FMasktypeR;
    r.width = r.height = Modules();
    return r;
}

} // namespace tessmaru
