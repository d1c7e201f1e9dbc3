// SPDX-License-Identifier: MIT
// The plan of a Micro QR or rMQR size (FamilyPlan.h) and the symbols written from
// it. The plan is made once for a size from its grid of function patterns: the
// zigzag order of the data modules, the symbol's bytes under each mask with every
// data bit 0, and the places of the format information. A symbol is then the
// mask's bytes copied, each set bit of the stream flipping its module's data and
// dark flags, and the format bits set.
#include <bit>
#include <cstring>

#include "ByteOrder.h"

#include "FamilyParts.h"

namespace tessmaru::family {
namespace {

constexpr std::int32_t side = TQREncoder::MatrixSide;

// The data modules in the order the stream fills them: from the bottom right, two
// columns at a time, up and down in turn, the right one of each pair first.
// rMQR's right edge is a timing column: its pairs start one column further left.
template <typename F>
void Zigzag(const Grid& g, F module)
{
    bool up = true;
    const std::int32_t first = g.width == g.height ? g.width - 1 : g.width - 2;
    for (std::int32_t right = first; right >= 1; right -= 2, up = !up)
        for (std::int32_t step = 0; step < g.height; ++step) {
            const std::int32_t row = up ? g.height - 1 - step : step;
            for (std::int32_t column = right; column >= right - 1; --column)
                if (!(g.at(row, column) & Grid::function)) module(row, column);
        }
}

// The set bits of a 16-bit value, without the processor's instruction, which the
// portable build may not assume.
constexpr std::int32_t Ones(std::uint32_t x)
{
    x = x - (x >> 1 & 0x5555u);
    x = (x & 0x3333u) + (x >> 2 & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return static_cast<std::int32_t>((x + (x >> 8)) & 0x1Fu);
}

// 8 bits of a byte, the first the highest, spread to the low bits of 8 bytes, the
// first the most significant, and scaled to the flags a set data bit flips: data
// and dark.
constexpr auto spread = [] {
    struct Table {
        std::uint64_t v[256];
    } t{};
    constexpr std::uint64_t flip = TQREncoder::flagData | TQREncoder::flagDark;
    for (std::uint32_t b = 0; b < 256; ++b)
        for (std::int32_t k = 0; k < 8; ++k)
            if (b >> (7 - k) & 1) t.v[b] |= flip << (56 - 8 * k);
    return t;
}();

// The n bits (1..8) of byte from the top into the modules at place, whose bytes
// with a data bit 0 are light: stores only, the loads all in order.
inline void Drop(std::uint8_t* __restrict symbol, const std::uint16_t* place, const std::uint8_t* light, std::uint32_t byte,
                 std::int32_t n)
{
    const std::uint64_t flips = spread.v[byte];
    if (n == 8) {
        // The places first: the stores of bytes could otherwise alias them.
        std::uint16_t at[8];
        std::memcpy(at, place, sizeof at);
        const std::uint64_t v = LoadBigEndian64(light) ^ flips;
        for (std::int32_t k = 0; k < 8; ++k) symbol[at[k]] = static_cast<std::uint8_t>(v >> (56 - 8 * k));
        return;
    }
    for (std::int32_t k = 0; k < n; ++k) symbol[place[k]] = static_cast<std::uint8_t>(light[k] ^ flips >> (56 - 8 * k));
}

} // namespace

void MakePlan(TQRFamilyPlan& plan, TQRSymbology kind, std::int32_t version)
{
    const SizeInfo& size = SizeOf(kind, version);
    const bool micro = kind == TQRSymbology::micro;
    Grid g;
    g.width = size.width;
    g.height = size.height;
    std::memset(g.m, 0, static_cast<std::size_t>(g.width * g.height));
    if (micro) micro::PlacePatterns(g);
    else rmqr::PlacePatterns(g);

    plan.kind = static_cast<std::uint8_t>(kind);
    plan.version = version;
    plan.width = g.width;
    plan.height = g.height;
    plan.masks = micro ? 4 : 1;
    plan.pitch = (g.width + 15) / 16 * 16;
    const std::int32_t area = plan.pitch * g.height;
    std::memset(plan.rows, 0, static_cast<std::size_t>(plan.masks * area));
    std::int32_t order[17 * 139]; // the stream bit of each data module, by its index in the grid
    std::int32_t count = 0;
    Zigzag(g, [&](std::int32_t row, std::int32_t column) {
        order[row * g.width + column] = count;
        plan.place[count++] = static_cast<std::uint16_t>(row * side + column);
    });
    plan.modules = count;
    for (std::int32_t t = 0; t < plan.masks; ++t)
        for (std::int32_t i = 0; i < g.height; ++i)
            for (std::int32_t j = 0; j < g.width; ++j) {
                const std::uint8_t m = g.at(i, j);
                const bool function = m & Grid::function;
                const bool dark = function ? (m & Grid::dark) != 0 : micro ? micro::Flips(t, i, j) : rmqr::Flips(i, j);
                plan.rows[t * area + i * plan.pitch + j] =
                    static_cast<std::uint8_t>((dark ? TQREncoder::flagDark : 0) | (function ? TQREncoder::flagReserved : 0));
            }
    for (std::int32_t t = 0; t < plan.masks; ++t)
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t at = plan.place[k] / side * plan.pitch + plan.place[k] % side;
            plan.light[t * count + k] = plan.rows[t * area + at];
        }
    std::int32_t row[36], column[36];
    if (micro) {
        std::int32_t r15[15], c15[15];
        micro::FormatModules(r15, c15);
        for (std::int32_t k = 0; k < 15; ++k) row[k] = r15[k], column[k] = c15[k];
        const std::int32_t n = g.width;
        for (std::int32_t k = 0; k + 1 < n; ++k) {
            plan.rightBits[k] = static_cast<std::uint16_t>(order[(k + 1) * n + n - 1]);
            plan.bottomBits[k] = static_cast<std::uint16_t>(order[(n - 1) * n + k + 1]);
        }
        for (std::int32_t t = 0; t < 4; ++t) {
            plan.rightFlips[t] = plan.bottomFlips[t] = 0;
            for (std::int32_t k = 0; k + 1 < n; ++k) {
                plan.rightFlips[t] |= std::uint32_t{micro::Flips(t, k + 1, n - 1)} << k;
                plan.bottomFlips[t] |= std::uint32_t{micro::Flips(t, n - 1, k + 1)} << k;
            }
        }
    } else {
        rmqr::FormatModules(g.width, g.height, row, column);
    }
    for (std::int32_t k = 0; k < (micro ? 15 : 36); ++k)
        plan.formatAt[k] = static_cast<std::uint16_t>(row[k] * side + column[k]);
}

std::int32_t ChooseMicroMask(const TQRFamilyPlan& plan, const std::uint8_t* codewords, std::int32_t dataBits)
{
    // The evaluation: the dark modules of the right column and of the bottom row
    // (the timing patterns' row and column left out), the smaller count weighing
    // sixteen; every module of both is a data module.
    const std::int32_t n = plan.width;
    const std::int32_t shift = dataBits % 8 ? 4 : 0; // over the empty half of M1's and M3's last data codeword
    auto bit = [&](std::int32_t s) {
        s += s >= dataBits ? shift : 0;
        return static_cast<std::uint32_t>(codewords[s >> 3] >> (7 - (s & 7)) & 1);
    };
    std::uint32_t right = 0, bottom = 0;
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        right |= bit(plan.rightBits[k]) << k;
        bottom |= bit(plan.bottomBits[k]) << k;
    }
    std::int32_t best = -1, chosen = 0;
    for (std::int32_t t = 0; t < 4; ++t) {
        const std::int32_t r = Ones(right ^ plan.rightFlips[t]), b = Ones(bottom ^ plan.bottomFlips[t]);
        const std::int32_t score = r <= b ? r * 16 + b : b * 16 + r;
        if (score > best) best = score, chosen = t;
    }
    return chosen;
}

void WriteSymbol(const TQRFamilyPlan& plan, std::int32_t t, const std::uint8_t* codewords, std::int32_t dataBits,
                 std::int32_t ecCodewords, std::uint64_t format, std::int32_t count, std::uint8_t* symbol)
{
    // Whole rows of 16 bytes: the zeros after the width land where `symbol` holds
    // zeros (the widest row, 139 modules, ends at 144 of 177).
    const std::int32_t pitch = plan.pitch, h = plan.height;
    const std::uint8_t* rows = plan.rows + t * pitch * h;
    for (std::int32_t i = 0; i < h; ++i)
        for (std::int32_t j = 0; j < pitch; j += 16) std::memcpy(symbol + i * side + j, rows + i * pitch + j, 16);
    const std::uint16_t* place = plan.place;
    const std::uint8_t* light = plan.light + t * plan.modules;
    const std::int32_t whole = dataBits / 8;
    for (std::int32_t k = 0; k < whole; ++k, place += 8, light += 8) Drop(symbol, place, light, codewords[k], 8);
    if (dataBits % 8) { // M1's and M3's last data codeword of 4 bits
        Drop(symbol, place, light, codewords[whole], 4);
        place += 4;
        light += 4;
        ++codewords;
    }
    for (std::int32_t k = 0; k < ecCodewords; ++k, place += 8, light += 8)
        Drop(symbol, place, light, codewords[whole + k], 8);
    for (std::int32_t k = 0; k < count; ++k)
        if (format >> k & 1) symbol[plan.formatAt[k]] |= TQREncoder::flagDark;
}

} // namespace tessmaru::family
