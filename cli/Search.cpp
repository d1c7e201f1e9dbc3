// SPDX-License-Identifier: MIT
// The smallest count and version of a series, by dry runs of the component, and why data does
// not fit.
#include "RunSteps.h"

#include <algorithm>

namespace tessmaru::cli {
namespace {

// The longest piece when the component cuts len bytes into count pieces: count - 1
// pieces of one length and the rest in the last, each cut moved by one byte at most
// to keep a double-byte character whole.
std::uint64_t longestPiece(std::uint64_t len, std::uint64_t count)
{
    count = std::min(count, len);
    if (count <= 1) return len;
    std::uint64_t n = len / count;
    if (len > n * count && len > (n + 1) * (count - 1)) ++n;
    const std::uint64_t last = len > n * (count - 1) ? len - n * (count - 1) : 0;
    return std::max(n, last) + 1;
}

// The smallest count of the series whose pieces all fit the version (40 when the
// version is automatic), before the version search finds the version for it. The
// last piece takes the rest of the cut, so fitting does not grow steadily with the
// count: every count is a candidate, and the ones whose longest piece is beyond
// what a symbol can hold in any content are passed over without a dry run.
std::int32_t smallestCount(TQRCode& qr, const Options& o)
{
    const std::int32_t v = o.version > 0 ? o.version : 40;
    const std::uint64_t most = symbolLimit(o, v), len = static_cast<std::uint64_t>(std::max(qr.Len(), 0));
    const std::int32_t largest = largestCount(o);
    for (std::int32_t count = 2; count <= largest; ++count) {
        if (longestPiece(len, static_cast<std::uint64_t>(count)) > most + 1) continue;
        qr.SetSymbolEnabled(false);
        qr.SetMode(o.series);
        qr.SetCount(count);
        qr.SetVersion(v);
        qr.SetSymbolEnabled(true);
        if (qr.SymbolDisped()) return count;
    }
    return largest; // the version search reports that it does not fit
}

} // namespace

// Why the series does not fit where it was painted last (version 40 when the version
// was automatic): the characters a fixed mode cannot hold, or the bits the largest
// symbol needs against the bits the version and level hold.
Failure noFit(TQRCode& qr, const Options& o, const std::string& where)
{
    const std::string bytes = " (" + std::to_string(qr.Len()) + " bytes in " + std::to_string(qr.Count()) + " symbol(s))";
    std::int32_t needed = 0, symbol = 1;
    for (std::int32_t k = 1; k <= qr.Count(); ++k) {
        if (const std::int32_t piece = qr.Offset(k) - qr.Offset(k - 1); piece > TQREncoder::MaxSource)
            return {exitNoFit, "the data does not fit " + where + ": " + std::to_string(piece) +
                                   " bytes in a symbol, where no symbol holds more than " +
                                   std::to_string(TQREncoder::MaxSource) + bytes};
        const std::int32_t bits = qr.SymbolBits(k);
        if (bits < 0)
            return {exitNoFit,
                    "the data holds characters that mode " + modeName(o.emode) + " cannot take" +
                        (qr.Count() > 1 ? " (symbol " + std::to_string(k) + " of " + std::to_string(qr.Count()) + ")" : "")};
        if (bits > needed) needed = bits, symbol = k;
    }
    const std::string piece = qr.Count() > 1 ? "symbol " + std::to_string(symbol) + " of " + std::to_string(qr.Count())
                                             : "it";
    return {exitNoFit, "the data does not fit " + where + " in mode " + modeName(o.emode) + ": " + piece + " needs " +
                           std::to_string(needed) + " bits, " + std::to_string(qr.Version()) + "-" + levelName(o.level) +
                           " holds " + std::to_string(qr.SymbolDataBits()) + bytes};
}

std::int32_t searchSeries(TQRCode& qr, const Options& o, bool sizeOnly)
{
    qr.SetSymbolDebug(true);
    if (o.count == 0 && o.series != qrSingle) {
        const std::int32_t count = smallestCount(qr, o);
        qr.SetSymbolEnabled(false);
        qr.SetMode(o.series);
        qr.SetCount(count);
    }
    std::int32_t v = o.version;
    if (sizeOnly) {
        qr.SetSymbolEnabled(false);
        qr.SetVersion(v);
    } else if (v == 0) {
        qr.SetSymbolEnabled(true);
        for (v = 1; v <= 40; ++v) {
            qr.SetVersion(v);
            if (qr.SymbolDisped()) break;
        }
        if (v > 40) throw noFit(qr, o, "any version, at level " + levelName(o.level));
    } else {
        qr.SetSymbolEnabled(true);
        qr.SetVersion(v);
        if (!qr.SymbolDisped()) throw noFit(qr, o, "version " + std::to_string(v) + "-" + levelName(o.level));
    }
    return v;
}

} // namespace tessmaru::cli
