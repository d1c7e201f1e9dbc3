// SPDX-License-Identifier: MIT
#include "Payloads.h"

#include <iconv.h>

#include <memory>
#include <stdexcept>

#include "Encoder.h"

namespace tessmaru::bench {
namespace {

// Lower-case prose: every encoder takes it as one byte-mode segment.
std::string prose(std::size_t n)
{
    static const std::string words = "the quick brown fox jumps over the lazy dog; pack my box with five dozen jugs. ";
    std::string s;
    while (s.size() < n) s += words;
    s.resize(n);
    return s;
}

std::string digits(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + (i * 7 + i / 10) % 10);
    return s;
}

// Japanese text of kanji and kana only: every character is a double-byte one of
// Shift-JIS that kanji mode takes.
std::string kanjiUtf8(std::size_t characters)
{
    static const char32_t sentence[] = U"東京都の天気予報によると明日は晴れ時々曇りで最高気温は二十五度となる見込みです。";
    std::u32string s;
    while (s.size() < characters) s += sentence;
    s.resize(characters);
    std::string out;
    for (const char32_t c : s) { // all in the three-byte range of UTF-8
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

Bytes shiftJis(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: no CP932");
    std::string in = utf8;
    Bytes out(in.size() * 2);
    char* inp = in.data();
    char* outp = reinterpret_cast<char*>(out.data());
    std::size_t inLeft = in.size(), outLeft = out.size();
    const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) throw std::runtime_error("iconv: text not in CP932");
    out.resize(out.size() - outLeft);
    return out;
}

// The smallest version whose single-mode capacity at level holds count characters.
std::int32_t smallestVersion(const TQREncoder& table, std::int32_t mode, std::int32_t level, std::int32_t count)
{
    for (std::int32_t v = 1; v <= 40; ++v)
        if (table.vertable[v].levels[level].capacity[mode] >= count) return v;
    throw std::runtime_error("payload fits no version");
}

} // namespace

std::vector<Payload> MakePayloads()
{
    const auto table = std::make_unique<TQREncoder>();
    auto make = [&](const char* stem, Kind kind, Bytes bytes, std::string utf8, std::int32_t level) {
        const std::int32_t mode = kind == Kind::text ? modeByte : kind == Kind::digits ? modeNumeric : modeKanji;
        const auto count = static_cast<std::int32_t>(kind == Kind::kanji ? bytes.size() / 2 : bytes.size());
        const std::int32_t version = smallestVersion(*table, mode, level, count);
        // The version and level in the name, so the report needs no table of its own.
        const std::string name = std::string(stem) + "_" + std::to_string(version) + "LMQH"[level];
        return Payload{name, kind, std::move(bytes), std::move(utf8), version, level};
    };
    auto text = [&](const char* stem, const std::string& s, std::int32_t level) {
        return make(stem, Kind::text, Bytes(s.begin(), s.end()), s, level);
    };
    const std::string d = digits(7089), k = kanjiUtf8(120);
    return {
        text("url20", "https://example.com/", 1),
        text("text100", prose(100), 1),
        text("bytes1000", prose(1000), 0),
        text("bytes2953", prose(2953), 0),
        make("digits7089", Kind::digits, Bytes(d.begin(), d.end()), d, 0),
        make("kanji120", Kind::kanji, shiftJis(k), k, 1),
    };
}

} // namespace tessmaru::bench
