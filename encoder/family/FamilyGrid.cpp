// SPDX-License-Identifier: MIT
// What Micro QR and rMQR share besides the stream: the Reed-Solomon blocks and
// their interleaving (as model 2 interleaves them), and the finder pattern.
#include <algorithm>
#include <array>
#include <cstring>

#include "FamilyParts.h"
#include "GeneratorTables.h"

namespace tessmaru::family {
namespace {

using correction::Register;

// The error-correction lengths of Micro QR and rMQR that model 2 does not use, with
// the products of every byte with each generator's coefficients (as producttable
// holds them for model 2's lengths, which these kinds share).
constexpr std::int32_t ownLengths[] = {2, 5, 6, 8, 9, 12, 14};

inline constexpr auto ownProducts = [] {
    std::array<std::array<Register, 256>, std::size(ownLengths)> t{};
    for (std::size_t s = 0; s < std::size(ownLengths); ++s)
        for (std::int32_t v = 1; v < 256; ++v)
            for (std::int32_t i = 0; i < ownLengths[s]; ++i) {
                const std::uint8_t p = gf::mul(static_cast<std::uint8_t>(v), gf::exptable[gf::gentable[ownLengths[s]][i]]);
                t[s][static_cast<std::size_t>(v)].w[i / 8] |= std::uint64_t{p} << (8 * (i % 8));
            }
    return t;
}();

constexpr std::int32_t ownSlot(std::int32_t n)
{
    for (std::size_t s = 0; s < std::size(ownLengths); ++s)
        if (ownLengths[s] == n) return static_cast<std::int32_t>(s);
    return -1;
}

// Every block length of both kinds has its products.
constexpr bool EveryLengthHasProducts()
{
    auto covered = [](const SizeInfo& size) {
        for (std::int32_t level = 0; level < 4; ++level) {
            if (size.data[level] == 0) continue;
            if ((size.total - size.data[level]) % size.blocks[level] != 0) return false;
            const std::int32_t n = (size.total - size.data[level]) / size.blocks[level];
            if (correction::slotOf(n) < 0 && ownSlot(n) < 0) return false;
        }
        return true;
    };
    for (const SizeInfo& s : microSizes)
        if (!covered(s)) return false;
    for (const SizeInfo& s : rmqrSizes)
        if (!covered(s)) return false;
    return true;
}
static_assert(EveryLengthHasProducts());

const std::array<Register, 256>& ProductsFor(std::int32_t n)
{
    const std::int32_t slot = correction::slotOf(n);
    return slot >= 0 ? correction::producttable[static_cast<std::size_t>(slot)]
                     : ownProducts[static_cast<std::size_t>(ownSlot(n))];
}

// One step of a division's shift register of n bytes: the next data codeword in.
inline void Step(Register& r, std::uint8_t codeword, const std::array<Register, 256>& products)
{
    const Register& add = products[static_cast<std::uint8_t>(codeword ^ r.w[0])];
    r.w[0] = ((r.w[0] >> 8) | (r.w[1] << 56)) ^ add.w[0];
    r.w[1] = ((r.w[1] >> 8) | (r.w[2] << 56)) ^ add.w[1];
    r.w[2] = ((r.w[2] >> 8) | (r.w[3] << 56)) ^ add.w[2];
    r.w[3] = (r.w[3] >> 8) ^ add.w[3];
}

void Emit(const Register& r, std::int32_t n, std::uint8_t* ec)
{
    for (std::int32_t i = 0; i < n; ++i) ec[i] = static_cast<std::uint8_t>(r.w[i / 8] >> (8 * (i % 8)));
}

} // namespace

void CorrectAndInterleave(const SizeInfo& size, std::int32_t level, const std::uint8_t* data, std::uint8_t* out)
{
    // Shorter blocks first: the last `longer` of them have one data codeword more.
    const std::int32_t blocks = size.blocks[level], total = size.data[level];
    const std::int32_t m = total / blocks, longer = total % blocks, n = (size.total - total) / blocks;
    const auto& products = ProductsFor(n);
    if (blocks == 1) { // the data codewords, then the error-correction codewords
        std::memcpy(out, data, static_cast<std::size_t>(total));
        Register r{};
        for (std::int32_t i = 0; i < total; ++i) Step(r, data[i], products);
        Emit(r, n, out + total);
        return;
    }
    // Two blocks side by side, one codeword of each a step: their chains of
    // dependent look-ups then overlap, and both registers stay in registers.
    std::int32_t start[7];
    for (std::int32_t b = 0, at = 0; b <= blocks; ++b) {
        start[b] = at;
        at += m + (b >= blocks - longer);
    }
    std::uint8_t ec[6 * 30];
    for (std::int32_t b = 0; b < blocks; b += 2) {
        const std::int32_t k0 = start[b + 1] - start[b];
        Register r0{}, r1{};
        if (b + 1 == blocks) {
            for (std::int32_t j = 0; j < k0; ++j) Step(r0, data[start[b] + j], products);
        } else {
            const std::int32_t k1 = start[b + 2] - start[b + 1];
            for (std::int32_t j = 0; j < m; ++j) {
                Step(r0, data[start[b] + j], products);
                Step(r1, data[start[b + 1] + j], products);
            }
            if (k0 > m) Step(r0, data[start[b] + m], products);
            if (k1 > m) Step(r1, data[start[b + 1] + m], products);
            Emit(r1, n, ec + (b + 1) * n);
        }
        Emit(r0, n, ec + b * n);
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

} // namespace tessmaru::family
