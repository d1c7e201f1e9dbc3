// SPDX-License-Identifier: MIT
// The PBM text of a series against its layout: "P1", the mode line, the size line,
// then for each symbol made two empty lines and W pixel lines of W tokens, the
// quiet zone 4 x Pxmag wide, each module a Pxmag square of the matrix that a
// separate encoder makes for that piece; 3 + S x (2 + W) lines in all, S being the
// symbols before the first that cannot be made. Reading it touches neither the
// picture nor the events, and a second read gives the same text.
//
// Input: version, level and mode, mask and alphabet, Pxmag, series mode, count
// (two bytes), code page; then the data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Alphabets.h"
#include "CodePage.h"
#include "Encoder.h"
#include "FuzzCheck.h"
#include "Harnesses.h"
#include "QRCode.h"

using namespace tessmaru;
using namespace tessmaru::fuzz;

namespace {

constexpr std::int64_t maxPbmBytes = 512 << 10;
constexpr std::int64_t maxModules = 600'000;
// Above this a series is read at one pixel a module: Pxmag only repeats each pixel
// and line, which the smaller pictures check at every Pxmag, and the time of a run
// goes with the length of its text.
constexpr std::int64_t maxScaledPbmBytes = 128 << 10;

struct Settings {
    int version, level, emode, mask, pxmag, count;
    TQRMode mode;
};

void setUp(TQRCode& q, const Settings& s, const std::string& data)
{
    q.SetSymbolEnabled(false);
    q.SetVersion(s.version);
    q.SetEclevel(s.level);
    q.SetEmode(s.emode);
    q.SetMasktype(s.mask);
    q.SetPxmag(s.pxmag);
    q.SetMode(s.mode);
    q.SetCount(s.count);
    q.LoadFromMemory(data.data(), static_cast<std::int32_t>(data.size()));
    // A dry run cuts the series without painting it.
    q.SetSymbolDebug(true);
    q.SetSymbolEnabled(true);
}

// The pixel line of module row r (or of the quiet zone for r < 0) as it must read,
// into line (whose room is kept from row to row), each module asked of the
// encoder once.
void expectedLine(const TQREncoder& e, int r, int pxmag, std::string& line)
{
    const int n = e.Modules();
    line.assign(static_cast<std::size_t>(2 * (n + 8) * pxmag), ' ');
    for (std::size_t x = 1; x < line.size(); x += 2) line[x] = '0';
    for (int c = 0; r >= 0 && c < n; ++c)
        if (e.IsDark(r, c))
            for (int x = (c + 4) * pxmag; x < (c + 5) * pxmag; ++x) line[static_cast<std::size_t>(2 * x + 1)] = '1';
}

void checkBlock(const std::vector<std::string>& pbm, std::size_t at, const TQREncoder& e, int pxmag, int k)
{
    const int n = e.Modules(), w = (n + 8) * pxmag;
    const std::string where = "symbol " + std::to_string(k) + ": ";
    Require(pbm[at].empty() && pbm[at + 1].empty(), where + "no two empty lines before the block");
    std::string quiet, line;
    expectedLine(e, -1, pxmag, quiet);
    for (int y = 0; y < w; ++y) {
        const int r = y / pxmag - 4;
        const bool inside = r >= 0 && r < n;
        if (inside && y % pxmag == 0) expectedLine(e, r, pxmag, line);
        const std::string& got = pbm[at + 2 + static_cast<std::size_t>(y)];
        if (got != (inside ? line : quiet))
            Fail(where + "pixel line " + std::to_string(y) + " differs from the matrix (" + std::to_string(got.size()) +
                 " characters)");
    }
}

int parityOf(const std::string& data)
{
    int p = 0;
    for (char c : data) p ^= static_cast<std::uint8_t>(c);
    return p;
}

} // namespace

int tessmaru::fuzz::Pbm(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t header = 8;
    if (size < header) return 0;
    Settings s{data[0] % 40 + 1,
               data[1] & 3,
               (data[1] >> 2) % 5 - 1,
               data[2] % 9 - 1,
               data[3] % 10 + 1,
               (data[5] << 8 | data[6]) % 1024 + 1,
               static_cast<TQRMode>(data[4] % 3)};
    const std::string bytes = mapped(data + header, size - header, static_cast<Alphabet>(data[2] / 9 % alphabets));
    SetAnsiCodePage(data[7] & 1 ? "utf-8" : "932");

    const std::int64_t n = 17 + 4 * s.version;
    const std::int64_t cells =
        std::max<std::int64_t>(1, std::min<std::int64_t>(s.count, static_cast<std::int64_t>(bytes.size())));
    auto textBytes = [&] {
        const std::int64_t w = (n + 8) * s.pxmag;
        return cells * w * (2 * w + 32);
    };
    if (textBytes() > maxScaledPbmBytes) s.pxmag = 1;
    if (textBytes() > maxPbmBytes || cells * n * n > maxModules) return 0;

    TQRCode q;
    setUp(q, s, bytes);
    int events = 0;
    q.OnChangeCode = q.OnPaintSymbol = q.OnPaintedSymbol = q.OnChangedCode = [&](TQRCode&, bool) { ++events; };
    const TGraphic* picture = q.Picture.Graphic();
    const std::int32_t pictureWidth = picture ? picture->Width() : -1;

    const std::vector<std::string> pbm = q.GetPBM();
    Require(events == 0, "reading PBM fired an event");
    Require(q.Picture.Graphic() == picture && (picture ? picture->Width() : -1) == pictureWidth,
            "reading PBM touched the picture");

    static constexpr const char* modeWord[] = {"Single", "Connect", "Plus"};
    const int w = static_cast<int>((n + 8) * s.pxmag);
    Require(pbm.size() >= 3, "fewer than three header lines");
    Require(pbm[0] == "P1", "line 1 is not P1");
    Require(pbm[1] == std::string(modeWord[q.Mode()]) + " Mode (Count = " + std::to_string(q.Count()) + ")",
            "mode line: " + pbm[1]);
    Require(pbm[2] == std::to_string(w) + " " + std::to_string(w), "size line: " + pbm[2]);

    const std::string memory =
        q.Memory() ? std::string(reinterpret_cast<const char*>(q.Memory()), static_cast<std::size_t>(q.Len())) : "";
    const int parity = parityOf(memory);
    if (q.Mode() == qrConnect) Require(q.Parity() == parity, "Parity is not the XOR of the data");

    // The symbols a separate encoder makes from the same pieces: two encoders in
    // turn, so that the one that made the last symbol still holds it when the next
    // piece fails. They are made once for every input: an encoder's symbol does not
    // depend on the one before (the encoder tests hold it to that), and a fresh pair
    // of their size cost more than the rest of a small input.
    static const std::unique_ptr<TQREncoder> encoders[2] = {std::make_unique<TQREncoder>(), std::make_unique<TQREncoder>()};
    std::size_t made = 0;
    for (int k = 1; k <= q.Count(); ++k) {
        const std::int32_t from = q.Offset(k - 1), len = q.Offset(k) - from;
        if (len > TQREncoder::MaxSource) break;
        TQREncoder* const e = encoders[made % 2].get();
        e->FVersion = s.version;
        e->FEclevel = s.level;
        e->FEmode = e->FEmodeR = s.emode;
        e->FMasktype = e->FMasktypeR = s.mask;
        e->FMode = q.Mode();
        e->FCount = q.Count();
        e->FParity = parity;
        e->icount = k;
        std::copy(memory.begin() + from, memory.begin() + from + len, e->source);
        e->srclen = len;
        if (e->MakeSymbol() != 0) break;
        const std::size_t at = 3 + made * static_cast<std::size_t>(2 + w);
        Require(pbm.size() >= at + 2 + static_cast<std::size_t>(w), "the text ends inside symbol " + std::to_string(k));
        checkBlock(pbm, at, *e, s.pxmag, k);
        ++made;
    }
    Require(pbm.size() == 3 + made * static_cast<std::size_t>(2 + w),
            std::to_string(pbm.size()) + " lines for " + std::to_string(made) + " symbols of side " + std::to_string(w));
    // The matrix holds the last symbol made.
    if (made > 0) {
        const TQREncoder& last = *encoders[(made - 1) % 2];
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (q.ModuleDark(r, c) != last.IsDark(r, c)) Fail("the matrix is not the last symbol made");
    }
    // Once more for a short series (each read remakes every symbol).
    if (made <= 2) Require(q.GetPBM() == pbm, "a second read gives another text");
    return 0;
}
