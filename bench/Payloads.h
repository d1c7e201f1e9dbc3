// SPDX-License-Identifier: MIT
// The payloads every encoder is timed on, each with the version and level that all
// of them are held to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessmaru::bench {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { text, digits, kanji };

struct Payload {
    std::string name;  // for the benchmark names, with version and level: "url20_2M"
    Kind kind;
    Bytes bytes;       // what the symbol holds: text and digits as ASCII, kanji as Shift-JIS pairs
    std::string utf8;  // the same text in UTF-8, for the encoders that take Unicode
    std::int32_t version;
    std::int32_t level; // 0 L, 1 M, 2 Q, 3 H
};

// The six payloads, in the order of the report. The version of each is the
// smallest that holds it in its natural mode (byte, numeric or kanji) at its level.
std::vector<Payload> MakePayloads();

} // namespace tessmaru::bench
