// SPDX-License-Identifier: MIT
// The readers themselves, on symbols made by qrcodegen: exact bytes (no text
// conversion), level, version from the outline in any quarter turn or mirror,
// several symbols in one picture, and the picture helpers.
#include <gtest/gtest.h>

#include <qrcodegen.hpp>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "GrayImage.h"
#include "SymbolReaders.h"

using namespace tessmaru::oracle;
using qrcodegen::QrCode;
using qrcodegen::QrSegment;

namespace {

// Encodes known bytes with qrcodegen, paints the modules through GridOf and Render, and checks
// that the readers return the same bytes, level and version. Version and level are pinned when
// encoding, so they can be compared exactly. Further tests turn and mirror the grid, join two
// symbols in one picture, damage a symbol beyond repair, and pass a picture through BGRA and PNG.
ModuleGrid gridOf(const QrCode& q)
{
    // qrcodegen takes x before y, so column and row swap places here.
    return GridOf(q.getSize(), [&](int r, int c) { return q.getModule(c, r); });
}

QrCode symbolOf(const Bytes& data, int version, QrCode::Ecc level)
{
    // Equal minimum and maximum fix the version, -1 leaves the mask to the encoder, and false
    // stops it from raising the level when there is room, which would break the level checks.
    return QrCode::encodeSegments({QrSegment::makeBytes(data)}, level, version, version, -1, false);
}

// Bytes that a text conversion would change: high bytes, NUL, invalid UTF-8.
Bytes awkwardBytes(std::size_t n)
{
    Bytes b;
    // The sequence starts 80 27 CE 75, and a leading 80 is never valid UTF-8. NUL first appears at
    // index 128, so only inputs of 129 bytes or more contain it.
    for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>((i * 167 + 0x80) & 0xFF));
    return b;
}

// The grid turned by quarter turns clockwise, then mirrored left to right.
ModuleGrid turned(const ModuleGrid& g, int quarters, bool mirror)
{
    ModuleGrid out = g;
    for (int r = 0; r < g.side; ++r)
        for (int c = 0; c < g.side; ++c) {
            // Works backwards from the target module to its source, so the mirror, applied last,
            // is undone first. With side 21 and one quarter turn, target (0, 20) reads source (0,
            // 0): the top left corner moves to the top right.
            int sr = r, sc = mirror ? g.side - 1 - c : c;
            for (int k = 0; k < quarters; ++k) {
                const int t = sr;
                sr = g.side - 1 - sc;
                sc = t;
            }
            out.dark[static_cast<std::size_t>(r) * g.side + c] = g.at(sr, sc);
        }
    return out;
}

TEST(OracleReaders, GiveExactBytesLevelAndVersion)
{
    struct Case {
        int version;
        QrCode::Ecc level;
        char letter;
        int scale;
    };
    const Case cases[] = {
        {1, QrCode::Ecc::LOW, 'L', 1},    {2, QrCode::Ecc::MEDIUM, 'M', 2},  {6, QrCode::Ecc::QUARTILE, 'Q', 3},
        {7, QrCode::Ecc::HIGH, 'H', 2},   {21, QrCode::Ecc::MEDIUM, 'M', 2}, {40, QrCode::Ecc::LOW, 'L', 1},
        {40, QrCode::Ecc::HIGH, 'H', 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + c.letter + " scale " + std::to_string(c.scale));
        const Bytes data = awkwardBytes(static_cast<std::size_t>(c.version) * 5);
        const GrayImage img = Render(gridOf(symbolOf(data, c.version, c.level)), c.scale);
        for (const bool pure : {true, false}) {
            const auto found = ReadWithZXing(img, {.pure = pure});
            ASSERT_EQ(found.size(), 1u) << "pure " << pure;
            EXPECT_EQ(found[0].bytes, data) << Hex(found[0].bytes);
            EXPECT_EQ(found[0].level, c.letter);
            EXPECT_EQ(found[0].version, c.version);
            EXPECT_EQ(found[0].saIndex, -1);
            EXPECT_EQ(found[0].saCount, -1);
            EXPECT_EQ(found[0].saParity, -1);
        }
        if (c.scale == 1) continue; // below zbar's reach
        const auto zbar = ReadWithZBar(img);
        ASSERT_EQ(zbar.size(), 1u);
        EXPECT_EQ(zbar[0], data) << Hex(zbar[0]);
    }
}

TEST(OracleReaders, MeasureTheVersionInEveryTurnAndMirror)
{
    // Version 9 has 53 modules, 159 pixels at scale 3. The finder edge runs 21 pixels, so the
    // reader computes 7 * 159 / 21 = 53 and (53 - 17) / 4 = 9.
    const Bytes data = awkwardBytes(40);
    const ModuleGrid grid = gridOf(symbolOf(data, 9, QrCode::Ecc::MEDIUM));
    for (int quarters = 0; quarters < 4; ++quarters)
        for (const bool mirror : {false, true}) {
            SCOPED_TRACE(std::to_string(quarters * 90) + " degrees" + (mirror ? " mirrored" : ""));
            const auto found = ReadWithZXing(Render(turned(grid, quarters, mirror), 3));
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].bytes, data);
            EXPECT_EQ(found[0].version, 9);
        }
}

TEST(OracleReaders, FindEverySymbolOfAPicture)
{
    const Bytes a = {'f', 'i', 'r', 's', 't'}, b = awkwardBytes(30);
    const GrayImage left = Render(gridOf(symbolOf(a, 3, QrCode::Ecc::LOW)), 3);
    const GrayImage right = Render(gridOf(symbolOf(b, 5, QrCode::Ecc::HIGH)), 3);
    // The pictures are 111 and 135 pixels wide. Their own quiet zones leave 8 light modules
    // between the symbols, and the area below the shorter one stays white.
    GrayImage both(left.width + right.width, std::max(left.height, right.height));
    for (int y = 0; y < left.height; ++y)
        for (int x = 0; x < left.width; ++x) both.at(x, y) = left.at(x, y);
    for (int y = 0; y < right.height; ++y)
        for (int x = 0; x < right.width; ++x) both.at(left.width + x, y) = right.at(x, y);

    auto found = ReadWithZXing(both);
    ASSERT_EQ(found.size(), 2u);
    // The order in which the reader reports symbols is not relied on.
    if (found[0].bytes != a) std::swap(found[0], found[1]);
    EXPECT_EQ(found[0].bytes, a);
    EXPECT_EQ(found[0].version, 3);
    EXPECT_EQ(found[0].level, 'L');
    EXPECT_EQ(found[1].bytes, b);
    EXPECT_EQ(found[1].version, 5);
    EXPECT_EQ(found[1].level, 'H');
    EXPECT_EQ(ReadWithZBar(both).size(), 2u);
}

TEST(OracleReaders, FindNothingInABlankOrBrokenPicture)
{
    EXPECT_TRUE(ReadWithZXing(GrayImage(100, 100)).empty());
    EXPECT_TRUE(ReadWithZBar(GrayImage(100, 100)).empty());
    // Finder patterns intact, every data module of the lower half inverted: more
    // errors than any level corrects.
    ModuleGrid g = gridOf(symbolOf(awkwardBytes(20), 4, QrCode::Ecc::HIGH));
    // Side is 33, so this inverts rows 16 to 24 from column 9 on. The lower left finder pattern
    // starts at row 26 and stays whole.
    for (int r = g.side / 2; r < g.side - 8; ++r)
        for (int c = 9; c < g.side; ++c) g.dark[static_cast<std::size_t>(r) * g.side + c] = !g.at(r, c);
    EXPECT_TRUE(ReadWithZXing(Render(g)).empty());
}

TEST(OraclePictures, BgraAndPngGiveTheSameGray)
{
    const GrayImage img = Render(gridOf(symbolOf(awkwardBytes(12), 2, QrCode::Ecc::QUARTILE)), 2);
    // A BGRA raster with padded rows: dark red modules, light yellow background.
    const int stride = img.width * 4 + 8;
    // The 8 padding bytes of each row keep the value 0x55, so a conversion that ignored the stride
    // would drift out of step from the second row.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(stride) * img.height, 0x55);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            std::uint8_t* p = &bgra[static_cast<std::size_t>(y) * stride + 4 * x];
            // Dark comes out as gray 29 and light as 224, on either side of the 128 threshold used
            // below. Alpha 0 shows that transparency plays no part.
            const bool dark = img.at(x, y) == 0;
            p[0] = dark ? 0x00 : 0x40, p[1] = dark ? 0x00 : 0xF0, p[2] = dark ? 0x60 : 0xFF, p[3] = 0;
        }
    const GrayImage gray = GrayFromBgra(bgra.data(), img.width, img.height, stride);
    ASSERT_EQ(gray.width, img.width);
    ASSERT_EQ(gray.height, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) ASSERT_EQ(gray.at(x, y) < 128, img.at(x, y) == 0) << x << "," << y;

    // The process id keeps test programs running at the same time from sharing the file.
    const std::string path = ::testing::TempDir() + "readers_test_" + std::to_string(::getpid()) + ".png";
    SavePng(img, path);
    const GrayImage back = LoadPng(path);
    std::remove(path.c_str());
    EXPECT_EQ(back.width, img.width);
    EXPECT_EQ(back.height, img.height);
    EXPECT_EQ(back.pixels, img.pixels);
    // The file was removed above, so this takes the path where the header cannot be read.
    EXPECT_THROW(LoadPng(path), std::runtime_error);
}

} // namespace
