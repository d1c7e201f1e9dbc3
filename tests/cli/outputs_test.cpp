// SPDX-License-Identifier: MIT
// The tool's outputs as a user meets them: quiet zones, scales and exact sizes in
// every format, each file rendered by a real reader's renderer and read back by
// both decoders.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sstream>

#include "ExternalTools.h"
#include "InProcess.h"
#include "SymbolReaders.h"
#include "ToolRun.h"

using namespace tessmaru;
using namespace tessmaru::oracle;
using tessmaru::tooltest::Result;
using tessmaru::tooltest::slurp;

namespace {

class Outputs : public ::testing::Test {
protected:
    void SetUp() override { dir_ = tooltest::makeTempDir("tessmaru-outputs"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Result tool(const std::vector<std::string>& args, const std::string& input = "")
    {
        return tooltest::runTool(TESSMARU_CLI, dir_, args, input);
    }
    std::string path(const std::string& name) const { return dir_ + name; }

    static std::string quote(const std::string& a)
    {
        std::string q = "'";
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

    // The file drawn as a reader's renderer draws it, one pixel a pixel (a point a
    // pixel for EPS and PDF), as a gray PNG: the readers' own way in.
    GrayImage rendered(const std::string& file, const std::string& type)
    {
        const std::string png = file + ".rendered.png", svg = file + ".converted.svg";
        std::string command;
        if (type == "png") return LoadPng(file);
        if (type == "bmp" || type == "pbm") command = "convert " + quote(file) + " " + quote(png);
        if (type == "svg") command = "rsvg-convert -b white -o " + quote(png) + " " + quote(file);
        if (type == "emf")
            command = "emf2svg-conv -i " + quote(file) + " -o " + quote(svg) + " && rsvg-convert -b white -o " + quote(png) +
                      " " + quote(svg);
        if (type == "wmf")
            command = "wmf2svg -o " + quote(svg) + " " + quote(file) + " && rsvg-convert -b white -o " + quote(png) + " " +
                      quote(svg);
        if (type == "eps")
            command = "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=pnggray -sOutputFile=" + quote(png) + " " +
                      quote(file);
        if (type == "pdf-gs")
            command = "gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -sDEVICE=pnggray -sOutputFile=" + quote(png) + " " + quote(file);
        if (type == "pdf")
            command = "pdftoppm -r 72 -gray -png -singlefile " + quote(file) + " " + quote(file + ".rendered");
        EXPECT_FALSE(command.empty()) << type;
        command += " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return LoadPng(png);
    }

    std::string dir_;
};

// On a white page with room around it, as a picture without a quiet zone is read.
GrayImage onPage(const GrayImage& image, int room)
{
    GrayImage page(image.width + 2 * room, image.height + 2 * room);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) page.at(x + room, y + room) = image.at(x, y);
    return page;
}

// Both readers find the one symbol of data.
void expectReads(const GrayImage& image, const std::string& data)
{
    const auto zx = ReadWithZXing(image);
    ASSERT_EQ(zx.size(), 1u) << "zxing-cpp";
    EXPECT_EQ(std::string(zx[0].bytes.begin(), zx[0].bytes.end()), data);
    const auto zb = ReadWithZBar(image);
    ASSERT_EQ(zb.size(), 1u) << "zbar";
    EXPECT_EQ(std::string(zb[0].begin(), zb[0].end()), data);
}

bool darkAt(const GrayImage& g, int x, int y) { return g.at(x, y) < 128; }

// Version 2 (25 modules) at 3 pixels a module in every picture format, with the
// component's quiet zone, none and others: the size, the first dark pixel (the
// finder pattern's corner) and the reading.
TEST_F(Outputs, MarginsInEveryPictureFormat)
{
    TESSMARU_REQUIRE_TOOLS("convert", "rsvg-convert", "emf2svg-conv", "wmf2svg", "zbarimg");
    const std::string data = "MARGIN 0123456789";
    for (const std::string type : {"png", "bmp", "pbm", "svg", "emf", "wmf"})
        for (const int margin : {0, 4, 2, 11}) {
            SCOPED_TRACE(type + ", margin " + std::to_string(margin));
            const std::string file = path("m" + std::to_string(margin) + "." + type);
            std::vector<std::string> args = {"-v", "2", "-s", "3", "-o", file, data};
            if (margin != 4) args.insert(args.begin(), {"--margin", std::to_string(margin)});
            const Result r = tool(args);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const GrayImage g = rendered(file, type);
            // The metafiles keep the component's extra pixel each way.
            const int side = (25 + 2 * margin) * 3 + (type == "emf" || type == "wmf" ? 1 : 0);
            if (type != "emf" && type != "wmf") {
                EXPECT_EQ(g.width, side);
                EXPECT_EQ(g.height, side);
            }
            // wmf2svg draws at a size of its own.
            const int q = 3 * margin;
            if (type != "wmf") {
                EXPECT_TRUE(darkAt(g, q, q));
                EXPECT_TRUE(darkAt(g, q + 2, q + 2));
                if (margin > 0) EXPECT_FALSE(darkAt(g, q - 1, q - 1));
            }
            expectReads(onPage(g, 12), data);
        }
}

// The terminal drawing is as wide as the symbol and its margin; the PBM text is
// the component's, quiet zone 4, whatever else the tool draws.
TEST_F(Outputs, MarginOnTheTerminalAndNotInThePbmText)
{
    for (const int margin : {0, 1, 4}) {
        const Result r = tool({"-t", "utf8", "-v", "1", "--margin", std::to_string(margin), "TERM"});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string first = r.out.substr(0, r.out.find('\n'));
        std::size_t chars = 0;
        for (const char c : first) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_EQ(chars, static_cast<std::size_t>(21 + 2 * margin)) << margin;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), (21 + 2 * margin + 1) / 2 + 1) << margin;
    }
    const Result pbm = tool({"-t", "pbmtext", "--margin", "2", "-o", path("x.txt"), "PBM"});
    EXPECT_EQ(pbm.code, 2);
    EXPECT_NE(pbm.err.find("--margin 2"), std::string::npos) << pbm.err;
    EXPECT_EQ(tool({"-o", "-", "--margin", "4", "PBM"}).code, 0);
    EXPECT_EQ(tool({"--margin", "101", "-o", path("x.png"), "PBM"}).code, 2);
    EXPECT_EQ(tool({"--margin", "-1", "-o", path("x.png"), "PBM"}).code, 2);
}

// The first and last dark pixel of the picture's top finder row, and its size.
struct Box {
    int width, height, first, last;
};
Box boxOf(const GrayImage& g)
{
    int first = -1, last = -1;
    for (int d = 0; d < std::min(g.width, g.height) && first < 0; ++d)
        if (darkAt(g, d, d)) first = d;
    for (int d = std::min(g.width, g.height) - 1; d >= 0 && last < 0; --d)
        if (darkAt(g, d, first)) last = d;
    return {g.width, g.height, first, last};
}

// Scales beyond the component's 10; --size as the largest scale that fits, the
// pixels left over in the quiet zone, the odd one right and below.
TEST_F(Outputs, LargeScalesAndExactSizes)
{
    TESSMARU_REQUIRE_TOOLS("rsvg-convert", "zbarimg");
    const std::string data = "SIZE";
    struct Case {
        std::vector<std::string> args;
        int side, first, last; // version 1 (21 modules): the finder's outer corner pixels
    };
    const Case cases[] = {
        {{"-s", "11"}, 29 * 11, 44, 44 + 21 * 11 - 1},
        {{"-s", "100", "--margin", "1"}, 23 * 100, 100, 100 + 2100 - 1},
        {{"--size", "100"}, 100, 6 + 12, 100 - 7 - 12 - 1},                     // scale 3, 13 left over
        {{"--size", "29"}, 29, 4, 24},                                          // scale 1, none
        {{"--size", "30", "--margin", "0"}, 30, 4, 30 - 5 - 1},                 // 21 at 1, 9 left over
        {{"--size", "1001", "--margin", "2"}, 1001, 2 * 40, 1001 - 1 - 80 - 1}, // 25 at 40, 1 left over
    };
    for (const Case& c : cases)
        for (const std::string type : {"png", "svg"}) {
            std::string shown;
            for (const auto& a : c.args) shown += a + " ";
            SCOPED_TRACE(shown + type);
            const std::string file = path("size." + type);
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"-v", "1", "-o", file, data});
            const Result r = tool(args);
            ASSERT_EQ(r.code, 0) << r.err;
            const GrayImage g = rendered(file, type);
            const Box b = boxOf(g);
            EXPECT_EQ(b.width, c.side);
            EXPECT_EQ(b.height, c.side);
            EXPECT_EQ(b.first, c.first);
            EXPECT_EQ(b.last, c.last);
            // zbar reads from 2 pixels a module on.
            if (c.side <= 1100 && c.side >= 50) expectReads(onPage(g, 40), data);
        }
}

TEST_F(Outputs, SizesAndScalesThatAreUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--size", "28", "-v", "1", "-o", path("x.png")}, "the smallest is 29"},
        {{"--size", "28", "-v", "3", "--margin", "0", "-o", path("x.png")}, "the smallest is 29"},
        {{"--size", "36", "-v", "3", "-o", path("x.png")}, "the smallest is 37"},
        {{"--size", "100", "-s", "2", "-o", path("x.png")}, "either --size or --scale"},
        {{"--size", "100", "--series", "connect", "-o", path("x.png")}, "single symbol"},
        {{"--size", "100", "--comment-up", "c", "-o", path("x.png")}, "--comment-up"},
        {{"-s", "11", "-t", "pbmtext", "-o", path("x.txt")}, "--scale 11"},
        {{"-s", "101", "-o", path("x.png")}, "1 to 100"},
        {{"-s", "0", "-o", path("x.png")}, "1 to 100"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("DATA");
        const Result r = tool(args);
        EXPECT_EQ(r.code, 2) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The message names the version the search found.
    const Result found = tool({"--size", "20", "-o", path("x.png"), std::string(40, 'x')});
    EXPECT_EQ(found.code, 2);
    EXPECT_NE(found.err.find("version 3"), std::string::npos) << found.err;
}

// The size guard counts what the picture takes: a one-bit picture an eighth of a
// byte a pixel, a 32-bit one (transparent, or with text) four bytes.
TEST_F(Outputs, TheSizeGuardCountsTheBytesOfThePicture)
{
    std::ostringstream out, err;
    int code = 0;
    const std::string file = path("guard.png");
    auto runWith = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"-v", "1", "-s", "64", "-o", file, "GUARD"});
        auto o = tooltest::parseInProcess(args, out, err, code);
        EXPECT_TRUE(o.has_value()) << err.str();
        o->maxOutputBytes = std::uint64_t{1} << 20; // 1856 x 1856 pixels: 0.43 MB at one bit, 13.8 MB at 32
        err.str("");
        return cli::Run(*o, out, err);
    };
    EXPECT_EQ(runWith({}), 0) << err.str();
    EXPECT_EQ(boxOf(LoadPng(file)).width, 1856);
    EXPECT_EQ(runWith({"--transparent"}), 1);
    EXPECT_NE(err.str().find("1856 x 1856"), std::string::npos) << err.str();
}

} // namespace
