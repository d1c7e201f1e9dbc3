// SPDX-License-Identifier: MIT
// The structured deflate stream read back by zlib's inflate (the independent
// decoder, which also checks the Adler-32): pictures of repeated rows, runs,
// noise, rows too wide for a match at the row's distance, one row, one byte a row;
// the Huffman code lengths within their limits and complete; the checksums against
// known answers and zlib's own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "PngDeflate.h"

using namespace tessmaru;

namespace {

using Bytes = std::vector<std::uint8_t>;

class VectorRows : public PngRows {
public:
    VectorRows(std::vector<Bytes> rows) : rows_(std::move(rows)) {}
    const std::uint8_t* Row(std::uint32_t y) override { return rows_[y].data(); }
    std::uint32_t Height() const { return static_cast<std::uint32_t>(rows_.size()); }
    std::size_t Width() const { return rows_[0].size(); }
    // The scanlines as PNG holds them unfiltered: a 0 before each row.
    Bytes Scanlines() const
    {
        Bytes all;
        for (const Bytes& r : rows_) {
            all.push_back(0);
            all.insert(all.end(), r.begin(), r.end());
        }
        return all;
    }

private:
    std::vector<Bytes> rows_;
};

Bytes inflated(const Bytes& stream, std::size_t expected, int* status)
{
    Bytes out(expected + 16);
    uLongf size = static_cast<uLongf>(out.size());
    *status = uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
    out.resize(size);
    return out;
}

// A symbol-like picture: module rows of random dark and light modules, each
// scale pixels high and wide, one bit a pixel (1 dark); every fourth module row a
// copy of one before, as finder and timing rows repeat.
std::vector<Bytes> moduleRows(int modules, int scale, std::uint32_t seed)
{
    std::mt19937 random(seed);
    const int width = modules * scale, bytes = (width + 7) / 8;
    std::vector<Bytes> rows;
    Bytes previous;
    for (int m = 0; m < modules; ++m) {
        Bytes row(static_cast<std::size_t>(bytes), 0);
        if (m % 4 == 3) {
            row = previous;
        } else {
            for (int c = 0; c < modules; ++c)
                if (random() & 1)
                    for (int x = c * scale; x < (c + 1) * scale; ++x)
                        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        previous = row;
        for (int k = 0; k < scale; ++k) rows.push_back(row);
    }
    return rows;
}

std::vector<Bytes> noiseRows(std::size_t width, std::uint32_t height, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Bytes> rows(height, Bytes(width));
    for (Bytes& r : rows)
        for (auto& b : r) b = static_cast<std::uint8_t>(random());
    return rows;
}

} // namespace

TEST(StructuredDeflate, ZlibInflatesEveryKindOfPictureToItsScanlines)
{
    struct Case {
        std::string name;
        std::vector<Bytes> rows;
    };
    std::vector<Case> cases;
    for (int scale : {1, 2, 3, 5, 8, 10})
        cases.push_back({"modules at " + std::to_string(scale), moduleRows(185, scale, 7u + scale)});
    cases.push_back({"one byte a row", std::vector<Bytes>(50, Bytes{0xA5})});
    cases.push_back({"one row", noiseRows(300, 1, 3)});
    cases.push_back({"noise", noiseRows(97, 61, 4)});
    cases.push_back({"all one byte", std::vector<Bytes>(400, Bytes(1000, 0xFF))});
    // Rows longer than deflate's 32 KB window: no match at the row's distance.
    std::vector<Bytes> wide;
    for (const Bytes& r : moduleRows(40, 8, 5)) {
        Bytes row;
        while (row.size() < 40000) row.insert(row.end(), r.begin(), r.end());
        wide.push_back(row);
        if (wide.size() == 12) break;
    }
    cases.push_back({"rows wider than the window", wide});
    // A long repeat at a distance other than the row's, as text and grids have.
    std::vector<Bytes> shifted = noiseRows(600, 40, 6);
    for (std::size_t y = 1; y < shifted.size(); ++y)
        std::copy(shifted[0].begin(), shifted[0].begin() + 500, shifted[y].begin() + 100);
    cases.push_back({"a block repeated shifted", shifted});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorRows rows(c.rows);
        StructuredDeflate deflate(rows, rows.Height(), rows.Width());
        ASSERT_LT(deflate.Size(), std::numeric_limits<std::size_t>::max()) << "the parse gave up";
        const Bytes stream = deflate.Write();
        EXPECT_EQ(stream.size(), deflate.Size());
        const Bytes expected = rows.Scanlines();
        int status = Z_OK;
        const Bytes got = inflated(stream, expected.size(), &status);
        ASSERT_EQ(status, Z_OK);
        EXPECT_EQ(got, expected);
    }
}

TEST(StructuredDeflate, FitsPicturesOfModulesNotNoise)
{
    VectorRows symbol(moduleRows(185, 8, 1)), noise(noiseRows(185, 185 * 8, 2));
    StructuredDeflate s(symbol, symbol.Height(), symbol.Width()), n(noise, noise.Height(), noise.Width());
    EXPECT_TRUE(s.Fits()) << s.Size();
    EXPECT_FALSE(n.Fits()) << n.Size();
}

TEST(StructuredDeflate, CodeLengthsStayWithinTheirLimitAndFormACompleteCode)
{
    // Fibonacci counts make the deepest Huffman tree of all: without a limit, 30
    // symbols would take codes of up to 29 bits.
    std::vector<std::uint32_t> fibonacci(30);
    fibonacci[0] = fibonacci[1] = 1;
    for (std::size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    struct Case {
        std::vector<std::uint32_t> freq;
        int limit;
    };
    const Case cases[] = {{fibonacci, 15}, {fibonacci, 7}, {{5, 0}, 15}, {{0, 0, 9, 0}, 7}, {{3, 3, 3, 3, 3}, 15}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> lengths = HuffmanLengths(c.freq, c.limit);
        double kraft = 0;
        int used = 0;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            EXPECT_LE(lengths[s], c.limit);
            if (c.freq[s] > 0) {
                EXPECT_GT(lengths[s], 0) << "symbol " << s;
            }
            if (lengths[s] > 0) kraft += 1.0 / static_cast<double>(1u << lengths[s]), ++used;
        }
        EXPECT_GE(used, 2);
        EXPECT_DOUBLE_EQ(kraft, 1.0);
    }
}

TEST(StructuredDeflate, ChecksumsMatchKnownAnswersAndZlib)
{
    const std::string wiki = "Wikipedia", digits = "123456789";
    EXPECT_EQ(Adler32(1, reinterpret_cast<const std::uint8_t*>(wiki.data()), wiki.size()), 0x11E60398u);
    EXPECT_EQ(Crc32(0, reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()), 0xCBF43926u);
    for (std::size_t size : {0u, 1u, 5551u, 5552u, 5553u, 100000u}) {
        const Bytes data = noiseRows(size + 1, 1, static_cast<std::uint32_t>(size))[0];
        EXPECT_EQ(Adler32(1, data.data(), size), adler32(1, data.data(), static_cast<uInt>(size))) << size;
        EXPECT_EQ(Crc32(0, data.data(), size), crc32(0, data.data(), static_cast<uInt>(size))) << size;
    }
}
