// SPDX-License-Identifier: MIT
// The stream of Micro QR and rMQR against an exhaustive search: for short mixed
// texts, every way of giving each character a mode the size has, with each kind's
// mode and count indicator lengths; the automatic cut never takes more bits than
// the cheapest of them, and refuses data that no mode of the size holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Encoder.h"
#include "FamilyParts.h"
#include "SampleData.h"

namespace {

using namespace tessmaru;
using Bytes = std::vector<std::uint8_t>;

// One character of the text: its bytes and the modes that can write it.
struct Unit {
    std::int32_t at, bytes;
    bool mode[4];
};

std::string Hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (const std::uint8_t x : b) std::snprintf(buf, sizeof buf, "%02X ", x), s += buf;
    return s;
}

std::vector<Unit> UnitsOf(const Bytes& t)
{
    std::vector<Unit> units;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(t.size());) {
        if (i + 1 < static_cast<std::int32_t>(t.size()) && IsKanjiPair(t[i], t[i + 1])) {
            units.push_back({i, 2, {false, false, true, true}});
            i += 2;
            continue;
        }
        const char c = static_cast<char>(t[i]);
        const bool digit = c >= '0' && c <= '9';
        const bool alnum = digit || (c >= 'A' && c <= 'Z') || std::strchr(" $%*+-./:", c) != nullptr;
        units.push_back({i, 1, {digit, alnum, true, false}});
        ++i;
    }
    return units;
}

std::int32_t FieldBits(std::int32_t mode, std::int32_t chars, std::int32_t bytes)
{
    switch (mode) {
    case modeNumeric: return 10 * (chars / 3) + (chars % 3 == 1 ? 4 : chars % 3 == 2 ? 7 : 0);
    case modeAlnum: return 11 * (chars / 2) + (chars % 2 ? 6 : 0);
    case modeByte: return 8 * bytes;
    default: return 13 * chars;
    }
}

// The fewest bits of any assignment of modes to the units, or -1 when none holds.
std::int32_t Cheapest(const std::vector<Unit>& units, TQRSymbology kind, std::int32_t version)
{
    const family::SizeInfo& size = family::SizeOf(kind, version);
    const std::int32_t modeBits = kind == TQRSymbology::micro ? version - 1 : 3;
    const std::int32_t n = static_cast<std::int32_t>(units.size());
    std::int32_t best = -1;
    std::vector<std::int32_t> pick(static_cast<std::size_t>(n), 0);
    for (std::int64_t code = 0, total = std::int64_t{1} << (2 * n); code < total; ++code) {
        bool ok = true;
        for (std::int32_t k = 0; k < n && ok; ++k) {
            pick[k] = static_cast<std::int32_t>(code >> (2 * k) & 3);
            ok = units[k].mode[pick[k]] && size.cilength[pick[k]] > 0;
        }
        if (!ok) continue;
        std::int32_t bits = 0;
        for (std::int32_t k = 0; k < n;) {
            std::int32_t j = k, bytes = 0;
            while (j < n && pick[j] == pick[k]) bytes += units[j++].bytes;
            bits += modeBits + size.cilength[pick[k]] + FieldBits(pick[k], j - k, bytes);
            k = j;
        }
        if (best < 0 || bits < best) best = bits;
    }
    return best;
}

TEST(FamilySplit, NeverMoreBitsThanAnyCut)
{
    sample::Rng rng = sample::announcedRng(0xF0A11CE5);
    const char* sets[] = {"0123456789", "0123456789ABCDEFXYZ $%", "0123456789ABCabc", "09AZaz\x88\x9F\x81"};
    TQREncoder e;
    for (std::int32_t round = 0; round < 60; ++round) {
        Bytes text;
        const char* set = sets[round % 4];
        const std::int32_t length = 1 + static_cast<std::int32_t>(rng.below(7));
        while (static_cast<std::int32_t>(text.size()) < length) {
            if (round % 4 == 3 && rng.below(3) == 0) sample::appendKanji(rng, text);
            else text.push_back(rng.pick(set, static_cast<std::uint32_t>(std::strlen(set))));
        }
        std::memcpy(e.source, text.data(), text.size());
        e.srclen = static_cast<std::int32_t>(text.size());
        const std::vector<Unit> units = UnitsOf(text);
        if (units.size() > 7) continue;
        for (const auto kind : {TQRSymbology::micro, TQRSymbology::rmqr})
            for (std::int32_t v = 1; v <= (kind == TQRSymbology::micro ? 4 : 32); ++v) {
                const std::int32_t expected = Cheapest(units, kind, v);
                const std::int32_t got = family::StreamBits(e, {kind, v, 0, -1});
                if (expected < 0) EXPECT_EQ(got, family::noSuchMode) << Hex(text) << " at " << v;
                else EXPECT_EQ(got, expected) << "text " << Hex(text) << ", version " << v;
            }
    }
}

} // namespace
