// SPDX-License-Identifier: MIT
// Code intake: the escape syntax of Code, the data bytes, files and memory blocks.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Errors.h"
#include "FileIO.h"
#include "QRCode.h"

namespace tessmaru {
namespace {

// binaryset: control bytes other than tab, line feed and carriage return.
constexpr bool inBinarySet(std::uint8_t b) { return b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D; }

constexpr std::int32_t hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The lower bound is fixed at 0, so with no data (FLen 0) the message reads "0..-1".
[[noreturn]] void rangeError(std::int32_t index, std::int32_t high)
{
    char msg[96];
    std::snprintf(msg, sizeof msg, "%d is not within the valid range of %d..%d", index, 0, high);
    throw ERangeError(msg);
}

} // namespace

// Positions are 1-based and 0 means not found: '~' in "a~b" from 1 gives 2, from 3 gives 0. A
// start past the end also gives 0, so callers may pass p1 + 1 unchecked.
std::int32_t TQRCode::CharPosFrom(char c, const std::string& s, std::int32_t from)
{
    const auto len = static_cast<std::int32_t>(s.size());
    if (from < 1 || from > len) return 0;
    const std::size_t at = s.find(c, static_cast<std::size_t>(from - 1));
    return at == std::string::npos ? 0 : static_cast<std::int32_t>(at) + 1;
}

// The assign zeroes the whole block first, which leaves four zero bytes behind the data. bytes may
// be null when n is 0, but must not point into FMemory, which is overwritten before the copy.
void TQRCode::SetMemory(const std::uint8_t* bytes, std::int32_t n)
{
    FMemory.assign(static_cast<std::size_t>(n) + 4, 0);
    if (n > 0) std::memcpy(FMemory.data(), bytes, static_cast<std::size_t>(n));
}

// Fills FMemory and FBinary from FCode and returns the byte count; the caller stores it in FLen.
// With escapes on, "A~0D1B~B" has its tildes at 2 and 7, four digits between them, and gives the 4
// bytes 41 0D 1B 42. FBinary becomes true through 1B, since 0D is not in the binary set.
std::int32_t TQRCode::ParseCode()
{
    const auto L = static_cast<std::int32_t>(FCode.size());
    FBinary = false;
    if (L == 0) {
        SetMemory(nullptr, 0);
        return 0;
    }
    if (FBinaryOperation) {
        std::string out;
        out.reserve(FCode.size());
        bool binary = false, ok = true;
        for (std::int32_t a = 1; a <= L;) {
            const std::int32_t p1 = CharPosFrom('~', FCode, a);
            if (p1 == 0) {
                out.append(FCode, static_cast<std::size_t>(a - 1), std::string::npos);
                break;
            }
            const std::int32_t p2 = CharPosFrom('~', FCode, p1 + 1);
            // A missing closing tilde or an odd number of digits makes the whole code plain text,
            // not just this group.
            if (p2 == 0 || (p2 - p1 - 1) % 2 != 0) {
                ok = false;
                break;
            }
            out.append(FCode, static_cast<std::size_t>(a - 1), static_cast<std::size_t>(p1 - a));
            // "~~" stands for one literal tilde; the digit loop below then has nothing to do.
            if (p2 == p1 + 1) out += '~';
            // i is a 1-based position, so FCode[i - 1] is the first digit of the pair and FCode[i]
            // the second: "1B" gives 1 * 16 + 11 = 27.
            for (std::int32_t i = p1 + 1; ok && i < p2; i += 2) {
                const std::int32_t hi = hexValue(FCode[i - 1]), lo = hexValue(FCode[i]);
                // The byte built from a bad digit is still appended, but out is dropped as soon as
                // ok is false.
                if (hi < 0 || lo < 0) ok = false;
                const auto b = static_cast<std::uint8_t>(hi * 16 + lo);
                out += static_cast<char>(b);
                binary = binary || inBinarySet(b);
            }
            if (!ok) break;
            a = p2 + 1;
        }
        if (ok) {
            FBinary = binary;
            SetMemory(reinterpret_cast<const std::uint8_t*>(out.data()), static_cast<std::int32_t>(out.size()));
            return static_cast<std::int32_t>(out.size());
        }
        // After a malformed escape the option switches itself off and the characters of FCode
        // become the data as they stand.
        FBinaryOperation = false;
    }
    SetMemory(reinterpret_cast<const std::uint8_t*>(FCode.data()), L);
    return L;
}

// The reverse of ParseCode: rebuilds FCode from the FLen bytes of FMemory, so both must be set
// before the call. The bytes themselves stay as they are.
std::int32_t TQRCode::ComposeCode()
{
    FBinary = false;
    if (FLen == 0) {
        FCode.clear();
        return FLen;
    }
    const std::uint8_t* data = FMemory.data();
    for (std::int32_t i = 0; i < FLen && !FBinary; ++i) FBinary = inBinarySet(data[i]);
    if (!FBinary) {
        FCode.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(FLen));
        return FLen;
    }
    // The text now holds escapes, so the option must be on for a later ParseCode to give the same
    // bytes back.
    FBinaryOperation = true;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<std::size_t>(FLen) + 8);
    // Neighbouring control bytes share one pair of tildes: 41 1B 02 7E becomes "A~1B02~~~", where
    // the last two tildes are the doubled literal one.
    bool group = false;
    for (std::int32_t i = 0; i < FLen; ++i) {
        const std::uint8_t b = data[i];
        if (inBinarySet(b)) {
            if (!group) text += '~';
            group = true;
            text += hex[b >> 4];
            text += hex[b & 15];
            continue;
        }
        if (group) text += '~';
        group = false;
        text += static_cast<char>(b);
        if (b == '~') text += '~';
    }
    if (group) text += '~';
    FCode = std::move(text);
    return FLen;
}

std::uint8_t TQRCode::Data(std::int32_t Index) const
{
    if (Index < 0 || Index >= FLen) rangeError(Index, FLen - 1);
    return FMemory[static_cast<std::size_t>(Index)];
}

// Code is recomposed to match the changed byte. Unlike SetCode, this does not call DoChangeCode or
// DoChangedCode.
void TQRCode::SetData(std::int32_t Index, std::uint8_t Value)
{
    if (Index < 0 || Index >= FLen) rangeError(Index, FLen - 1);
    FMemory[static_cast<std::size_t>(Index)] = Value;
    FLen = ComposeCode();
    Paint();
}

// Index FCount is valid because piece k spans offsets[k - 1] to offsets[k], so a series of FCount
// pieces has FCount + 1 bounds.
std::int32_t TQRCode::Offset(std::int32_t Index) const
{
    if (Index < 0 || Index > FCount) rangeError(Index, FCount);
    return offsets[Index];
}

// Automatic mode (-1) has no capacity of its own and is counted as alphanumeric.
std::int32_t TQRCode::GetCapacity() const
{
    return SegmentCapacity(FEmodeR == -1 ? modeAlnum : FEmodeR) * FCount;
}

void TQRCode::LoadFromFile(const std::string& FileName)
{
    if (!FileExists(FileName)) return;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(FileName);
    // The limit keeps the length plus the four trailing zero bytes within 32 bits. It is tested
    // before FLen changes, so a refused file leaves the old data in place.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX - 4))
        throw EFileError("Cannot read file \"" + FileName + "\": larger than 2 GiB");
    FLen = static_cast<std::int32_t>(bytes.size());
    SetMemory(bytes.data(), FLen);
    ComposeCode();
    Paint();
}

void TQRCode::SaveToFile(const std::string& FileName) const
{
    WriteWholeFile(FileName, FMemory.data(), static_cast<std::size_t>(FLen));
}

// A null pointer or a count of zero or less keeps the current data, so this cannot be used to
// empty it.
void TQRCode::LoadFromMemory(const void* Ptr, std::int32_t Count)
{
    if (Ptr == nullptr || Count <= 0) return;
    FLen = Count;
    SetMemory(static_cast<const std::uint8_t*>(Ptr), Count);
    ComposeCode();
    Paint();
}

} // namespace tessmaru
