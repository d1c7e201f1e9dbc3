// SPDX-License-Identifier: MIT
// The version names of Micro QR and rMQR, made from the sizes' table.
#include "FamilyVersions.h"

#include "FamilyTables.h"

namespace tessmaru {
namespace {

// Builds the names at compile time into tables indexed by version - 1, the same index the size
// tables use. The search from name to number goes through the lookup from number to name, so the
// two directions agree. The size lookup takes an empty name as the sign of a version out of range.
struct Name {
    char text[8];
};

// A width of 0 leaves out the x and the second number. The longest name, R17x139, takes seven of
// the eight chars, and the zeroed last one ends the string.
constexpr Name MakeName(char kind, std::int32_t height, std::int32_t width)
{
    Name n{};
    std::int32_t at = 0;
    n.text[at++] = kind;
    auto number = [&](std::int32_t v) {
        if (v >= 100) n.text[at++] = static_cast<char>('0' + v / 100);
        // The % 10 drops the hundreds: 139 gives 13, then 3.
        if (v >= 10) n.text[at++] = static_cast<char>('0' + v / 10 % 10);
        n.text[at++] = static_cast<char>('0' + v % 10);
    };
    number(height);
    if (width > 0) {
        n.text[at++] = 'x';
        number(width);
    }
    return n;
}

constexpr auto microNames = [] {
    struct Table {
        Name v[4];
    } t{};
    for (std::int32_t k = 0; k < 4; ++k) t.v[k] = MakeName('M', k + 1, 0);
    return t;
}();

constexpr auto rmqrNames = [] {
    struct Table {
        Name v[32];
    } t{};
    for (std::int32_t k = 0; k < 32; ++k) t.v[k] = MakeName('R', family::rmqrSizes[k].height, family::rmqrSizes[k].width);
    return t;
}();

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

std::int32_t FamilyVersionOf(TQRSymbology kind, std::string_view name)
{
    const std::int32_t count = kind == TQRSymbology::micro ? 4 : kind == TQRSymbology::rmqr ? 32 : 0;
    for (std::int32_t v = 1; v <= count; ++v) {
        const std::string_view known = FamilyVersionName(kind, v);
        if (known.size() != name.size()) continue;
        bool same = true;
        // Both sides are raised, as the stored names hold a small x: r7X43 finds R7x43.
        for (std::size_t i = 0; i < name.size() && same; ++i) same = Upper(name[i]) == Upper(known[i]);
        if (same) return v;
    }
    return 0;
}

const char* FamilyVersionName(TQRSymbology kind, std::int32_t version)
{
    if (kind == TQRSymbology::micro && version >= 1 && version <= 4) return microNames.v[version - 1].text;
    if (kind == TQRSymbology::rmqr && version >= 1 && version <= 32) return rmqrNames.v[version - 1].text;
    return "";
}

bool FamilyVersionSize(TQRSymbology kind, std::int32_t version, std::int32_t& width, std::int32_t& height)
{
    if (kind == TQRSymbology::qr && version >= 1 && version <= 40) {
        // Version 1 gives 21 modules, version 40 gives 177.
        width = height = 17 + 4 * version;
        return true;
    }
    // Must come before SizeOf, which indexes its tables unchecked; on false, width and height stay
    // as they were.
    if (FamilyVersionName(kind, version)[0] == '\0') return false;
    const family::SizeInfo& size = family::SizeOf(kind, version);
    width = size.width;
    height = size.height;
    return true;
}

} // namespace tessmaru
