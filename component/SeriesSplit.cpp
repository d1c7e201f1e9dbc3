// Cutting the data into the pieces of a series, and the check of the series.
#include <string>

#include "CodePage.h"
#include "Errors.h"
#include "QRCode.h"

namespace tessmaru {
namespace {

constexpr bool inTrailSet(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The length of the run of lead bytes that ends just before a position, for
// positions that never decrease: one pass over the data for the whole split, where
// scanning back from every cut could cost the whole data each time.
class LeadRun {
public:
    explicit LeadRun(const std::uint8_t* data) : data_(data) {}
    std::int32_t before(std::int32_t p)
    {
        for (; pos_ < p; ++pos_) run_ = IsLeadByte(data_[pos_]) ? run_ + 1 : 0;
        return run_;
    }

private:
    const std::uint8_t* data_;
    std::int32_t pos_ = 0, run_ = 0;
};

} // namespace

void TQRCode::SplitCode()
{
    if (FLen < FCount) FCount = FLen;
    if (FCount < 1) FCount = 1;
    if (FCount > 1024) FCount = 1024;

    std::int32_t n = FLen / FCount;
    if (FLen > n * FCount && FLen > (n + 1) * (FCount - 1)) ++n;

    offsets[0] = 0;
    std::int32_t k = 1;
    LeadRun leads(FMemory.data());
    for (std::int32_t p = n; k < FCount && p < FLen; ++k, p += n) {
        // The second byte of a double-byte character follows an odd run of lead bytes.
        if (leads.before(p) % 2 == 1 && inTrailSet(FMemory[p])) {
            if (offsets[k - 1] < p - 1) --p;      // the character goes to the next piece
            else if (p + 1 >= FLen) break;        // no room for a further cut
            else ++p;                             // the character stays in this piece
        }
        offsets[k] = p;
    }
    offsets[k] = FLen;
    FCount = k;

    if (FCount == 1) FMode = qrSingle;
    else if (FCount > 16) FMode = qrPlus;
    else if (FMode == qrSingle) FMode = qrConnect;
}

void TQRCode::CheckParameters()
{
    // The first failing test gives the name; a name of digits is an offsets index.
    auto fail = [](const std::string& name, std::int32_t value) {
        throw Exception("Illegal " + name + " : " + std::to_string(value));
    };
    auto failOffset = [&](std::int32_t i) { fail("Offset[" + std::to_string(i) + "]", offsets[i]); };

    if (FLen < 0) fail("Len", FLen);
    if (FCount < 1 || FCount > 1024) fail("Count", FCount);
    if (FMode > qrPlus) fail("Mode", FMode);
    if (FColumn < 1 || FColumn > 1024) fail("Column", FColumn);
    if (FLen == 0) {
        if (FCount != 1) fail("Count", FCount);
        if (FMode != qrSingle) fail("Mode", FMode);
        if (offsets[0] != 0) failOffset(0);
        if (offsets[1] != 0) failOffset(1);
    } else {
        if (FLen < FCount) fail("Count", FCount);
        if (FMode == qrSingle && FCount != 1) fail("Count", FCount);
        if (FMode == qrConnect && (FCount < 2 || FCount > 16)) fail("Count", FCount);
        if (FMode == qrPlus && (FCount < 2 || FCount > 1024)) fail("Count", FCount);
        if (offsets[0] != 0) failOffset(0);
        if (offsets[FCount] != FLen) failOffset(FCount);
        for (std::int32_t i = 1; i <= FCount; ++i)
            if (offsets[i] <= offsets[i - 1]) failOffset(i);
    }
    if (FMode == qrConnect && FLen / FCount <= MaxSource) {
        std::uint8_t parity = 0;
        for (std::int32_t i = 0; i < FLen; ++i) parity ^= FMemory[i];
        FParity = parity;
    }
}

} // namespace tessmaru
