// SPDX-License-Identifier: MIT
// Random symbol data of every kind the encoder takes, from a fixed seed, and the
// small glue between a test and TQREncoder.
//
// Draws go through Rng::below rather than <random> distributions, whose results
// differ between standard libraries: a printed seed must give the same data anywhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Encoder.h"

namespace tessmaru::sample {

using Bytes = std::vector<std::uint8_t>;

struct Rng {
    std::mt19937 engine;
    explicit Rng(std::uint32_t seed) : engine(seed) {}
    // 0 .. n-1 (n > 0); the modulo bias is irrelevant here.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine()) % n; }
    std::uint8_t pick(const char* set, std::uint32_t n) { return static_cast<std::uint8_t>(set[below(n)]); }
};

// An Rng on seed, which the running test prints and records, so that a failure can
// be replayed.
inline Rng announcedRng(std::uint32_t seed)
{
    std::cout << "seed " << seed << "\n";
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return Rng(seed);
}

inline constexpr char digits[] = "0123456789";
inline constexpr char alnumSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
inline constexpr char upperSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
inline constexpr char lowerSet[] = "abcdefghijklmnopqrstuvwxyz!\"#&'(),;<=>?@[\\]^_`{|}~";

// One kanji character of either Shift-JIS range, as its two bytes.
inline void appendKanji(Rng& rng, Bytes& out)
{
    std::uint8_t lead, trail;
    if (rng.below(4) != 0) {
        lead = static_cast<std::uint8_t>(0x81 + rng.below(0x9F - 0x81 + 1));
    } else {
        lead = static_cast<std::uint8_t>(0xE0 + rng.below(0xEB - 0xE0 + 1));
    }
    const std::uint32_t last = lead == 0xEB ? 0xBF : 0xFC;
    do trail = static_cast<std::uint8_t>(0x40 + rng.below(last - 0x40 + 1));
    while (trail == 0x7F);
    out.push_back(lead);
    out.push_back(trail);
}

// count characters of the single mode (modeNumeric .. modeKanji); kanji gives
// 2 * count bytes.
inline Bytes singleMode(Rng& rng, std::int32_t mode, std::int32_t count)
{
    Bytes out;
    for (std::int32_t i = 0; i < count; ++i) switch (mode) {
        case modeNumeric: out.push_back(rng.pick(digits, 10)); break;
        case modeAlnum: out.push_back(rng.pick(alnumSet, 45)); break;
        case modeByte: out.push_back(static_cast<std::uint8_t>(rng.below(256))); break;
        default: appendKanji(rng, out); break;
        }
    return out;
}

// Text that makes the automatic segmentation work: runs of digits, upper-case
// alphanumerics, lower-case and punctuation, kanji, and now and then arbitrary bytes
// (which can hold lone lead bytes and accidental kanji pairs).
inline Bytes mixedText(Rng& rng, std::size_t bytes)
{
    Bytes out;
    while (out.size() < bytes) {
        const std::uint32_t kind = rng.below(9);
        const std::uint32_t run = 1 + rng.below(kind == 0 || kind == 1 ? 14 : 7);
        for (std::uint32_t i = 0; i < run; ++i) switch (kind) {
            case 0:
            case 1:
            case 2: out.push_back(rng.pick(digits, 10)); break;
            case 3:
            case 4: out.push_back(rng.pick(upperSet, sizeof upperSet - 1)); break;
            case 5:
            case 6: out.push_back(rng.pick(lowerSet, sizeof lowerSet - 1)); break;
            case 7: appendKanji(rng, out); break;
            default: out.push_back(static_cast<std::uint8_t>(rng.below(256))); break;
            }
    }
    out.resize(bytes);
    return out;
}

inline void load(TQREncoder& e, const std::uint8_t* data, std::size_t n)
{
    if (n > 0) std::memcpy(e.source, data, n); // empty data may come with a null pointer
    e.srclen = static_cast<std::int32_t>(n);
}
inline void load(TQREncoder& e, const Bytes& data) { load(e, data.data(), data.size()); }

// Settings of one symbol; a fixed mask is set as the component's writer sets it.
inline void configure(TQREncoder& e, std::int32_t version, std::int32_t level, std::int32_t mode, std::int32_t mask)
{
    e.FVersion = version;
    e.FEclevel = level;
    e.FEmode = e.FEmodeR = mode;
    e.FMasktype = e.FMasktypeR = mask;
}

// The typed entry's request for the same symbol; data must outlive it.
inline TQRRequest requestOf(const Bytes& data, std::int32_t version, std::int32_t level, std::int32_t mode,
                            std::int32_t mask)
{
    TQRRequest q;
    q.data = data.data();
    q.size = static_cast<std::int32_t>(data.size());
    q.version = version;
    q.level = level;
    q.mode = mode;
    q.mask = mask;
    return q;
}

inline std::string symbolName(std::int32_t version, std::int32_t level)
{
    return std::to_string(version) + "-" + "LMQH"[level];
}

inline const char* modeName(std::int32_t mode)
{
    switch (mode) {
    case modeNumeric: return "numeric";
    case modeAlnum: return "alphanumeric";
    case modeByte: return "byte";
    case modeKanji: return "kanji";
    default: return "automatic";
    }
}

} // namespace tessmaru::sample
