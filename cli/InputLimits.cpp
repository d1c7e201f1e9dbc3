// SPDX-License-Identifier: MIT
// How much input a run reads: the most the series asked for can hold, from a file, standard
// input or the text on it.
#include "RunSteps.h"

#include <algorithm>
#include <filesystem>
#include <istream>

#include "FileIO.h"
#include "OptionTable.h"

namespace tessmaru::cli {
namespace {

[[noreturn]] void tooMuchData(const Options& o, const std::string& what)
{
    const std::string where = o.version > 0 ? "version " + std::to_string(o.version) + "-" + levelName(o.level)
                                            : "any version at level " + levelName(o.level);
    throw Failure{exitNoFit, "the data does not fit " + where + " in mode " + modeName(o.emode) + ": " + what +
                                 " holds more than the " + std::to_string(dataLimit(o)) + " bytes that " +
                                 std::to_string(largestCount(o)) + " symbol(s) hold"};
}

// Standard input as it is, up to limit bytes.
std::string readUpTo(std::istream* in, std::uint64_t limit)
{
    std::string data;
    if (!in) return data;
    char buf[1 << 16];
    while (data.size() < limit) {
        in->read(buf, static_cast<std::streamsize>(std::min<std::uint64_t>(sizeof buf, limit - data.size())));
        if (in->gcount() <= 0) break;
        data.append(buf, static_cast<std::size_t>(in->gcount()));
    }
    return data;
}

} // namespace

std::int32_t largestCount(const Options& o)
{
    if (o.count > 0) return o.count;
    return o.series == qrSingle ? 1 : o.series == qrConnect ? 16 : 1024;
}

// The most data bytes the series the options ask for can hold: every piece full at
// the version (40 when automatic) in the densest mode the options allow. Reading
// stops one byte past it, so an endless or huge input costs no more.
std::uint64_t dataLimit(const Options& o)
{
    return symbolLimit(o, o.version > 0 ? o.version : 40) * static_cast<std::uint64_t>(largestCount(o));
}

void loadInput(TQRCode& qr, const Options& o, const Console& console)
{
    const std::string& path = *o.input;
    const std::uint64_t limit = dataLimit(o);
    std::vector<std::uint8_t> data;
    if (path == "-") {
        const std::string bytes = readUpTo(console.in, limit + 1);
        data.assign(bytes.begin(), bytes.end());
    } else {
        // The component ignores a missing file; for the tool it is an error.
        if (!FileExists(path)) {
            const char* why = std::filesystem::is_directory(path) ? "Is a directory" : "No such file or directory";
            throw Failure{exitFile, "cannot open file " + Quoted(path) + ": " + why};
        }
        data = ReadWholeFile(path, limit + 1);
    }
    if (data.size() > limit) tooMuchData(o, path == "-" ? "standard input" : Quoted(path));
    qr.LoadFromMemory(data.data(), static_cast<std::int32_t>(data.size()));
}

// With neither TEXT nor --input the text comes from standard input when that is
// not a terminal, as qrencode and zint take it: one final newline (the one echo
// adds) is not part of it.
std::string textFromStandardInput(const Options& o, const Console& console)
{
    if (!console.in || console.inIsTerminal)
        throw Failure{exitUsage, "no data: give TEXT, --input FILE or the text on standard input"};
    // As typed the text may take more bytes than the data: UTF-8 and escapes.
    const std::uint64_t limit = 4 * dataLimit(o) + 4;
    std::string text = readUpTo(console.in, limit + 1);
    if (text.size() > limit) tooMuchData(o, "standard input");
    if (text.empty()) throw Failure{exitUsage, "no data: standard input is empty; give TEXT or --input FILE"};
    if (text.back() == '\n') text.pop_back();
    return text;
}

// The most bytes one symbol of version v holds in the densest mode the options allow.
std::uint64_t symbolLimit(const Options& o, std::int32_t v)
{
    static const TQREncoder tables;
    const auto& capacity = tables.vertable[v].levels[o.level].capacity;
    std::uint64_t most = 0;
    for (std::int32_t m = modeNumeric; m <= modeKanji; ++m)
        if (o.emode < 0 || o.emode == m)
            most = std::max<std::uint64_t>(most, static_cast<std::uint64_t>(capacity[m]) * (m == modeKanji ? 2 : 1));
    return most;
}

} // namespace tessmaru::cli
