// SPDX-License-Identifier: MIT
// Random bytes rarely suit a narrow mode: the harnesses map them into the alphabet
// of one (digits, the 45 alphanumeric characters, Shift-JIS kanji pairs) or into a
// mix of all, and read kanji pairs by the rules of the standard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessmaru::fuzz {

inline constexpr const char* alnumChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

enum Alphabet { raw, digits, alnum, kanji, mixed, alphabets };

inline constexpr bool inTrailSet(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The 13-bit value of a Shift-JIS kanji pair, or nothing when the pair is not one.
inline std::optional<int> kanjiValue(std::uint8_t lead, std::uint8_t trail)
{
    if (!inTrailSet(trail)) return std::nullopt;
    const int s = lead << 8 | trail;
    int d;
    if (s >= 0x8140 && s <= 0x9FFC) d = s - 0x8140;
    else if (s >= 0xE040 && s <= 0xEBBF) d = s - 0xC140;
    else return std::nullopt;
    return (d >> 8) * 0xC0 + (d & 0xFF);
}

inline void appendKanji(std::string& out, std::uint8_t a, std::uint8_t b)
{
    static constexpr int leads = 31 + 12; // 0x81-0x9F, 0xE0-0xEB
    const int l = a % leads;
    const int t = b % 188;                // 0x40-0x7E, 0x80-0xFC
    out += static_cast<char>(l < 31 ? 0x81 + l : 0xE0 + l - 31);
    out += static_cast<char>(t < 63 ? 0x40 + t : 0x80 + t - 63);
}

// Each byte becomes a character of the alphabet; kanji take two bytes. A kanji pair
// is not always valid (0xEB above 0xBF), and a lone lead byte may end the data:
// the edges of the mode.
inline std::string mapped(const std::uint8_t* p, std::size_t n, Alphabet alphabet)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        switch (alphabet) {
        case digits: out += static_cast<char>('0' + b % 10); break;
        case alnum: out += alnumChars[b % 45]; break;
        case kanji:
            if (i + 1 < n) appendKanji(out, b, p[i + 1]), ++i;
            else out += static_cast<char>(0x81 + b % 31); // a lead byte left alone
            break;
        case mixed:
            switch (b & 3) {
            case 0: out += static_cast<char>('0' + (b >> 2) % 10); break;
            case 1: out += alnumChars[(b >> 2) % 45]; break;
            case 2: out += static_cast<char>(b >> 2 | 0x40); break;
            default: appendKanji(out, b >> 2, i + 1 < n ? p[++i] : 0); break;
            }
            break;
        default: out += static_cast<char>(b); break;
        }
    }
    return out;
}

} // namespace tessmaru::fuzz
