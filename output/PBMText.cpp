// SPDX-License-Identifier: MIT
// The series as plain PBM text: a header, then one pixel block per symbol.
#include <cstring>
#include <string>

#include "QRCode.h"

namespace tessmaru {

// Builds the series as lines of text, afresh on each call, and returns a reference to the stored
// list, which the next call overwrites. Each symbol's share of the data goes into the shared
// source buffer, is encoded by MakeSymbol and is appended as rows of digits. A cut or symbol that
// fails ends the text early, keeping the lines so far.
const std::vector<std::string>& TQRCode::GetPBM()
{
    MakePBM();
    return FPBM;
}

void TQRCode::MakePBM()
{
    static constexpr const char* modeWord[] = {"Single", "Connect", "Plus"};
    FPBM.clear();
    FPBM.emplace_back("P1");
    FPBM.push_back(std::string(modeWord[FMode]) + " Mode (Count = " + std::to_string(FCount) + ")");
    const std::string side = std::to_string(GetSymbolWidth());
    FPBM.push_back(side + " " + side);
    for (std::int32_t k = 1; k <= FCount; ++k) {
        icount = k;
        srclen = offsets[k] - offsets[k - 1];
        // Count or the data written with painting off: the cut may not fit the data.
        if (srclen < 0 || srclen > MaxSource || offsets[k] > FLen) return;
        if (srclen > 0) std::memcpy(source, FMemory.data() + offsets[k - 1], static_cast<std::size_t>(srclen));
        if (MakeSymbol() == -1) return;
        FPBM.emplace_back();
        FPBM.emplace_back();
        AddPBMSymbol();
    }
    // Reached only when every symbol was made; an early return leaves icount at the one that
    // failed.
    icount = FCount + 1;
}

void TQRCode::AddPBMSymbol()
{
    const std::int32_t n = Modules();
    const std::int32_t p = FScale;
    const std::int32_t w = GetSymbolWidth(), quiet = GetQuietZone();
    std::string blank;
    blank.reserve(static_cast<std::size_t>(2 * w));
    for (std::int32_t i = 0; i < w; ++i) blank += " 0";

    for (std::int32_t i = 0; i < quiet; ++i) FPBM.push_back(blank);
    for (std::int32_t r = 0; r < n; ++r) {
        std::string line = blank;
        for (std::int32_t c = 0; c < n; ++c)
            if (IsDark(r, c))
                for (std::int32_t k = 0; k < p; ++k) line[static_cast<std::size_t>(2 * (quiet + c * p + k) + 1)] = '1';
        for (std::int32_t k = 0; k < p; ++k) FPBM.push_back(line);
    }
    for (std::int32_t i = 0; i < quiet; ++i) FPBM.push_back(blank);
}

} // namespace tessmaru
