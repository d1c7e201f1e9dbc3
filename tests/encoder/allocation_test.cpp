// SPDX-License-Identifier: MIT
// Nothing is allocated while a symbol is made: the global operator new of this
// test program counts, and the count stays where it was across MakeSymbol, for
// every version, level and mode, and across the component's chain of one symbol
// (its series driver and painter), once its picture has the size it keeps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "Encoder.h"
#include "QRCode.h"
#include "SampleData.h"

namespace {

std::atomic<long> allocations{0};

void* counted(std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* countedAligned(std::size_t n, std::align_val_t a)
{
    ++allocations;
    const auto align = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}

// Allocations made while work runs.
template <class Work>
long allocationsDuring(Work work)
{
    const long before = allocations.load();
    work();
    return allocations.load() - before;
}

} // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new(std::size_t n, std::align_val_t a) { return countedAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return countedAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace tessmaru;
using namespace tessmaru::sample;

namespace {

constexpr std::uint32_t seed = 0xA110C8ED;
constexpr std::int32_t modes[] = {-1, modeNumeric, modeAlnum, modeByte, modeKanji};

TEST(ChainAllocations, MakeSymbolAllocatesNothing)
{
    Rng rng = announcedRng(seed);
    // The counter itself must see the allocations it is meant to catch.
    EXPECT_EQ(allocationsDuring([] { delete new int(1); }), 1);

    auto e = std::make_unique<TQREncoder>();
    for (std::int32_t version = 1; version <= 40; ++version)
        for (std::int32_t level = 0; level < 4; ++level)
            for (const std::int32_t mode : modes) {
                const std::int32_t mask = static_cast<std::int32_t>(rng.below(9)) - 1;
                configure(*e, version, level, mode, mask);
                const std::int32_t capacity = e->Level().capacity[mode == -1 ? modeByte : mode];
                load(*e, mode == -1
                             ? mixedText(rng, static_cast<std::size_t>(capacity))
                             : singleMode(rng, mode,
                                          static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(capacity) + 1))));
                std::int32_t result = 0;
                EXPECT_EQ(allocationsDuring([&] { result = e->MakeSymbol(); }), 0)
                    << symbolName(version, level) << " " << modeName(mode) << " mask " << mask;
                if (mode != -1) {
                    EXPECT_EQ(result, 0);
                }
            }
}

TEST(ChainAllocations, TheMinimalCutAllocatesNothing)
{
    Rng rng = announcedRng(seed + 1);
    auto e = std::make_unique<TQREncoder>();
    e->FSplit = splitMinimal;
    for (std::int32_t version = 1; version <= 40; ++version)
        for (std::int32_t level = 0; level < 4; ++level) {
            configure(*e, version, level, -1, -1);
            e->FEci = level % 2 ? eciUTF8 : 0;
            load(*e, mixedText(rng, static_cast<std::size_t>(e->SegmentCapacity(modeByte))));
            std::int32_t result = -1;
            EXPECT_EQ(allocationsDuring([&] { result = e->MakeSymbol(); }), 0) << symbolName(version, level);
            EXPECT_EQ(result, 0) << symbolName(version, level);
        }
}

// Nor is anything allocated by the typed entry, with a version given or searched.
TEST(ChainAllocations, EncodeAllocatesNothing)
{
    Rng rng = announcedRng(seed + 2);
    auto e = std::make_unique<TQREncoder>();
    for (std::int32_t level = 0; level < 4; ++level)
        for (const std::int32_t mode : modes)
            for (const std::int32_t version : {0, 1 + static_cast<std::int32_t>(rng.below(40))}) {
                const std::int32_t capacity = e->vertable[40].levels[level].capacity[mode == -1 ? modeByte : mode];
                const auto count = static_cast<std::int32_t>(rng.below(static_cast<std::uint32_t>(capacity) + 1));
                const Bytes data = mode == -1 ? mixedText(rng, static_cast<std::size_t>(count))
                                              : singleMode(rng, mode, count);
                const TQRRequest q = requestOf(data, version, level, mode, static_cast<std::int32_t>(rng.below(9)) - 1);
                bool ok = false;
                EXPECT_EQ(allocationsDuring([&] { ok = e->Encode(q).ok; }), 0)
                    << "version " << version << " level " << level << " " << modeName(mode) << " mask " << q.mask;
                if (version == 0) {
                    EXPECT_TRUE(ok);
                }
            }
}

// Nor for Micro QR and rMQR, every version and level, a new size each time.
TEST(ChainAllocations, FamilySymbolsAllocateNothing)
{
    Rng rng = announcedRng(seed + 3);
    auto e = std::make_unique<TQREncoder>();
    for (const TQRSymbology kind : {TQRSymbology::micro, TQRSymbology::rmqr})
        for (std::int32_t version = 0; version <= (kind == TQRSymbology::micro ? 4 : 32); ++version)
            for (const std::int32_t level : {0, 1, 2, 3}) {
                const Bytes data = mixedText(rng, 1 + rng.below(kind == TQRSymbology::micro ? 8 : 40));
                TQRRequest q = requestOf(data, version, level, -1, -1);
                q.symbology = kind;
                EXPECT_EQ(allocationsDuring([&] { (void)e->Encode(q); }), 0) << "version " << version << " level " << level;
            }
}

// The component as a window uses it: Match, 8 pixels a module, a version-40 text.
struct Component {
    TQRCode qr;
    explicit Component(std::int32_t angle)
    {
        qr.SetSymbolEnabled(false);
        qr.SetMatch(true);
        qr.SetPxmag(8);
        qr.SetVersion(40);
        qr.SetAngle(angle);
        qr.SetCode(std::string(2900, 'q'));
        qr.SetSymbolEnabled(true); // the first paint gives the picture its size
    }
};

TEST(ChainAllocations, TheComponentsChainAllocatesNothing)
{
    Component c(0);
    ASSERT_TRUE(c.qr.SymbolDisped());
    // The dry run of the version search, from the series driver's start to its end.
    long during = -1;
    long start = 0;
    c.qr.OnPaintSymbol = [&](TQRCode&, bool) { start = allocations.load(); };
    c.qr.OnPaintedSymbol = [&](TQRCode&, bool) { during = allocations.load() - start; };
    c.qr.SetSymbolDebug(true);
    c.qr.SetVersion(40);
    EXPECT_TRUE(c.qr.SymbolDisped());
    EXPECT_EQ(during, 0) << "dry run";
    // And the paint itself, upright, into the picture it already has.
    c.qr.SetSymbolDebug(false);
    c.qr.SetVersion(40);
    EXPECT_TRUE(c.qr.SymbolDisped());
    EXPECT_EQ(during, 0) << "paint";
}

} // namespace
