// SPDX-License-Identifier: MIT
// A series put together from the symbols read out of its pictures: by the structured
// append headers, or by where the symbols stand.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "SymbolReader.h"

namespace tessmaru {
namespace {

// Turns (x, y) back by a quarter turn of degrees and the mirror, so that rows and
// columns of the grid come out as the tool laid them out.
std::pair<double, double> unturned(double x, double y, std::int32_t degrees, bool mirrored)
{
    // The symbols were turned with the picture, then mirrored with it.
    if (mirrored) x = -x;
    // With y growing downwards, a clockwise quarter turn takes (x, y) to (-y, x); case 90 undoes
    // that, so (0, 1) comes back as (1, 0). Results may be negative, which does no harm as only
    // their order and distances are used.
    switch (degrees) {
    case 90: return {y, -x};
    case 180: return {-x, -y};
    case 270: return {-y, x};
    default: return {x, y};
    }
}

// The turn most of the picture's symbols show.
template <class T, class F>
T mostCommon(const std::vector<TReadSymbol>& symbols, F field)
{
    // Needs at least one symbol, or the iterator returned would be the end. On a tie the smallest
    // key wins, as the map is ordered and max_element keeps the first maximum: two votes each for
    // 0 and 90 give 0.
    std::map<T, int> votes;
    for (const TReadSymbol& s : symbols) ++votes[field(s)];
    return std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// Symbols without headers in the order of the pictures, then rows, then columns.
void orderByPlace(std::vector<TReadSymbol>& symbols)
{
    // Brings the symbols of each picture together, which the loop below relies on to find where a
    // picture ends.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const TReadSymbol& a, const TReadSymbol& b) { return a.Picture < b.Picture; });
    for (auto first = symbols.begin(); first != symbols.end();) {
        const auto last =
            std::find_if(first, symbols.end(), [&](const TReadSymbol& s) { return s.Picture != first->Picture; });
        // A copy, because the sorted symbols are written back over the same range at the end.
        std::vector<TReadSymbol> picture(first, last);
        const bool mirrored = mostCommon<bool>(picture, [](const TReadSymbol& s) { return s.Mirrored; });
        // One turn and one mirror setting serve the whole picture. Were each symbol turned back by
        // its own, a single odd one would land in another coordinate frame and lose its place in
        // the grid.
        const std::int32_t turn = mostCommon<std::int32_t>(picture, [](const TReadSymbol& s) { return s.Orientation; });
        std::vector<std::tuple<double, double, TReadSymbol>> placed;
        double side = 0;
        for (const TReadSymbol& s : picture) {
            const auto [x, y] = unturned(s.X, s.Y, turn, mirrored);
            // y goes first in the tuple, as rows are formed before columns.
            placed.emplace_back(y, x, s);
            side = std::max(side, s.Side);
        }
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
        // A row holds the symbols whose centres lie within half a side of its first.
        for (auto row = placed.begin(); row != placed.end();) {
            // With a side of 100 and centres at y = 50, 60, 98 and 180, the first row reaches to
            // 100 and takes three symbols; 180 starts the next. The limit is measured from the
            // row's topmost symbol and does not move along with the later ones.
            const double top = std::get<0>(*row);
            const auto end = std::find_if(row, placed.end(), [&](const auto& p) { return std::get<0>(p) > top + side / 2; });
            // Only within the row does x decide, so small differences in height do not upset the
            // order of the columns.
            std::sort(row, end, [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
            row = end;
        }
        // The number of symbols is unchanged, so they are overwritten in place and the iterators
        // first and last stay valid.
        for (std::size_t i = 0; i < placed.size(); ++i) *(first + static_cast<std::ptrdiff_t>(i)) = std::get<2>(placed[i]);
        first = last;
    }
}

// Names at most 12 numbers to keep the message short; for 15 it ends in ", ... (15 in all)".
std::string listOf(const std::vector<std::int32_t>& numbers)
{
    std::string s;
    for (std::size_t i = 0; i < numbers.size() && i < 12; ++i) s += (i ? ", " : "") + std::to_string(numbers[i]);
    if (numbers.size() > 12) s += ", ... (" + std::to_string(numbers.size()) + " in all)";
    return s;
}

// A refused series carries the message and the lines on its symbols, but no joined bytes.
TSeriesData fail(std::string message, std::string info)
{
    TSeriesData d;
    d.Message = std::move(message);
    d.Info = std::move(info);
    return d;
}

// Pictures and places are counted from 0 in the symbol and from 1 in the text. Place and parity
// appear only for a symbol with a header, which is one whose Index is not negative.
std::string infoLine(const TReadSymbol& s)
{
    std::string line = "picture " + std::to_string(s.Picture + 1) + " at " + std::to_string(std::lround(s.X)) + "," +
                       std::to_string(std::lround(s.Y)) + ": " + std::to_string(s.Bytes.size()) + " bytes";
    if (s.Orientation != 0) line += ", turned " + std::to_string(s.Orientation);
    if (s.Mirrored) line += ", mirrored";
    if (s.Index >= 0)
        line += ", place " + std::to_string(s.Index + 1) + " of " + std::to_string(s.Count) + ", parity " +
                std::to_string(s.Parity);
    return line + "\n";
}

// Expects at least one symbol, and each with a header; AssembleSeries sees to both. The order of
// the symbols does not matter, as each is put in the place its header names.
TSeriesData byHeaders(const std::vector<TReadSymbol>& symbols, std::string info)
{
    // Count and parity together identify a series. Two series that agree in both pass this test,
    // and differ only in the bytes found for a place further down.
    std::map<std::pair<std::int32_t, std::int32_t>, int> series;
    for (const TReadSymbol& s : symbols) ++series[{s.Count, s.Parity}];
    if (series.size() > 1) {
        std::string which;
        for (const auto& [key, n] : series)
            which += (which.empty() ? "" : "; ") + std::to_string(n) + " of a series of " + std::to_string(key.first) +
                     " (parity " + std::to_string(key.second) + ")";
        return fail("two series are mixed: " + which, info);
    }
    const auto [count, parity] = series.begin()->first;
    // One slot a place, pointing into symbols, which must stay unchanged meanwhile. A negative
    // count is taken as 0, since the cast would make it a huge size; the index test then refuses
    // the first symbol.
    std::vector<const TReadSymbol*> places(static_cast<std::size_t>(std::max(count, 0)), nullptr);
    for (const TReadSymbol& s : symbols) {
        if (s.Index < 0 || s.Index >= count)
            return fail("a symbol names place " + std::to_string(s.Index + 1) + " of " + std::to_string(count), info);
        const TReadSymbol*& slot = places[static_cast<std::size_t>(s.Index)];
        // The same symbol read twice, say from two photographs that overlap, is accepted and
        // counts once; only differing bytes are a conflict.
        if (slot && slot->Bytes != s.Bytes)
            return fail("two different symbols name place " + std::to_string(s.Index + 1) + " of the series", info);
        slot = &s;
    }
    std::vector<std::int32_t> missing;
    for (std::int32_t k = 0; k < count; ++k)
        if (!places[static_cast<std::size_t>(k)]) missing.push_back(k + 1);
    // The joining below follows every pointer, so it must not be reached with an empty slot.
    if (!missing.empty())
        return fail("symbol" + std::string(missing.size() > 1 ? "s " : " ") + listOf(missing) + " of the series of " +
                        std::to_string(count) + (missing.size() > 1 ? " are" : " is") + " missing",
                    info);
    TSeriesData d;
    std::uint8_t xorOfAll = 0;
    for (const TReadSymbol* s : places) {
        d.Bytes.insert(d.Bytes.end(), s->Bytes.begin(), s->Bytes.end());
        // The parity is the exclusive or of all data bytes of the series: 12, 34 and 26 (hex) give
        // 0. A parity of -1, set when the reader's sequence id is no number, can never match and
        // so refuses the series.
        for (std::uint8_t b : s->Bytes) xorOfAll ^= b;
    }
    if (xorOfAll != parity)
        return fail("the parity of the series does not match: its headers say " + std::to_string(parity) +
                        ", its data gives " + std::to_string(xorOfAll),
                    info);
    d.Ok = true;
    d.Info = info + "series: " + std::to_string(count) + " symbols joined by their headers, " +
             std::to_string(d.Bytes.size()) + " bytes, parity " + std::to_string(parity) + " matches\n";
    return d;
}

} // namespace

// Takes the symbols by value, as it sorts them. Either all of them carry headers or none does; a
// mixture is refused.
TSeriesData AssembleSeries(std::vector<TReadSymbol> symbols)
{
    if (symbols.empty()) return fail("no QR Code symbol was found", "");
    const auto headed = std::count_if(symbols.begin(), symbols.end(), [](const TReadSymbol& s) { return s.Index >= 0; });
    if (headed == 0) orderByPlace(symbols);
    else
        std::stable_sort(symbols.begin(), symbols.end(), [](const TReadSymbol& a, const TReadSymbol& b) {
            // Puts the lines of the report in the order of series and place; repeats of one place
            // keep the order they were read in.
            return std::tie(a.Count, a.Parity, a.Index) < std::tie(b.Count, b.Parity, b.Index);
        });
    std::string info;
    // Built before any series check, so that a refusal still lists every symbol that was read.
    for (std::size_t i = 0; i < symbols.size(); ++i) info += "symbol " + std::to_string(i + 1) + ": " + infoLine(symbols[i]);
    if (headed > 0 && static_cast<std::size_t>(headed) < symbols.size())
        return fail("two series are mixed: " + std::to_string(headed) + " symbol(s) with a structured append header and " +
                        std::to_string(symbols.size() - static_cast<std::size_t>(headed)) + " without",
                    info);
    if (headed > 0) return byHeaders(symbols, info);
    TSeriesData d;
    // Without headers there is no count or parity to compare with, so the order from orderByPlace
    // alone decides the result.
    for (const TReadSymbol& s : symbols) d.Bytes.insert(d.Bytes.end(), s.Bytes.begin(), s.Bytes.end());
    d.Ok = true;
    d.Info = info + "series: " + std::to_string(symbols.size()) + " symbol(s) without headers, in the order they stand, " +
             std::to_string(d.Bytes.size()) + " bytes\n";
    return d;
}

} // namespace tessmaru
