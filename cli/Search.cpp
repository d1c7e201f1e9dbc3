// SPDX-License-Identifier: MIT
// The smallest count and version of a series, from the component's searches, and why data
// does not fit.
#include "RunSteps.h"


namespace tessmaru::cli {

// Why the series does not fit, from the component's reason: for the last paint, or
// for the version search (then at version 40).
Failure noFit(TQRCode& qr, const Options& o, const std::string& where)
{
    const TQRFailReason& r = qr.FailReason();
    const std::string bytes = " (" + std::to_string(qr.Len()) + " bytes in " + std::to_string(r.count) + " symbol(s))";
    switch (r.code) {
    case faultLength:
        return {exitNoFit, "the data does not fit " + where + ": " + std::to_string(r.needed) +
                               " bytes in a symbol, where no symbol holds more than " + std::to_string(r.held) + bytes};
    case faultCharacters: return {exitNoFit, r.message};
    default: break;
    }
    const std::string piece =
        r.count > 1 ? "symbol " + std::to_string(r.symbol) + " of " + std::to_string(r.count) : std::string("it");
    return {exitNoFit, "the data does not fit " + where + " in mode " + modeName(o.emode) + ": " + piece + " needs " +
                           std::to_string(r.needed) + " bits, " + std::to_string(r.version) + "-" + levelName(r.level) +
                           " holds " + std::to_string(r.held) + bytes};
}

std::int32_t searchSeries(TQRCode& qr, const Options& o, bool picture)
{
    qr.SetSymbolEnabled(false);
    qr.SetSymbolDebug(true);
    // The fewest symbols whose pieces fit the version (40 when it is automatic); when
    // none do, the most, for which the version search says why.
    if (o.count == 0 && o.series != qrSingle) {
        qr.SetMode(o.series);
        const std::int32_t count = qr.FindSmallestCount(o.version > 0 ? o.version : 40);
        qr.SetCount(count > 0 ? count : largestCount(o));
    }
    std::int32_t v = o.version;
    if (v == 0 && (v = qr.FindSmallestVersion()) == 0) throw noFit(qr, o, "any version, at level " + levelName(o.level));
    qr.SetVersion(v);
    // Text outputs read the series of a dry run; a picture is painted once, later.
    if (!picture) {
        qr.SetSymbolEnabled(true);
        if (!qr.SymbolDisped()) throw noFit(qr, o, "version " + std::to_string(v) + "-" + levelName(o.level));
    }
    return v;
}

} // namespace tessmaru::cli
