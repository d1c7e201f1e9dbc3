// SPDX-License-Identifier: MIT
// The whole component under a random program of property writes, data, events,
// clipboard traffic and reads: nothing may crash, leak or read out of bounds, no
// exception may come out but the ones a program asks for, and afterwards the
// component still paints a symbol that zxing-cpp reads.
//
// Input: a program of byte-coded operations (opcode, then its operands). Values
// are drawn from the valid range, just beyond it and the ends of int32. Event
// handlers run a short program of their own (one nested write) or throw.
//
// The component bounds nothing (the tool does): the interpreter skips a write
// that would make it allocate a picture or PBM text of more than a few ten MB or
// encode more than about a thousand large symbols per paint.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "Bitmap.h"
#include "Clipboard.h"
#include "Errors.h"
#include "FuzzCheck.h"
#include "Harnesses.h"
#include "QRCode.h"
#include "SymbolReaders.h"

using namespace tessmaru;
using namespace tessmaru::fuzz;

namespace {

constexpr std::int64_t maxPictureBytes = 32 << 20;
constexpr std::int64_t maxPbmBytes = 16 << 20;
constexpr std::int64_t maxModulesPerPaint = 1'000'000;
constexpr int maxOps = 48;
constexpr int maxDepth = 2;

// What a handler throws when the program asks it to.
struct Thrown : std::runtime_error {
    Thrown() : std::runtime_error("thrown by a handler") {}
};

class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool empty() const { return n_ == 0; }
    std::uint8_t u8()
    {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    std::uint16_t u16()
    {
        const std::uint16_t hi = u8();
        return static_cast<std::uint16_t>(hi << 8 | u8());
    }
    // Small values, values around the edges of the usual ranges, and the ends of int32.
    std::int32_t anyInt()
    {
        switch (u8() % 8) {
        case 0: return std::numeric_limits<std::int32_t>::min();
        case 1: return std::numeric_limits<std::int32_t>::max();
        case 2: return -static_cast<std::int32_t>(u16());
        case 3: return u16();
        case 4: return static_cast<std::int32_t>(u16()) << 12;
        default: return static_cast<std::int8_t>(u8());
        }
    }
    std::int32_t in(std::int32_t lo, std::int32_t hi) { return lo + static_cast<std::int32_t>(u16() % (hi - lo + 1)); }
    std::string text(std::size_t max)
    {
        const std::size_t len = u16() % (max + 1);
        std::string s;
        for (std::size_t i = 0; i < len && !empty(); ++i) s += static_cast<char>(u8());
        return s;
    }
    std::vector<std::uint8_t> take(std::size_t n)
    {
        std::vector<std::uint8_t> v;
        while (n-- > 0 && !empty()) v.push_back(u8());
        return v;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

// The sizes a paint would work on, to skip writes beyond the harness's budget.
struct Shape {
    std::int64_t version, pxmag, count, column, len, up, down, left, right, x, y;
    bool match;
};

Shape shapeOf(const TQRCode& q)
{
    return {q.Version(), q.Pxmag(), q.Count(), q.Column(), q.Len(), q.SymbolSpaceUp(), q.SymbolSpaceDown(),
            q.SymbolSpaceLeft(), q.SymbolSpaceRight(), q.SymbolLeft(), q.SymbolTop(), q.Match()};
}

// The component's 32-bit pixel arithmetic wraps around.
std::int64_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

std::int64_t cellsOf(const Shape& s) { return std::clamp<std::int64_t>(std::min(s.count, std::max<std::int64_t>(s.len, 1)), 1, 1024); }
std::int64_t sideOf(const Shape& s) { return (17 + 4 * std::clamp<std::int64_t>(s.version, 1, 40) + 8) * s.pxmag; }

bool affordable(const Shape& s)
{
    const std::int64_t cells = cellsOf(s), n = 17 + 4 * s.version;
    if (cells * n * n > maxModulesPerPaint) return false;
    if (!s.match) return true; // the picture keeps the control's size
    const std::int64_t w = sideOf(s), cols = std::min(s.column, cells), rows = (cells + s.column - 1) / s.column;
    const std::int64_t width = wrap(wrap(cols * wrap(w + s.left + s.right)) + s.x);
    const std::int64_t height = wrap(wrap(rows * wrap(w + s.up + s.down)) + s.y);
    // 32-bit pixels; the bitmap refuses more than 2 GiB.
    const std::int64_t pixels = std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0);
    return pixels <= maxPictureBytes / 4 || pixels > INT32_MAX / 4;
}

class Program {
public:
    Program(TQRCode& q, Reader& in) : q_(q), in_(in) {}

    void Run()
    {
        for (int i = 0; i < maxOps && !in_.empty(); ++i) {
            const std::uint8_t op = in_.u8();
            try {
                Step(op, in_);
            } catch (const Thrown&) {
                Require(throwing_, "a handler's exception came out, but no handler throws");
            } catch (const ERangeError& e) {
                Require(rangeExpected_, std::string("unexpected range error: ") + e.what());
            } catch (const Exception& e) {
                Require(std::string(e.what()).find("too large") != std::string::npos,
                        std::string("exception out of op ") + std::to_string(op % opCount) + ": " + e.what());
            }
            rangeExpected_ = false;
        }
    }

private:
    static constexpr int opCount = 40;

    // One operation; the handlers' nested writes come here too.
    void Step(std::uint8_t op, Reader& in)
    {
        Shape s = shapeOf(q_);
        switch (op % opCount) {
        case 0: { const std::string t = in.text(1200); s.len = static_cast<std::int64_t>(t.size()); if (affordable(s)) q_.SetCode(t); break; }
        case 1: q_.SetBinaryOperation(in.u8() & 1); break;
        case 2: { const std::string t = in.text(1200); s.len = static_cast<std::int64_t>(t.size()); if (affordable(s)) q_.LoadFromMemory(t.data(), static_cast<std::int32_t>(t.size())); break; }
        case 3: { const std::int32_t i = in.anyInt(); rangeExpected_ = i < 0 || i >= q_.Len(); q_.SetData(i, in.u8()); break; }
        case 4: { const auto m = static_cast<TQRMode>(in.u8() % 4); s.count = m == qrSingle ? 1 : m == qrConnect ? std::clamp<std::int64_t>(s.count, 2, 16) : m == qrPlus ? std::clamp<std::int64_t>(s.count, 2, 1024) : s.count; if (affordable(s)) q_.SetMode(m); break; }
        case 5: { const std::int32_t v = in.u8() & 1 ? in.in(-2, 1030) : in.anyInt(); s.count = v; if (v < 1 || v > 1024 || affordable(s)) q_.SetCount(v); break; }
        case 6: { const std::int32_t v = in.u8() & 1 ? in.in(-2, 40) : in.anyInt(); s.column = v; if (v < 1 || v > 1024 || affordable(s)) q_.SetColumn(v); break; }
        case 7: q_.SetNumbering(static_cast<TNumbering>(in.u8() % 5)); break;
        case 8: q_.SetCommentUp(in.text(48)); break;
        case 9: q_.SetCommentDown(in.text(48)); break;
        case 10: q_.SetCommentUpLoc(static_cast<TLocation>(in.u8() % 4)); break;
        case 11: q_.SetCommentDownLoc(static_cast<TLocation>(in.u8() % 4)); break;
        case 12: s.x = in.anyInt(); if (affordable(s)) q_.SetSymbolLeft(static_cast<std::int32_t>(s.x)); break;
        case 13: s.y = in.anyInt(); if (affordable(s)) q_.SetSymbolTop(static_cast<std::int32_t>(s.y)); break;
        case 14: s.up = in.anyInt(); if (affordable(s)) q_.SetSymbolSpaceUp(static_cast<std::int32_t>(s.up)); break;
        case 15: s.down = in.anyInt(); if (affordable(s)) q_.SetSymbolSpaceDown(static_cast<std::int32_t>(s.down)); break;
        case 16: s.left = in.anyInt(); if (affordable(s)) q_.SetSymbolSpaceLeft(static_cast<std::int32_t>(s.left)); break;
        case 17: s.right = in.anyInt(); if (affordable(s)) q_.SetSymbolSpaceRight(static_cast<std::int32_t>(s.right)); break;
        case 18: { const std::int32_t v = in.in(-1, 42); s.version = v; if (v < 1 || v > 40 || affordable(s)) q_.SetVersion(v); break; }
        case 19: q_.SetEmode(in.in(-3, 4)); break;
        case 20: q_.SetEclevel(in.in(-1, 4)); break;
        case 21: q_.SetMasktype(in.in(-2, 8)); break;
        case 22: { const std::int32_t v = in.in(-1, 11); s.pxmag = v; if (v < 1 || v > 10 || affordable(s)) q_.SetPxmag(v); break; }
        case 23: { static constexpr std::int32_t angles[] = {0, 90, 180, 270, 45, -90, 360, 1}; q_.SetAngle(angles[in.u8() % 8]); break; }
        case 24: q_.SetReverse(in.u8() & 1); break;
        case 25: s.match = in.u8() & 1; if (affordable(s)) q_.SetMatch(s.match); break;
        case 26: q_.SetTransparent(in.u8() & 1); break;
        case 27: q_.SetSymbolColor(static_cast<TColor>(in.u16()) << 8); break;
        case 28: q_.SetBackColor(static_cast<TColor>(in.u16())); break;
        case 29: q_.SetSymbolPicture(static_cast<TPictures>(in.u8() % 4)); break;
        case 30: q_.SetSymbolEnabled(in.u8() & 1); break;
        case 31: q_.SetSymbolDebug(in.u8() & 1); break;
        case 32: q_.SetClearOption(in.u8() & 1); break;
        case 33: q_.RepaintSymbol(); CheckSeries(); break;
        case 34: q_.Clear(); break;
        case 35: ReadPBM(); break;
        case 36: Arm(in); break;
        case 37: { TFont f = q_.ComFont(); f.Height = in.in(-60, 60); if (in.u8() & 1) f.Name = "IPAPGothic"; q_.SetComFont(&f); break; }
        case 38: q_.SetClipWatch(in.u8() & 1); break;
        default: Clipboard(in); break;
        }
    }

    // A handler on one of the four events: one nested write, or a throw.
    void Arm(Reader& in)
    {
        const std::uint8_t which = in.u8();
        TNotifyWatchEvent handler;
        if (which & 4) {
            throwing_ = true;
            handler = [](TQRCode&, bool) { throw Thrown(); };
        } else if (which & 8) {
            handler = {};
        } else {
            handler = [this, program = in.take(8)](TQRCode&, bool) {
                if (depth_ >= maxDepth) return;
                ++depth_;
                Reader nested(program.data(), program.size());
                const std::uint8_t op = nested.u8();
                // A handler's own program does not arm handlers or touch the clipboard.
                if (op % opCount != 36 && op % opCount < 38) Step(op, nested);
                --depth_;
            };
        }
        switch (which & 3) {
        case 0: q_.OnChangeCode = handler; break;
        case 1: q_.OnPaintSymbol = handler; break;
        case 2: q_.OnPaintedSymbol = handler; break;
        default: q_.OnChangedCode = handler; break;
        }
        armed_ = q_.OnChangeCode || q_.OnPaintSymbol || q_.OnPaintedSymbol || q_.OnChangedCode;
        if (!armed_) throwing_ = false;
    }

    // The component copies or pastes; another program copies its picture or a text,
    // which a watching component follows.
    void Clipboard(Reader& in)
    {
        switch (in.u8() % 4) {
        case 0: q_.CopyToClipboard(); return;
        case 1: {
            Shape s = shapeOf(q_);
            s.len = static_cast<std::int64_t>(tessmaru::Clipboard().AsText().size());
            if (affordable(s)) q_.PasteFromClipboard();
            return;
        }
        case 2: tessmaru::Clipboard().Assign(q_.Picture); return;
        default: break;
        }
        const std::string t = in.text(64);
        Shape s = shapeOf(q_);
        s.len = static_cast<std::int64_t>(t.size());
        if (affordable(s)) tessmaru::Clipboard().SetAsText(t);
    }

    // The text takes Count as it stands: written with painting off, no split has cut
    // it to the data.
    void ReadPBM()
    {
        const Shape s = shapeOf(q_);
        const std::int64_t w = sideOf(s), n = 17 + 4 * s.version;
        if (s.count * w * (2 * w + 32) > maxPbmBytes || s.count * n * n > maxModulesPerPaint) return;
        q_.GetPBM();
    }

    // After a plain repaint: the split's promises.
    void CheckSeries()
    {
        if (armed_ || !q_.SymbolEnabled()) return;
        const std::int32_t count = q_.Count(), len = q_.Len();
        Require(count >= 1 && count <= 1024, "Count out of range after a paint: " + std::to_string(count));
        Require(q_.Offset(0) == 0 && q_.Offset(count) == len, "offsets do not span the data");
        for (std::int32_t k = 1; k <= count && len > 0; ++k)
            Require(q_.Offset(k) > q_.Offset(k - 1), "offsets do not rise at " + std::to_string(k));
        Require(count == 1 ? q_.Mode() == qrSingle : count > 16 ? q_.Mode() == qrPlus : q_.Mode() != qrSingle,
                "Mode does not suit Count " + std::to_string(count));
    }

    TQRCode& q_;
    Reader& in_;
    int depth_ = 0;
    bool throwing_ = false;
    bool armed_ = false;
    bool rangeExpected_ = false;
};

// Whatever the program did, the component paints a readable symbol afterwards.
void checkStillUsable(TQRCode& q)
{
    q.OnChangeCode = q.OnPaintSymbol = q.OnPaintedSymbol = q.OnChangedCode = nullptr;
    q.SetClipWatch(false);
    q.SetSymbolEnabled(false);
    q.SetSymbolDebug(false);
    q.SetSymbolLeft(0);
    q.SetSymbolTop(0);
    q.SetSymbolSpaceUp(0);
    q.SetSymbolSpaceDown(0);
    q.SetSymbolSpaceLeft(0);
    q.SetSymbolSpaceRight(0);
    q.SetMatch(true);
    q.SetSymbolPicture(picBMP);
    q.SetAngle(0);
    q.SetReverse(false);
    q.SetSymbolColor(clBlack);
    q.SetBackColor(clWhite);
    q.SetCommentUp("");
    q.SetCommentDown("");
    q.SetMode(qrSingle);
    q.SetVersion(3);
    q.SetPxmag(2);
    q.SetEmode(-1);
    q.SetMasktype(-1);
    q.SetBinaryOperation(false);
    q.SetCode("STILL USABLE");
    q.SetSymbolEnabled(true);
    Require(q.SymbolDisped(), "the component no longer paints a symbol");
    const TBitmap* b = q.Picture.AsBitmap();
    Require(b != nullptr && b->PixelFormat() == pf32bit, "the final picture is not a 32-bit bitmap");
    const auto found = oracle::ReadWithZXing(oracle::GrayFromBgra(b->ScanLine(0), b->Width(), b->Height(), static_cast<int>(b->RowBytes())));
    Require(found.size() == 1 && std::string(found[0].bytes.begin(), found[0].bytes.end()) == "STILL USABLE",
            "the final symbol does not read back");
}

} // namespace

void tessmaru::fuzz::InitSeries()
{
    // Exceptions from clipboard notices go to the standard report: a handler's
    // throw is the only one a program may cause.
    SetExceptionReport([](const std::string& message) {
        Require(message == Thrown().what() || message.find("too large") != std::string::npos ||
                    message.find("is not within the valid range") != std::string::npos,
                "reported from a clipboard notice: " + message);
    });
}

int tessmaru::fuzz::Series(const std::uint8_t* data, std::size_t size)
{
    tessmaru::Clipboard().Clear();
    Reader in(data, size);
    {
        auto q = std::make_unique<TQRCode>();
        Program(*q, in).Run();
        checkStillUsable(*q);
    }
    tessmaru::Clipboard().Clear();
    return 0;
}
