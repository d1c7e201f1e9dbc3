// SPDX-License-Identifier: MIT
// The zlib stream (RFC 1950 around RFC 1951's deflate) of a PNG's scanlines, made
// from the structure of pictures painted from modules: a module is several pixels
// high, so most rows repeat the row above, and a row is runs of a few byte values.
//
// Every scanline is filter None. Scanlines equal to the one above are matches at
// the row's distance, one after another as one long match cut at 258 bytes, and
// nothing else is looked at. A distinct scanline is parsed greedily among three
// candidates at each place: the row above, the byte before (a run) and, where
// neither is long, a short hash chain over the distinct scanlines of the last
// 32 KB. Each match is weighed against the literals it replaces by what both cost
// under the counts so far (in a picture of two colours a literal is a bit or two,
// a short match far back some twenty), and taken only where it costs less. One
// final block with a Huffman code made for what the parse found. The parse is
// kept as 32-bit tokens (some 35 000 for a symbol at 8 pixels a module) and
// counted, so that the exact size is known before a byte is written.
//
// What this does not see (text, fine detail, noise) compresses less; Fits says
// when the parse found the structure, so that the caller can try general
// compression otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessmaru {

// Hands out a picture's rows in the PNG's own layout (without the filter byte), top
// to bottom; a row stays valid until the next call. Any row may be asked again.
class PngRows {
public:
    virtual ~PngRows() = default;
    virtual const std::uint8_t* Row(std::uint32_t y) = 0;
};

class StructuredDeflate {
public:
    // Parses the picture. rowBytes at least 1, height at least 1.
    StructuredDeflate(PngRows& rows, std::uint32_t height, std::size_t rowBytes);

    // Whether the parse found the structure: the stream at most a sixteenth of the
    // scanlines' bytes (a symbol of 8 pixels a module comes to a thirtieth; text,
    // turns and colours far less), where general compression could gain little.
    bool Fits() const
    {
        return size_ != std::numeric_limits<std::size_t>::max() &&
               std::uint64_t{size_} * 16 <= std::uint64_t{height_} * (rowBytes_ + 1);
    }
    // The bytes Write gives.
    std::size_t Size() const { return size_; }
    // The whole zlib stream: header, one block, Adler-32. Only when Size() is
    // not the largest size_t (the parse gave up).
    std::vector<std::uint8_t> Write();

    // The three codes of a block (literal/length, distance, code lengths), each
    // symbol's bit count; public for the tests, which check the limits.
    struct Code {
        std::vector<std::uint8_t> lengths;
        std::vector<std::uint16_t> bits; // the code of each symbol, bit-reversed as deflate sends it
    };

private:
    // The tokens, their counts and the stream's Adler-32; false when there are
    // too many for the structure to be worth its memory.
    bool parse(std::uint64_t& extraBits);
    void makeCodes();

    PngRows& rows_;
    std::uint32_t height_;
    std::size_t rowBytes_;
    std::vector<std::uint32_t> litFreq_, distFreq_;
    Code lit_, dist_, lengthsCode_;
    std::vector<std::uint8_t> lengthSymbols_; // the run-length coded code lengths, symbol then extra value
    std::vector<std::uint32_t> tokens_;
    std::uint32_t adler_ = 1;
    std::size_t size_ = std::numeric_limits<std::size_t>::max(); // until the parse ends
};

// Huffman code lengths of at most limit bits for the frequencies (0: symbol unused).
// At least two symbols get a length (the first unused ones are taken as needed), so
// that every code is complete, as zlib's inflate requires of the code-length code.
std::vector<std::uint8_t> HuffmanLengths(std::vector<std::uint32_t> freq, int limit);

// Adler-32 of data, continuing from adler (1 for a new stream).
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size);
// The CRC-32 of PNG chunks and zlib, continuing from crc (0 for a new one).
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

} // namespace tessmaru
