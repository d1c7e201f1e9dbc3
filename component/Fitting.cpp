// SPDX-License-Identifier: MIT
// Whether the series fits: the smallest version and count found from the encoder's
// length measures (no symbol made, no paint), and why a series does not fit.
#include <algorithm>
#include <cstring>
#include <string>

#include "QRCode.h"

namespace tessmaru {
namespace {

// The versions whose count indicators have one length: a piece's stream has the same
// bits at every version of a class, so one measure a class serves all its versions.
constexpr std::int32_t versionClasses[][2] = {{1, 9}, {10, 26}, {27, 40}};

const char* const modeNames[] = {"numeric", "alnum", "byte", "kanji"};

std::string levelName(std::int32_t level) { return std::string(1, "LMQH"[level & 3]); }

} // namespace

std::int32_t TQRCode::PieceBits(std::int32_t k)
{
    srclen = offsets[k] - offsets[k - 1];
    if (srclen < 0 || srclen > MaxSource || offsets[k] > FLen) return -2;
    if (srclen > 0) std::memcpy(source, FMemory.data() + offsets[k - 1], static_cast<std::size_t>(srclen));
    icount = k;
    return StreamBits();
}

bool TQRCode::PiecesCanFit(std::int32_t version) const
{
    // No character takes fewer bits than a digit, so a piece longer than the digits
    // the version holds cannot fit there in any mode.
    const std::int32_t digits = vertable[version].levels[FEclevel].capacity[modeNumeric];
    for (std::int32_t k = 1; k <= FCount; ++k)
        if (offsets[k] - offsets[k - 1] > digits) return false;
    return true;
}

std::int32_t TQRCode::SeriesBits(std::int32_t& worst)
{
    std::int32_t most = 0;
    worst = 1;
    for (std::int32_t k = 1; k <= FCount; ++k) {
        const std::int32_t bits = PieceBits(k);
        if (bits < 0) {
            worst = k;
            return bits;
        }
        if (bits > most) most = bits, worst = k;
    }
    return most;
}

std::int32_t TQRCode::FindSmallestVersion()
{
    SplitCode();
    CheckParameters();
    FFailReason = {};
    const std::int32_t asked = FVersion, made = icount;
    std::int32_t found = 0, worst = 1, bits = 0;
    for (const auto& c : versionClasses) {
        if (c[1] < 40 && !PiecesCanFit(c[1])) continue;
        FVersion = c[0];
        bits = SeriesBits(worst);
        if (bits < 0) break; // too long for any symbol, or characters the mode cannot take
        for (std::int32_t v = c[0]; v <= c[1] && found == 0; ++v)
            if (bits <= vertable[v].levels[FEclevel].dwcount * 8) found = v;
        if (found != 0) break;
    }
    if (found == 0) {
        FVersion = 40;
        NoteShortfall(worst, bits);
    }
    FVersion = asked;
    icount = made;
    return found;
}

std::int32_t TQRCode::FindSmallestCount(std::int32_t version)
{
    if (version < 1 || version > 40) return 0;
    const TQRMode mode = FMode;
    const std::int32_t count = FCount, parity = FParity, asked = FVersion, made = icount;
    std::int32_t saved[1025];
    std::memcpy(saved, offsets, sizeof saved);
    const std::int32_t most = FMode == qrSingle ? 1 : FMode == qrConnect ? 16 : 1024;
    const std::int32_t least = FMode == qrSingle ? 1 : 2;
    // Every piece within the digits one symbol holds needs at least this many.
    const std::int64_t digits = vertable[version].levels[FEclevel].capacity[modeNumeric];
    const std::int64_t first = std::max<std::int64_t>(least, digits > 0 ? (FLen + digits - 1) / digits : least);
    FVersion = version;
    const std::int32_t held = DataBits();
    std::int32_t found = 0;
    for (std::int64_t c = first; c <= most && found == 0; ++c) {
        FMode = mode;
        FCount = static_cast<std::int32_t>(c);
        SplitCode();
        if (!PiecesCanFit(version)) continue;
        // The first piece that does not fit ends the trial: counts too small fail at
        // once, so the search costs about one measure of the data, not one a count.
        std::int32_t k = 1;
        for (; k <= FCount; ++k) {
            const std::int32_t bits = PieceBits(k);
            if (bits < 0 || bits > held) break;
        }
        if (k > FCount) found = static_cast<std::int32_t>(c);
        if (FLen < c) break; // fewer bytes than symbols: every larger count cuts as this one did
    }
    FMode = mode;
    FCount = count;
    FParity = parity;
    FVersion = asked;
    icount = made;
    std::memcpy(offsets, saved, sizeof saved);
    return found;
}

void TQRCode::NoteShortfall(std::int32_t k, std::int32_t bits)
{
    TQRFailReason& r = FFailReason;
    r = {};
    r.symbol = k;
    r.count = FCount;
    r.version = FVersion;
    r.level = FEclevel;
    const std::string which = FCount > 1 ? "symbol " + std::to_string(k) + " of " + std::to_string(FCount)
                                         : std::string("the symbol");
    const std::int32_t length = offsets[k] - offsets[k - 1];
    if (bits == -2 || length > MaxSource) {
        r.code = faultLength;
        r.needed = length;
        r.held = MaxSource;
        r.message = which + " would hold " + std::to_string(length) + " bytes, where no symbol holds more than " +
                    std::to_string(MaxSource);
        return;
    }
    if (bits == -1) {
        r.code = faultCharacters;
        r.at = offsets[k - 1] + FirstRefused(FMemory.data() + offsets[k - 1], length);
        r.message = std::string("the data holds characters that mode ") + modeNames[FEmode] +
                    " cannot take, the first at byte " + std::to_string(r.at) +
                    (FCount > 1 ? " (symbol " + std::to_string(k) + " of " + std::to_string(FCount) + ")" : "");
        return;
    }
    r.code = faultBits;
    r.needed = bits;
    r.held = DataBits();
    const std::string size = std::to_string(FVersion) + "-" + levelName(FEclevel);
    r.message = which + " needs " + std::to_string(bits) + " bits, " + size + " holds " + std::to_string(r.held);
}

std::int32_t TQRCode::FirstRefused(const std::uint8_t* p, std::int32_t n) const
{
    std::int32_t i = 0;
    switch (FEmode) {
    case modeNumeric:
        while (i < n && p[i] >= '0' && p[i] <= '9') ++i;
        return i;
    case modeAlnum:
        while (i < n && ClassifyChar(p + i, n - i) <= modeAlnum) ++i;
        return i;
    case modeKanji:
        while (i + 1 < n && IsKanjiPair(p[i], p[i + 1])) i += 2;
        return i;
    default: return n;
    }
}

void TQRCode::NoteFailedPiece(std::int32_t k)
{
    // The piece is in source still: its measure says which of the three it is.
    const std::int32_t length = offsets[k] - offsets[k - 1];
    NoteShortfall(k, length < 0 || length > MaxSource ? -2 : StreamBits());
}

} // namespace tessmaru
