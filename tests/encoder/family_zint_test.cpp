// SPDX-License-Identifier: MIT
// Micro QR and rMQR module for module against zint, with version, level and mask
// forced, for every version and level and every mode the version has, on texts of
// one mode: one character, half the most, and the most the symbol holds.
#include <gtest/gtest.h>
#include <iconv.h>
#include <zint.h>

#include <memory>
#include <string>
#include <vector>

#include "Encoder.h"
#include "FamilySamples.h"
#include "FamilyVersions.h"

namespace {

using namespace tessmaru;
using Bytes = std::vector<std::uint8_t>;

// Shift JIS to UTF-8, which zint takes in its Unicode mode and turns back into
// Shift JIS for its kanji mode.
std::string Utf8FromShiftJis(const Bytes& sjis)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    // A two-byte Shift JIS character takes at most three bytes in UTF-8, so twice the input's size
    // is room enough: two kanji are 4 bytes in and up to 6 of the 8 out.
    std::string out(sjis.size() * 2, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(sjis.data()));
    char* o = out.data();
    std::size_t inLeft = sjis.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // iconv counts outLeft down as it writes, so this cuts the unused zeros off the end; left
    // there, zint would be given them as data.
    out.resize(out.size() - outLeft);
    return out;
}

// Owns one zint symbol and frees it on every way out, the early return of a failed ASSERT
// included.
struct ZintSymbol {
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s{ZBarcode_Create(), ZBarcode_Delete};
    // zint packs eight modules to a byte, the lowest bit leftmost: column 10 is bit 2 of byte 1.
    bool dark(int row, int column) const { return (s->encoded_data[row][column >> 3] >> (column & 7)) & 1; }
};

// zint's symbol of text as kind, version, level and mask (-1: zint's choice).
bool ZintEncode(ZintSymbol& z, TQRSymbology kind, int version, int level, int mode, int mask, const Bytes& text)
{
    z.s->symbology = kind == TQRSymbology::micro ? BARCODE_MICROQR : BARCODE_RMQR;
    // zint counts levels from 1 where the request counts from 0, so M goes from 1 to 2 and H from
    // 3 to 4.
    z.s->option_1 = level + 1;
    z.s->option_2 = version;
    // The mask sits above the low byte, one higher than its number, because 0 there leaves the
    // choice to zint: mask 0 is 0x100 and mask 3 is 0x400.
    z.s->option_3 = mask >= 0 ? (mask + 1) << 8 : 0;
    if (mode == modeKanji) {
        z.s->input_mode = UNICODE_MODE;
        const std::string utf8 = Utf8FromShiftJis(text);
        // Codes below ZINT_ERROR are warnings, with which zint still makes the symbol.
        return ZBarcode_Encode(z.s.get(), reinterpret_cast<const unsigned char*>(utf8.data()),
                               static_cast<int>(utf8.size())) < ZINT_ERROR;
    }
    // Bytes go in as they are, with no conversion between character sets.
    z.s->input_mode = DATA_MODE;
    return ZBarcode_Encode(z.s.get(), text.data(), static_cast<int>(text.size())) < ZINT_ERROR;
}

// Every module alike; the first difference in the message.
testing::AssertionResult SameModules(const TQREncoder& e, const TQRResult& r, const ZintSymbol& z)
{
    // Sizes come first, so that the loops below compare only modules both symbols have.
    if (z.s->width != r.width || z.s->rows != r.height)
        return testing::AssertionFailure()
               << "zint " << z.s->width << "x" << z.s->rows << ", ours " << r.width << "x" << r.height;
    // The count goes up only where the modules differ, since && stops before it otherwise; the
    // position is kept when the count was still 0.
    int differ = 0;
    std::string first;
    for (int i = 0; i < r.height; ++i)
        for (int j = 0; j < r.width; ++j)
            if (e.IsDark(i, j) != z.dark(i, j) && differ++ == 0)
                first = "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
    if (differ == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ << " modules differ, the first at " << first;
}

// Returns void because the ASSERT macros need it; the first one to fail ends the whole comparison
// for this kind.
void CompareKind(TQRSymbology kind, int versions, std::vector<int> masks)
{
    TQREncoder e;
    int compared = 0;
    for (int v = 1; v <= versions; ++v)
        for (const int level : sample::LevelsOf(kind, v))
            for (const int mode : sample::ModesOf(kind, v)) {
                const int most = sample::MostChars(e, kind, v, level, mode);
                // With a most of 5 these are 1, 3 and 5 characters; odd lengths also try the
                // shorter last groups of digits and letters.
                for (const int n : {1, (most + 1) / 2, most}) {
                    if (n == 0) continue;
                    const Bytes text = sample::OneModeText(mode, n);
                    for (const int mask : masks) {
                        SCOPED_TRACE(std::string(FamilyVersionName(kind, v)) + " level " + "LMQH"[level] + " mode " +
                                     std::to_string(mode) + ", " + std::to_string(n) + " characters, mask " +
                                     std::to_string(mask));
                        // The mode is left automatic (-1), so this also checks that the encoder
                        // settles on the mode the text was made for.
                        const TQRResult r = e.Encode(sample::FamilyRequest(kind, text, v, level, -1, mask));
                        ASSERT_TRUE(r.ok) << r.reason;
                        // A new symbol for each case, so no option or module of the last one
                        // carries over.
                        ZintSymbol z;
                        ASSERT_TRUE(ZintEncode(z, kind, v, level, mode, mask, text)) << z.s->errtxt;
                        EXPECT_TRUE(SameModules(e, r, z));
                        ++compared;
                    }
                }
            }
    std::cout << compared << " symbols compared\n";
}

// The final -1 compares the automatic choice: both encoders must arrive at the same mask.
TEST(FamilyAgainstZint, MicroQREveryVersionLevelModeAndMask) { CompareKind(TQRSymbology::micro, 4, {0, 1, 2, 3, -1}); }

// rMQR has a single mask, so there is nothing to force.
TEST(FamilyAgainstZint, RMQREverySizeLevelAndMode) { CompareKind(TQRSymbology::rmqr, 32, {-1}); }

} // namespace

// rMQR with an ECI designator of each length (8, 16 and 24 bits) before bytes.
TEST(FamilyAgainstZint, RMQRWithECI)
{
    TQREncoder e;
    const Bytes text = sample::OneModeText(modeByte, 20);
    int compared = 0;
    // A designator of 8 bits reaches 127 and one of 16 bits 16383, so these values take one length
    // each.
    for (const int eci : {26, 899, 123456})
        for (const int v : {15, 22, 32})
            for (const int level : {1, 3}) {
                SCOPED_TRACE(std::string(FamilyVersionName(TQRSymbology::rmqr, v)) + " ECI " + std::to_string(eci));
                TQRRequest q = sample::FamilyRequest(TQRSymbology::rmqr, text, v, level);
                q.eci = eci;
                const TQRResult r = e.Encode(q);
                ASSERT_TRUE(r.ok) << r.reason;
                ZintSymbol z;
                // Set here field by field, as ZintEncode takes no ECI.
                z.s->symbology = BARCODE_RMQR;
                z.s->option_1 = level + 1;
                z.s->option_2 = v;
                z.s->eci = eci;
                z.s->input_mode = DATA_MODE;
                ASSERT_LT(ZBarcode_Encode(z.s.get(), text.data(), static_cast<int>(text.size())), ZINT_ERROR) << z.s->errtxt;
                EXPECT_TRUE(SameModules(e, r, z));
                ++compared;
            }
    EXPECT_EQ(compared, 18);
}
