// SPDX-License-Identifier: MIT
// The writer of a segment's fields, and the character tests its modes share.
#pragma once

#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "Encoder.h"

namespace tessmaru::fields {

// Value of each alphanumeric character, 0xFF for every other byte.
inline constexpr auto alnumtable = [] {
    struct Table {
        std::uint8_t v[256];
    } t{};
    for (auto& v : t.v) v = 0xFF;
    for (int i = 0; i < 10; ++i) t.v['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 26; ++i) t.v['A' + i] = static_cast<std::uint8_t>(10 + i);
    const char* rest = " $%*+-./:";
    for (int i = 0; rest[i]; ++i) t.v[static_cast<unsigned char>(rest[i])] = static_cast<std::uint8_t>(36 + i);
    return t;
}();

// Nonzero when one of the eight bytes of x is not an ASCII digit: a byte is a
// digit when its high half is 3 and its low half plus 6 stays below 16.
constexpr std::uint64_t notDigits(std::uint64_t x)
{
    return ((x & 0xF0F0F0F0F0F0F0F0u) ^ 0x3030303030303030u) |
           (((x & 0x0F0F0F0F0F0F0F0Fu) + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u);
}

inline std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

// True when the n bytes from p are all ASCII digits; eight at a time.
inline bool AllDigits(const std::uint8_t* p, std::int32_t n)
{
    std::uint64_t other = 0;
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) other |= notDigits(load64(p + i));
    for (; i < n; ++i) other |= p[i] - 0x30u > 9u;
    return other == 0;
}

// The 13-bit field of a kanji character, with `other` raised when lead and second
// are not one (IsKanjiPair, without branches: the data decides them at random). The
// field of a pair that is no kanji character is of no use, nor harmful.
inline std::uint32_t kanjiField(std::uint32_t lead, std::uint32_t second, std::uint32_t& other)
{
    const std::uint32_t code = lead << 8 | second;
    const bool kanji = ((code - 0x8140u <= 0x9FFCu - 0x8140u) | (code - 0xE040u <= 0xEBBFu - 0xE040u)) &
                       (second - 0x40u <= 0xFCu - 0x40u) & (second != 0x7Fu);
    other |= !kanji;
    const std::uint32_t rel = code - (code > 0x9FFFu ? 0xC140u : 0x8140u);
    return (rel >> 8) * 0xC0u + (rel & 0xFFu);
}

// The fields of a segment go into the stream through a 64-bit register: put()
// gathers fields (the pending bits and the fields at most 64 bits), flush() writes
// the whole bytes with one big-endian word where there is room and keeps the rest.
// Whole bytes are assigned, with the bytes PutBits would write: the bytes after the
// cursor are still 0, and so are the bits of the word after the fields. One store
// per few fields, and no branch on how many bytes they fill, which the data decides.
class FieldWriter {
public:
    FieldWriter(std::uint8_t* stream, std::int32_t pos, std::int32_t bit)
        : out(stream + pos), bits(7 - bit), acc(bits ? out[0] >> (8 - bits) : 0u),
          last(stream + TQREncoder::MaxDataWords - 8)
    {
    }
    void put(std::int32_t count, std::uint64_t value)
    {
        acc = acc << count | value;
        bits += count;
    }
    // After a put: bits is at least 1.
    void flush()
    {
        store(acc << (64 - bits), bits); // the first pending bit at bit 63
        out += bits >> 3;
        bits &= 7;
    }
    // put(40, value) and flush(): the pending bits and 40 more make five whole bytes.
    void put40(std::uint64_t value)
    {
        acc = acc << 40 | value;
        store(acc << (24 - bits), bits + 40);
        out += 5;
    }
    // The cursor after the fields, with every byte of theirs written.
    void finish(std::uint8_t* stream, std::int32_t& pos, std::int32_t& bit)
    {
        if (bits) flush();
        pos = static_cast<std::int32_t>(out - stream);
        bit = 7 - bits;
    }

    std::uint8_t* out; // the byte of the first pending bit
    std::int32_t bits; // pending bits in the low end of acc, the first the highest
    std::uint64_t acc;

private:
    // The bytes of word from bit 63 down that hold its first `count` bits, at out.
    void store(std::uint64_t word, std::int32_t count)
    {
        if (out <= last) StoreBigEndian64(out, word);
        else
            for (std::int32_t b = 0; 8 * b < count; ++b) out[b] = static_cast<std::uint8_t>(word >> (56 - 8 * b));
    }

    std::uint8_t* const last; // the last place of an eight-byte store
};

} // namespace tessmaru::fields
