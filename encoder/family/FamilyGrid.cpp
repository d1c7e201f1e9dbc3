// SPDX-License-Identifier: MIT
// What Micro QR and rMQR share after the bit stream: the Reed-Solomon blocks and
// their interleaving (as model 2 interleaves them), the finder pattern, the zigzag
// placement and the BCH code of the format information.
#include <algorithm>
#include <cstring>

#include "FamilyParts.h"
#include "GaloisField.h"

namespace tessmaru::family {
namespace {

// The remainder of the m data codewords from data by the generator of degree n.
void Divide(const std::uint8_t* data, std::int32_t m, std::int32_t n, std::uint8_t* ec)
{
    const auto& gen = gf::gentable[n];
    std::memset(ec, 0, static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < m; ++i) {
        const std::uint8_t t = data[i] ^ ec[0];
        std::memmove(ec, ec + 1, static_cast<std::size_t>(n - 1));
        ec[n - 1] = 0;
        if (t == 0) continue;
        const std::int32_t s = gf::logtable[t];
        for (std::int32_t k = 0; k < n; ++k) ec[k] ^= gf::exptable[(gen[k] + s) % 255];
    }
}

} // namespace

void CorrectAndInterleave(const SizeInfo& size, std::int32_t level, const std::uint8_t* data, std::uint8_t* out)
{
    // Shorter blocks first: `longer` of them have one data codeword more.
    const std::int32_t blocks = size.blocks[level], total = size.data[level];
    const std::int32_t m = total / blocks, longer = total % blocks, n = (size.total - total) / blocks;
    std::uint8_t ec[6 * 30];
    std::int32_t start[6];
    for (std::int32_t b = 0, at = 0; b < blocks; ++b) {
        const std::int32_t k = m + (b >= blocks - longer);
        start[b] = at;
        Divide(data + at, k, n, ec + b * n);
        at += k;
    }
    std::int32_t o = 0;
    for (std::int32_t j = 0; j <= m; ++j)
        for (std::int32_t b = 0; b < blocks; ++b)
            if (j < m + (b >= blocks - longer)) out[o++] = data[start[b] + j];
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t b = 0; b < blocks; ++b) out[o++] = ec[b * n + j];
}

void PlaceFinder(Grid& g)
{
    for (std::int32_t i = 0; i < 7; ++i)
        for (std::int32_t j = 0; j < 7; ++j) {
            const std::int32_t ring = std::min({i, j, 6 - i, 6 - j}); // 0 on the edge
            g.at(i, j) = static_cast<std::uint8_t>(Grid::function | (ring != 1 ? Grid::dark : 0));
        }
}

void PlaceCodewords(Grid& g, const std::uint8_t* codewords, std::int32_t dataBits, std::int32_t ecBits)
{
    // Bit i of the stream: the data bits, then the error-correction codewords from
    // the codeword after the last data codeword (whole or half).
    const std::int32_t ecStart = (dataBits + 7) / 8;
    auto bit = [&](std::int32_t i) {
        if (i >= dataBits) {
            i -= dataBits;
            return codewords[ecStart + i / 8] >> (7 - i % 8) & 1;
        }
        return codewords[i / 8] >> (7 - i % 8) & 1;
    };
    const std::int32_t bits = dataBits + ecBits;
    std::int32_t i = 0;
    bool up = true;
    // rMQR's right edge is a timing column: its pairs start one column further left.
    const std::int32_t first = g.width == g.height ? g.width - 1 : g.width - 2;
    for (std::int32_t right = first; right >= 1 && i < bits; right -= 2, up = !up) {
        for (std::int32_t step = 0; step < g.height && i < bits; ++step) {
            const std::int32_t row = up ? g.height - 1 - step : step;
            for (std::int32_t column = right; column >= right - 1 && i < bits; --column) {
                std::uint8_t& module = g.at(row, column);
                if (module & Grid::function) continue;
                if (bit(i++)) module = Grid::data;
            }
        }
    }
}

std::uint32_t BchCode(std::uint32_t value, std::uint32_t generator, std::int32_t checkBits)
{
    std::uint32_t r = value << checkBits;
    for (std::int32_t b = 31; b >= checkBits; --b)
        if (r >> b & 1) r ^= generator << (b - checkBits);
    return value << checkBits | r;
}

} // namespace tessmaru::family
