// SPDX-License-Identifier: MIT
// Code's escape syntax both ways.
//
// ParseCode is checked against a decoder written here from the rules of the syntax
// (a well-formed text decodes, anything else is taken literally and switches
// BinaryOperation off). ComposeCode is checked by its promise: the text it makes
// for binary data decodes back to the very bytes it came from, and data without
// binary bytes becomes its own text.
//
// Input: byte 0 bit 0 is BinaryOperation for the parse, bits 1..7 pick the byte
// that a write of Data replaces; the rest is both the text to parse and the
// bytes to compose.
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "Harnesses.h"
#include "QRCode.h"

using namespace tessmaru;
using tessmaru::fuzz::Hex;
using tessmaru::fuzz::Fail;
using tessmaru::fuzz::Require;

namespace {

constexpr bool isBinaryByte(std::uint8_t b) { return b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Decoded {
    std::string bytes;
    bool binary = false;
};

// "~~" is one "~"; "~" hex pairs "~" are those bytes; anything else malformed.
std::optional<Decoded> decodeEscapes(const std::string& text)
{
    Decoded d;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '~') {
            d.bytes += text[i];
            continue;
        }
        const std::size_t close = text.find('~', i + 1);
        if (close == std::string::npos) return std::nullopt;
        const std::size_t digits = close - i - 1;
        if (digits == 0) d.bytes += '~';
        if (digits % 2 != 0) return std::nullopt;
        for (std::size_t k = i + 1; k < close; k += 2) {
            const int hi = hexDigit(text[k]), lo = hexDigit(text[k + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            const auto b = static_cast<std::uint8_t>(hi * 16 + lo);
            d.binary = d.binary || isBinaryByte(b);
            d.bytes += static_cast<char>(b);
        }
        i = close;
    }
    return d;
}

std::string memoryOf(const TQRCode& q)
{
    return q.Memory() ? std::string(reinterpret_cast<const char*>(q.Memory()), static_cast<std::size_t>(q.Len())) : "";
}

void requireZeroTail(const TQRCode& q, const std::string& where)
{
    Require(q.Memory() != nullptr, where + ": no data buffer");
    for (int i = 0; i < 4; ++i)
        if (q.Memory()[q.Len() + i] != 0) Fail(where + ": the four bytes after the data are not 0");
}

void checkParse(const std::string& text, bool binaryOperation)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetBinaryOperation(binaryOperation);
    q.SetCode(text);
    Require(q.Code() == text, "Code is not the text written");
    requireZeroTail(q, "parse");
    const std::optional<Decoded> want = binaryOperation ? decodeEscapes(text) : std::nullopt;
    const std::string got = memoryOf(q);
    if (want) {
        if (got != want->bytes) Fail("decoded " + Hex(text) + " to " + Hex(got) + ", expected " + Hex(want->bytes));
        if (!q.BinaryOperation()) Fail("a well-formed text switched BinaryOperation off: " + Hex(text));
        if (q.Binary() != want->binary) Fail("Binary wrong after decoding " + Hex(text));
        return;
    }
    if (got != text) Fail("a text taken literally changed: " + Hex(text) + " became " + Hex(got));
    if (q.BinaryOperation()) Fail("a malformed text left BinaryOperation on: " + Hex(text));
    if (q.Binary()) Fail("Binary set for a text taken literally: " + Hex(text));
}

// The text composed from bytes, and what the text decodes back to.
void checkComposed(const TQRCode& composed, const std::string& bytes, const std::string& where)
{
    bool binary = false;
    for (char c : bytes) binary = binary || isBinaryByte(static_cast<std::uint8_t>(c));
    Require(memoryOf(composed) == bytes, where + ": Memory is not the bytes handed in");
    Require(composed.Len() == static_cast<std::int32_t>(bytes.size()), where + ": Len is not their number");
    if (composed.Binary() != binary) Fail(where + ": Binary wrong for " + Hex(bytes));
    if (!binary) {
        if (composed.Code() != bytes) Fail(where + ": text data was not kept as it is: " + Hex(bytes));
        return;
    }
    Require(composed.BinaryOperation(), where + ": binary data left BinaryOperation off");
    for (char c : composed.Code())
        if (isBinaryByte(static_cast<std::uint8_t>(c))) Fail(where + ": the composed text holds a control byte");
    TQRCode back;
    back.SetSymbolEnabled(false);
    back.SetBinaryOperation(true);
    back.SetCode(composed.Code());
    if (!back.BinaryOperation()) Fail(where + ": the composed text " + Hex(composed.Code()) + " does not decode");
    if (memoryOf(back) != bytes) Fail(where + ": " + Hex(bytes) + " composed to " + Hex(composed.Code()) + " decodes to " + Hex(memoryOf(back)));
    Require(back.Binary(), where + ": the decoded text lost Binary");
}

void checkCompose(const std::string& bytes, std::uint8_t pick)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.LoadFromMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (bytes.empty()) {
        Require(q.Len() == 0 && q.Code().empty() && q.Memory() == nullptr, "an empty block changed the component");
        return;
    }
    requireZeroTail(q, "compose");
    checkComposed(q, bytes, "LoadFromMemory");

    // A write of Data composes again from the changed bytes.
    const std::size_t index = pick % bytes.size();
    const auto value = static_cast<std::uint8_t>(bytes[bytes.size() - 1 - index] ^ pick);
    q.SetData(static_cast<std::int32_t>(index), value);
    std::string changed = bytes;
    changed[index] = static_cast<char>(value);
    checkComposed(q, changed, "SetData");
}

} // namespace

int tessmaru::fuzz::Code(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    checkParse(rest, (data[0] & 1) != 0);
    checkCompose(rest, static_cast<std::uint8_t>(data[0] >> 1));
    return 0;
}
