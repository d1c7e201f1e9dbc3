// SPDX-License-Identifier: MIT
// Independent QR Code readers for the tests: zxing-cpp and zbar behind one small
// interface, fed with the pictures of GrayImage.h.
//
// Both report the content as the exact bytes of the symbol's segments, with no
// character set conversion: numeric and alphanumeric segments as their ASCII
// characters, byte segments unchanged, kanji segments as their Shift-JIS byte pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GrayImage.h"

namespace tessmaru::oracle {

using Bytes = std::vector<std::uint8_t>;

struct ZXingSymbol {
    Bytes bytes;
    char level = '?';  // 'L', 'M', 'Q' or 'H'
    int version = 0;   // 1..40, 0 when the outline could not be measured
    int saIndex = -1;  // structured append: 0-based position in the series, -1 without header
    int saCount = -1;  // structured append: symbols in the series, -1 without header
    int saParity = -1; // structured append: parity byte, -1 without header
    std::string text;  // the content as UTF-8, decoded by its ECI designators
    bool hasECI = false;
};

struct ZXingOptions {
    bool pure = false; // the picture holds one upright symbol and its quiet zone only
    bool tryHarder = true;
    int maxSymbols = 0;   // 0: every symbol found
    bool microQR = false; // Micro QR symbols instead of QR Code (version stays 0)
};

// Every QR Code symbol zxing-cpp finds, in its order. Symbols of a structured append
// series are reported one by one, not merged. zxing-cpp 1.4 misses most symbols of
// a grid whose quiet zones touch (a 2 x 2 block gives 2 of 4): leave some extra
// space between rows and columns, or read each cell alone. A single row reads whole.
//
// zxing-cpp 1.4 does not report the version; it is taken from the decoded symbol's
// outline as the side in modules, the module width being measured on the finder
// pattern along the top edge. That works for the axis-aligned pictures the project
// paints (any quarter turn, mirrored or not).
std::vector<ZXingSymbol> ReadWithZXing(const GrayImage& image, const ZXingOptions& options = {});

// The bytes of every QR Code symbol zbar finds. zbar joins a complete structured
// append series into one result. It needs at least 2 pixels per module: at 1 it
// finds nothing.
std::vector<Bytes> ReadWithZBar(const GrayImage& image);

// The content of every QR Code symbol zbar finds, as UTF-8 text: zbar decodes the
// bytes by the symbol's ECI designators (and guesses without one). A complete
// structured append series is joined into one text.
std::vector<std::string> ReadTextWithZBar(const GrayImage& image);

// For failure messages: the bytes in hexadecimal, at most limit of them.
std::string Hex(const Bytes& bytes, std::size_t limit = 64);

} // namespace tessmaru::oracle
