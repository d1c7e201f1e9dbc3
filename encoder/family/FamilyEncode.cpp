// SPDX-License-Identifier: MIT
// The typed entry for Micro QR and rMQR: the request's checks, the choice of the
// version, and the chain of one symbol in the order it runs (stream, error
// correction, patterns, placement, mask, format information), whose grid is then
// written to `symbol` as model 2's chain leaves it.
#include <cstring>

#include "FamilyParts.h"

namespace tessmaru {
namespace {

using family::SizeInfo;

// rMQR's sizes by area, the lower height first on a tie: the order of the search.
constexpr auto rmqrByArea = [] {
    struct Order {
        std::int8_t v[32];
    } o{};
    // Versions are stored from 1, as requests number them, so each look-up in rmqrSizes subtracts
    // 1.
    for (std::int32_t k = 0; k < 32; ++k) o.v[k] = static_cast<std::int8_t>(k + 1);
    auto before = [](std::int32_t a, std::int32_t b) {
        const SizeInfo &x = family::rmqrSizes[a - 1], &y = family::rmqrSizes[b - 1];
        // A tie does occur: 7 x 99 and 9 x 77 both cover 693 modules, and the height then puts 7 x
        // 99 first.
        return x.width * x.height != y.width * y.height ? x.width * x.height < y.width * y.height : x.height < y.height;
    };
    // An insertion sort, run at compile time: each entry moves down until the one before it is no
    // larger in this order.
    for (std::int32_t i = 1; i < 32; ++i)
        for (std::int32_t j = i; j > 0 && before(o.v[j], o.v[j - 1]); --j) {
            const std::int8_t t = o.v[j];
            o.v[j] = o.v[j - 1];
            o.v[j - 1] = t;
        }
    return o;
}();

// Why a request's level or mode does not suit a version; nullptr when it does.
const char* Unsuited(TQRSymbology kind, std::int32_t version, std::int32_t level, std::int32_t mode)
{
    const SizeInfo& size = family::SizeOf(kind, version);
    // A level the size lacks has zero data codewords in the table. The version must already be in
    // range, since it selects the table's entry.
    if (size.data[level] == 0) {
        if (kind == TQRSymbology::rmqr) return "rMQR has levels M and H only";
        if (version == 1) return "M1 has error detection only (level L)";
        return level == 2 ? "level Q is M4's only" : "Micro QR has no level H";
    }
    // A zero count indicator length marks a mode the version lacks; mode -1 leaves the choice to
    // the stream and is not looked up.
    if (mode >= 0 && size.cilength[mode] == 0)
        return version == 1 ? "M1 has numeric mode only" : "M2 has numeric and alphanumeric modes only";
    return nullptr;
}

const char* CheckFamilyRequest(const TQRRequest& q)
{
    const bool micro = q.symbology == TQRSymbology::micro;
    if (micro) {
        if (q.version < 0 || q.version > 4) return "version out of range (M1..M4 as 1..4, or 0 for the smallest)";
        if (q.level < 0 || q.level > 2) return "Micro QR has levels L, M and Q only (M1 error detection as L)";
        if (q.mask < -1 || q.mask > 3) return "mask out of range (-1..3)";
        if (q.eci != 0) return "Micro QR has no ECI";
    } else {
        if (q.version < 0 || q.version > 32) return "version out of range (R7x43..R17x139 as 1..32, or 0 for the smallest)";
        if (q.level != 1 && q.level != 3) return "rMQR has levels M and H only";
        if (q.mask < -1 || q.mask > 0) return "rMQR has one mask (-1 or 0)";
        if (q.eci < 0 || q.eci > TQREncoder::MaxEci) return "ECI designator out of range (0..999999)";
        const std::int32_t h = q.rmqrHeight;
        if (h != 0 && (h < 7 || h > 17 || h % 2 == 0)) return "rMQR height out of range (7, 9, 11, 13, 15 or 17; 0 any)";
        // The range check above comes first because the version is used as an index here.
        if (h != 0 && q.version != 0 && family::rmqrSizes[q.version - 1].height != h)
            return "the version is not of the rMQR height asked for";
    }
    if (q.mode < -1 || q.mode > modeKanji) return "mode out of range (-1..3)";
    // With version 0 there is no size to test level and mode against yet; the search in
    // EncodeFamily does that for Micro QR.
    if (q.version != 0) return Unsuited(q.symbology, q.version, q.level, q.mode);
    return nullptr;
}

} // namespace

void TQREncoder::ClearForFamily(std::int32_t width, std::int32_t height)
{
    // Outside the new symbol, `symbol` must hold zeros: clear what the family's last
    // symbol left there, or, after model 2's chain, its whole square.
    std::int32_t rows = familyPlan.writtenRows, columns = familyPlan.writtenColumns;
    if (rows == 0) rows = columns = symbolExtent;
    for (std::int32_t i = 0; i < rows; ++i) {
        // Rows the new symbol covers are cleared from its right edge on, rows below it from column
        // 0. Going from 13 x 77 to 7 x 43, rows 0 to 6 lose columns 43 to 76 and rows 7 to 12 lose
        // all 77. A larger new symbol leaves nothing to clear.
        const std::int32_t from = i < height ? width : 0;
        if (from < columns) std::memset(symbol + i * MatrixSide + from, 0, static_cast<std::size_t>(columns - from));
    }
}

TQRResult TQREncoder::EncodeFamily(const TQRRequest& q)
{
    TQRResult r;
    r.symbology = q.symbology;
    r.version = q.version;
    r.level = q.level;
    r.mode = q.mode;
    r.mask = q.mask;
    // A refused result still carries the request's own version, level, mode and mask, copied
    // above.
    auto refuse = [&r](TQRRefusal code, const char* reason) {
        r.code = code;
        r.reason = reason;
        return r;
    };
    if (q.size < 0 || q.size > MaxSource) return refuse(TQRRefusal::size, "size out of range (0..7089 bytes)");
    if (q.data == nullptr && q.size > 0) return refuse(TQRRefusal::noData, "no data for a size above 0");
    if (const char* why = CheckFamilyRequest(q)) return refuse(TQRRefusal::unsupported, why);
    // The size was checked against MaxSource before this copy; the guard keeps a null pointer,
    // allowed for empty data, away from memcpy.
    if (q.size > 0) std::memcpy(source, q.data, static_cast<std::size_t>(q.size));
    srclen = q.size;

    // The version: as asked, or the first of the search that holds the data.
    const bool micro = q.symbology == TQRSymbology::micro;
    family::StreamPlan plan{q.symbology, q.version, q.eci, q.mode};
    std::int32_t bits = 0;
    // Each call overwrites plan.version, bits and the cut that StreamBits leaves in cutmode. The
    // search must therefore stop at the first version that fits, or WriteStream would write the
    // cut of another one.
    auto holds = [&](std::int32_t version) {
        plan.version = version;
        bits = family::StreamBits(*this, plan);
        return bits >= 0 && bits <= family::DataBits(q.symbology, version, q.level);
    };
    bool found = false;
    if (q.version != 0) {
        found = holds(q.version);
    } else if (micro) {
        // M4 comes last and has every level and mode accepted here, so after a failed search bits
        // holds its answer, not a smaller version's missing mode.
        for (std::int32_t v = 1; v <= 4 && !found; ++v)
            if (!Unsuited(q.symbology, v, q.level, q.mode)) found = holds(v);
    } else {
        // The level needs no test per size, as the request check has admitted just M and H.
        for (const std::int8_t v : rmqrByArea.v)
            if (q.rmqrHeight == 0 || family::rmqrSizes[v - 1].height == q.rmqrHeight)
                if ((found = holds(v))) break;
    }
    if (!found) {
        if (bits == family::modeCannotHold) return refuse(TQRRefusal::characters, "data that the mode cannot encode");
        if (bits == family::noSuchMode && q.version != 0)
            return refuse(TQRRefusal::characters, q.version == 1 && micro
                                                      ? "data that M1 cannot encode (digits only)"
                                                      : "data that M2 cannot encode (digits, A-Z, space and $%*+-./: only)");
        return refuse(TQRRefusal::tooLong, "the data does not fit at this level");
    }
    // Taken from the plan, because q.version is 0 after a search.
    const std::int32_t version = plan.version;
    const SizeInfo& size = family::SizeOf(q.symbology, version);
    const std::int32_t dataBits = family::DataBits(q.symbology, version, q.level);

    // WriteStream needs zeros here. The old extent says how far the previous stream reached, so it
    // is cleared before the new extent replaces it.
    std::memset(dataword, 0, static_cast<std::size_t>(dataExtent));
    dataExtent = size.data[q.level];
    r.mode = family::WriteStream(*this, plan, dataBits);

    std::uint8_t codewords[232];
    family::CorrectAndInterleave(size, q.level, dataword, codewords);
    TQRFamilyPlan& layout = familyPlan;
    // The plan is kept between calls and remade when the size changes. The kind is compared too,
    // since versions 1 to 4 exist in both kinds.
    if (layout.version != version || layout.kind != static_cast<std::uint8_t>(q.symbology))
        family::MakePlan(layout, q.symbology, version);
    std::uint64_t format;
    std::int32_t formatBits;
    if (micro) {
        r.mask = q.mask >= 0 ? q.mask : family::ChooseMicroMask(layout, codewords, dataBits);
        // Numbers the pairs of version and level in sequence: M1 is 0, M2 has 1 and 2, M3 has 3
        // and 4, and M4 has 5 to 7. M4 at level Q gives 2 * 2 + 2 + 1 = 7.
        const std::int32_t number = version == 1 ? 0 : 2 * (version - 2) + q.level + 1;
        format = micro::FormatBits(number, r.mask);
        formatBits = 15;
    } else {
        r.mask = 0;
        format = rmqr::FormatBits(version, q.level);
        // Two copies of 18 bits, one for each side of the symbol.
        formatBits = 36;
    }
    // This must run before writtenRows and writtenColumns change below, as they still describe the
    // previous symbol.
    ClearForFamily(size.width, size.height);
    family::WriteSymbol(layout, r.mask, codewords, dataBits, size.total - size.data[q.level], format, formatBits, symbol);
    layout.writtenRows = size.height;
    layout.writtenColumns = size.width;
    // The longer side, so that a square of this extent covers the whole symbol: 43 for 7 x 43.
    symbolExtent = size.width > size.height ? size.width : size.height;
    r.ok = true;
    r.version = version;
    r.width = size.width;
    r.height = size.height;
    return r;
}

} // namespace tessmaru
