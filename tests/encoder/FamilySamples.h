// SPDX-License-Identifier: MIT
// Texts of one mode for Micro QR and rMQR tests, and the requests that make every
// version and level of either kind with such a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Encoder.h"
#include "FamilyVersions.h"
#include "SampleData.h"

namespace tessmaru::sample {

// n characters of mode, cycling through a set of that mode only (no digits among
// the alphanumerics, nothing alphanumeric among the bytes), so that every cut is
// one segment. Kanji are JIS level 1 characters (lead bytes 0x89..0x97), two bytes
// each.
inline std::vector<std::uint8_t> OneModeText(std::int32_t mode, std::int32_t n)
{
    static const char* sets[] = {"0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:", "abcdefghijklmnopqrstuvwxyz!#&()"};
    std::vector<std::uint8_t> out;
    for (std::int32_t i = 0; i < n; ++i) {
        if (mode == modeKanji) {
            const std::int32_t k = 7 * i % (15 * 188);
            const std::int32_t second = k % 188;
            out.push_back(static_cast<std::uint8_t>(0x89 + k / 188));
            out.push_back(static_cast<std::uint8_t>(second < 63 ? 0x40 + second : 0x80 + (second - 63)));
            continue;
        }
        const std::string set = sets[mode];
        out.push_back(static_cast<std::uint8_t>(set[static_cast<std::size_t>(7 * i + i / set.size()) % set.size()]));
    }
    return out;
}

// The levels of a version of kind.
inline std::vector<std::int32_t> LevelsOf(TQRSymbology kind, std::int32_t version)
{
    if (kind == TQRSymbology::rmqr) return {1, 3};
    switch (version) {
    case 1: return {0};
    case 4: return {0, 1, 2};
    default: return {0, 1};
    }
}

// The modes of a version of kind.
inline std::vector<std::int32_t> ModesOf(TQRSymbology kind, std::int32_t version)
{
    if (kind == TQRSymbology::micro && version == 1) return {modeNumeric};
    if (kind == TQRSymbology::micro && version == 2) return {modeNumeric, modeAlnum};
    return {modeNumeric, modeAlnum, modeByte, modeKanji};
}

// The typed entry's request for a symbol of kind; data must outlive it.
inline TQRRequest FamilyRequest(TQRSymbology kind, const std::vector<std::uint8_t>& data, std::int32_t version,
                                std::int32_t level, std::int32_t mode = -1, std::int32_t mask = -1)
{
    TQRRequest q = requestOf(data, version, level, mode, mask);
    q.symbology = kind;
    return q;
}

// The most characters of mode that version and level hold (by the encoder).
inline std::int32_t MostChars(TQREncoder& e, TQRSymbology kind, std::int32_t version, std::int32_t level, std::int32_t mode)
{
    std::int32_t n = 0;
    for (;; ++n) {
        const std::vector<std::uint8_t> text = OneModeText(mode, n + 1);
        if (!e.Encode(FamilyRequest(kind, text, version, level)).ok) return n;
    }
}

} // namespace tessmaru::sample
