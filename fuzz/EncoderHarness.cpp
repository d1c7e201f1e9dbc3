// SPDX-License-Identifier: MIT
// The encoder with any bytes, version, level, mode, mask and structured append
// header. MakeSymbol either refuses (-1) or makes a matrix that zxing-cpp reads back
// to exactly the bytes, level, version and header. In a fixed mode qrcodegen is
// the second opinion: it must agree on whether the data fits and, without a
// header, make the same matrix with the same mask.
//
// Without a header, the typed entry (Encode) is asked for the same symbol: it makes
// it exactly when MakeSymbol does, module for module, and asked for the smallest
// version it finds one no larger. Before it, the same encoder makes a Micro QR or
// rMQR symbol of the data (kind, version, level and mask taken from the job's): it
// says its size, a Micro QR symbol reads back to the data, and the model 2 symbol
// after it is still MakeSymbol's.
//
// Input, from the front: version, level and mode, mask and the alphabet the data
// bytes are mapped into, the series header (flag, count, index), the parity, the
// version of a second symbol made by the same encoder; then the data.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qrcodegen.hpp>

#include "Alphabets.h"
#include "Encoder.h"
#include "FamilyVersions.h"
#include "FuzzCheck.h"
#include "Harnesses.h"
#include "SymbolReaders.h"

using namespace tessmaru;
using namespace tessmaru::fuzz;

namespace {

struct Job {
    int version = 1;
    int level = 0;
    int emode = -1;
    int mask = -1;
    bool connect = false;
    int count = 2, index = 1, parity = 0;
    std::string data;
};

std::vector<bool> bitsOf(std::uint32_t value, int n)
{
    std::vector<bool> bits;
    for (int i = n - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
    return bits;
}

// The data as qrcodegen segments in the fixed mode, or nothing when the mode cannot
// take it. A structured append header is 20 bits; an ECI segment of 16 data bits
// costs the same (4 + 0 + 16) and stands in for it in the size count.
std::optional<std::vector<qrcodegen::QrSegment>> fixedSegments(const Job& job)
{
    using qrcodegen::QrSegment;
    std::vector<QrSegment> segs;
    if (job.connect) segs.push_back(QrSegment::makeEci(200));
    const std::string& d = job.data;
    switch (job.emode) {
    case modeNumeric:
        if (d.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        segs.push_back(QrSegment::makeNumeric(d.c_str()));
        break;
    case modeAlnum:
        if (d.find_first_not_of(alnumChars) != std::string::npos) return std::nullopt;
        segs.push_back(QrSegment::makeAlphanumeric(d.c_str()));
        break;
    case modeByte: segs.push_back(QrSegment::makeBytes({d.begin(), d.end()})); break;
    default: {
        if (d.size() % 2 != 0) return std::nullopt;
        std::vector<bool> bits;
        for (std::size_t i = 0; i < d.size(); i += 2) {
            const auto v = kanjiValue(static_cast<std::uint8_t>(d[i]), static_cast<std::uint8_t>(d[i + 1]));
            if (!v) return std::nullopt;
            const std::vector<bool> b = bitsOf(static_cast<std::uint32_t>(*v), 13);
            bits.insert(bits.end(), b.begin(), b.end());
        }
        segs.emplace_back(QrSegment::Mode::KANJI, static_cast<int>(d.size() / 2), std::move(bits));
    }
    }
    return segs;
}

constexpr std::array<qrcodegen::QrCode::Ecc, 4> eccOf = {qrcodegen::QrCode::Ecc::LOW, qrcodegen::QrCode::Ecc::MEDIUM,
                                                         qrcodegen::QrCode::Ecc::QUARTILE, qrcodegen::QrCode::Ecc::HIGH};

std::string describe(const Job& j)
{
    return "version " + std::to_string(j.version) + " level " + "LMQH"[j.level] + " mode " + std::to_string(j.emode) +
           " mask " + std::to_string(j.mask) +
           (j.connect ? " connect " + std::to_string(j.index) + "/" + std::to_string(j.count) + " parity " +
                            std::to_string(j.parity)
                      : "") +
           " data " + Hex(j.data);
}

// In a fixed mode: the same verdict on fitting and, without a header, the same matrix.
void compareWithQrcodegen(const Job& job, const TQREncoder& e, int rc)
{
    const auto segs = fixedSegments(job);
    std::optional<qrcodegen::QrCode> other;
    if (segs) {
        const int mask = rc == 0 ? e.FMasktypeR : (job.mask < 0 ? 0 : job.mask);
        try {
            other = qrcodegen::QrCode::encodeSegments(*segs, eccOf[job.level], job.version, job.version, mask, false);
        } catch (const qrcodegen::data_too_long&) {
        }
    }
    if ((rc == 0) != other.has_value())
        Fail(std::string(rc == 0 ? "made a symbol qrcodegen refuses" : "refused data that fits") + ": " + describe(job));
    if (rc != 0 || job.connect) return;
    const int n = e.Modules();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (e.IsDark(r, c) != other->getModule(c, r))
                Fail("module " + std::to_string(r) + "," + std::to_string(c) + " differs from qrcodegen: " + describe(job));
}

void checkReadBack(const Job& job, const TQREncoder& e)
{
    const oracle::ModuleGrid grid = oracle::GridOf(e.Modules(), [&](int r, int c) { return e.IsDark(r, c); });
    const auto found =
        oracle::ReadWithZXing(oracle::Render(grid, 1, 4), {.pure = true, .tryHarder = false, .maxSymbols = 1});
    // zxing-cpp reports no symbol for one without content.
    if (job.data.empty() && found.empty()) return;
    if (found.size() != 1) Fail("zxing-cpp finds no symbol: " + describe(job));
    const oracle::ZXingSymbol& s = found[0];
    const std::string bytes(s.bytes.begin(), s.bytes.end());
    if (bytes != job.data) Fail("zxing-cpp reads " + Hex(bytes) + ": " + describe(job));
    if (s.level != "LMQH"[job.level]) Fail("zxing-cpp reads another level: " + describe(job));
    if (s.version != job.version) Fail("zxing-cpp measures version " + std::to_string(s.version) + ": " + describe(job));
    const bool header = job.connect ? s.saIndex == job.index - 1 && s.saCount == job.count && s.saParity == job.parity
                                    : s.saIndex == -1;
    if (!header)
        Fail("zxing-cpp reads the header as " + std::to_string(s.saIndex) + "/" + std::to_string(s.saCount) + " parity " +
             std::to_string(s.saParity) + ": " + describe(job));
}

// A Micro QR or rMQR symbol of the job's data from typed.
void makeFamily(const Job& job, TQREncoder& typed)
{
    TQRRequest f;
    f.data = job.data.data();
    f.size = static_cast<std::int32_t>(job.data.size());
    const bool micro = job.version % 2 == 0;
    f.symbology = micro ? TQRSymbology::micro : TQRSymbology::rmqr;
    f.version = micro ? job.version % 5 : job.version % 33;
    f.level = micro ? job.level % 3 : job.level < 2 ? 1 : 3;
    f.mode = job.emode;
    f.mask = micro ? (job.mask < 0 ? -1 : job.mask % 4) : -1;
    const TQRResult r = typed.Encode(f);
    if (!r.ok) return;
    std::int32_t width = 0, height = 0;
    if (!FamilyVersionSize(f.symbology, r.version, width, height) || width != r.width || height != r.height)
        Fail("a family symbol of another size than its version's: " + describe(job));
    if (!micro) return;
    const oracle::ModuleGrid grid = oracle::GridOf(r.width, [&](int row, int c) { return typed.IsDark(row, c); });
    oracle::ZXingOptions options;
    options.pure = true;
    options.microQR = true;
    const auto found = oracle::ReadWithZXing(oracle::Render(grid, 2, 2), options);
    if (found.size() != 1 || std::string(found[0].bytes.begin(), found[0].bytes.end()) != job.data)
        Fail("zxing-cpp does not read the Micro QR symbol " + std::string(FamilyVersionName(f.symbology, r.version)) +
             " back: " + describe(job));
}

void compareTyped(const Job& job, const TQREncoder& e, int rc)
{
    if (job.connect) return;
    static const auto typed = std::make_unique<TQREncoder>(); // reused, as a library user would
    makeFamily(job, *typed);
    TQRRequest q;
    q.data = job.data.data();
    q.size = static_cast<std::int32_t>(job.data.size());
    q.version = job.version;
    q.level = job.level;
    q.mode = job.emode;
    q.mask = job.mask;
    const TQRResult r = typed->Encode(q);
    if (r.ok != (rc == 0))
        Fail(std::string("Encode ") +
             (r.ok ? "made a symbol MakeSymbol refuses" : "refused (" + std::string(r.reason) + ")") + ": " + describe(job));
    if (r.ok) {
        if (r.version != job.version || r.mask != e.FMasktypeR || r.mode != e.FEmodeR)
            Fail("Encode reports version " + std::to_string(r.version) + " mask " + std::to_string(r.mask) + " mode " +
                 std::to_string(r.mode) + ": " + describe(job));
        const int n = e.Modules();
        for (int row = 0; row < n; ++row)
            for (int c = 0; c < n; ++c)
                if (typed->IsDark(row, c) != e.IsDark(row, c))
                    Fail("module " + std::to_string(row) + "," + std::to_string(c) +
                         " differs from Encode's: " + describe(job));
    }
    q.version = 0;
    const TQRResult smallest = typed->Encode(q);
    if (rc == 0 && (!smallest.ok || smallest.version > job.version))
        Fail("Encode's smallest version is " + std::to_string(smallest.version) + ": " + describe(job));
}

void make(TQREncoder& e, const Job& job)
{
    e.FVersion = job.version;
    e.FEclevel = job.level;
    e.FEmode = e.FEmodeR = job.emode;
    e.FMasktype = e.FMasktypeR = job.mask;
    e.FMode = job.connect ? qrConnect : qrSingle;
    e.FCount = job.count;
    e.icount = job.index;
    e.FParity = job.parity;
    std::copy(job.data.begin(), job.data.end(), e.source);
    e.srclen = static_cast<std::int32_t>(job.data.size());
    const int rc = e.MakeSymbol();
    Require(rc == 0 || rc == -1, "MakeSymbol returned " + std::to_string(rc));
    if (job.emode >= 0) compareWithQrcodegen(job, e, rc);
    compareTyped(job, e, rc);
    if (rc != 0) return;
    const bool mask = job.mask >= 0 ? e.FMasktypeR == job.mask : e.FMasktypeR >= 0 && e.FMasktypeR <= 7;
    if (!mask) Fail("mask " + std::to_string(e.FMasktypeR) + " used: " + describe(job));
    if (job.emode >= 0 && e.FEmodeR != job.emode) Fail("a fixed mode changed EmodeR: " + describe(job));
    checkReadBack(job, e);
}

} // namespace

int tessmaru::fuzz::Encoder(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t header = 7;
    if (size < header) return 0;
    Job job;
    job.version = data[0] % 40 + 1;
    job.level = data[1] & 3;
    job.emode = (data[1] >> 2) % 5 - 1;
    job.mask = data[2] % 9 - 1;
    const auto alphabet = static_cast<Alphabet>(data[2] / 9 % alphabets);
    job.connect = (data[3] & 1) != 0;
    job.count = (data[3] >> 1) % 15 + 2;
    job.index = data[4] % job.count + 1;
    job.parity = data[5];
    const bool second = (data[3] & 0x80) != 0;
    job.data = mapped(data + header, size - header, alphabet);
    if (job.data.size() > static_cast<std::size_t>(TQREncoder::MaxSource)) return 0;

    const auto e = std::make_unique<TQREncoder>();
    make(*e, job);
    // The same encoder again, in another version: nothing of the first may linger.
    if (second) {
        job.version = data[6] % 40 + 1;
        make(*e, job);
    }
    return 0;
}
