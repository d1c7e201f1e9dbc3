// SPDX-License-Identifier: MIT
#include "PngAlpha.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "PngDeflate.h"

namespace tessmaru {
namespace {

// Gives a palette PNG new transparency by rebuilding its byte stream chunk by chunk, without
// inflating the pixel data. The input is first split into chunk views, then the palette and old
// alpha are merged with the caller's alpha, and finally the chunks are copied out with a fresh
// tRNS. The views point into the input, which must outlive them.
constexpr std::size_t signatureBytes = 8;

std::uint32_t read32(const std::uint8_t* p)
{
    // Widened before shifting, since a byte of 128 or more shifted by 24 would overflow a signed
    // int.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so it starts here.
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, Crc32(0, out.data() + from, out.size() - from));
}

struct Chunk {
    std::string_view type;
    const std::uint8_t* data;
    std::uint32_t length;
    std::size_t begin, end; // the whole chunk's bytes in the file
};

// The chunks in order; empty when the bytes are no whole PNG.
std::vector<Chunk> chunksOf(const std::vector<std::uint8_t>& png)
{
    static constexpr std::uint8_t signature[signatureBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> chunks;
    if (png.size() < signatureBytes || std::memcmp(png.data(), signature, signatureBytes) != 0) return {};
    for (std::size_t at = signatureBytes; at < png.size();) {
        if (png.size() - at < 12) return {};
        const std::uint32_t length = read32(&png[at]);
        // Compared by subtraction, which the check above keeps from wrapping, so a huge length
        // cannot overflow. The 12 bytes are length, type and CRC: 13 data bytes make a chunk of
        // 25.
        if (png.size() - at - 12 < length) return {};
        chunks.push_back({{reinterpret_cast<const char*>(&png[at + 4]), 4}, &png[at + 8], length, at, at + 12 + length});
        at += 12 + std::size_t{length};
    }
    return chunks;
}

} // namespace

std::optional<std::vector<std::uint8_t>> WithPaletteAlpha(const std::vector<std::uint8_t>& png,
                                                          const std::function<std::uint8_t(TColor)>& alphaOf)
{
    const std::vector<Chunk> chunks = chunksOf(png);
    const auto palette = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == "PLTE"; });
    if (palette == chunks.end()) return std::nullopt;
    const auto old = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == "tRNS"; });
    const std::size_t entries = palette->length / 3;
    // tRNS may be shorter than the palette, and entries past its end are opaque. With 4 entries,
    // {0, 128} reads as 0, 128, 255, 255; if alphaOf gives 255, 64, 255, 255, the result is
    // trimmed to {0, 64}.
    std::vector<std::uint8_t> alpha(entries, 255);
    if (old != chunks.end())
        for (std::size_t i = 0; i < std::min<std::size_t>(old->length, entries); ++i) alpha[i] = old->data[i];
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* rgb = palette->data + 3 * i;
        alpha[i] = std::min(alpha[i], alphaOf(RGB(rgb[0], rgb[1], rgb[2])));
    }
    while (!alpha.empty() && alpha.back() == 255) alpha.pop_back();

    std::vector<std::uint8_t> out(png.begin(), png.begin() + signatureBytes);
    out.reserve(png.size() + 12 + alpha.size());
    for (const Chunk& c : chunks) {
        if (c.type == "tRNS") continue;
        out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(c.begin),
                   png.begin() + static_cast<std::ptrdiff_t>(c.end));
        // tRNS must follow PLTE and precede the image data; when every entry is opaque none is
        // written.
        if (c.type == "PLTE" && !alpha.empty()) putChunk(out, "tRNS", alpha);
    }
    return out;
}

} // namespace tessmaru
