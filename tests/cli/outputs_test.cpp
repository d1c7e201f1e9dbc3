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
#include "OptionTable.h"
#include "Outputs.h"
#include "SymbolReaders.h"
#include "TempFolder.h"
#include "ToolRun.h"

using namespace tessmaru;
using namespace tessmaru::oracle;
using tessmaru::tooltest::Result;
using tessmaru::tooltest::slurp;
using tessmaru::tooltest::spit;

namespace {

class Outputs : public ::testing::Test {
protected:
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
            command = "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -dGraphicsAlphaBits=4 -sDEVICE=pnggray -sOutputFile=" +
                      quote(png) + " " + quote(file);
        if (type == "pdf-gs")
            command = "gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -dGraphicsAlphaBits=4 -sDEVICE=pnggray -sOutputFile=" +
                      quote(png) + " " + quote(file);
        if (type == "pdf")
            command = "pdftoppm -r 72 -gray -png -singlefile " + quote(file) + " " + quote(file + ".rendered");
        EXPECT_FALSE(command.empty()) << type;
        command += " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return LoadPng(png);
    }

    test::TempFolder folder_{"tessmaru-outputs"};
    const std::string dir_ = folder_.path();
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
    TESSMARU_REQUIRE_TOOLS("convert", "rsvg-convert", "emf2svg-conv", "wmf2svg", "gs", "pdftoppm");
    const std::string data = "MARGIN 0123456789";
    // pdf-gs: the PDF file drawn by Ghostscript, pdf by Poppler.
    for (const std::string type : {"png", "bmp", "pbm", "svg", "emf", "wmf", "eps", "pdf", "pdf-gs"})
        for (const int margin : {0, 4, 2, 11}) {
            SCOPED_TRACE(type + ", margin " + std::to_string(margin));
            const std::string file = path("m" + std::to_string(margin) + "." + type.substr(0, 3));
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
                if (margin > 0) {
                    EXPECT_FALSE(darkAt(g, q - 1, q - 1));
                }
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

// The bytes between the first "what" and the end of its line.
std::string lineAfter(const std::string& text, const std::string& what)
{
    const auto at = text.find(what);
    if (at == std::string::npos) return "";
    const auto from = at + what.size();
    return text.substr(from, text.find_first_of("\n]", from) - from);
}

// Sizes on paper: a pixel a point by default, or --dpi pixels an inch (SVG in
// millimetres, its view box in pixels); drawn at that resolution, the pixels again.
TEST_F(Outputs, PagesHaveTheDrawingsSizeInPoints)
{
    TESSMARU_REQUIRE_TOOLS("gs", "pdftoppm", "rsvg-convert");
    const std::string data = "PAGE 0123456789 page";
    for (const int dpi : {0, 300, 600}) {
        SCOPED_TRACE("dpi " + std::to_string(dpi));
        std::vector<std::string> base = {"-v", "2", "-l", "M"}; // 25 + 8 modules at 8: 264 pixels
        if (dpi) base.insert(base.end(), {"--dpi", std::to_string(dpi)});
        for (const char* ext : {"eps", "pdf", "svg"}) {
            std::vector<std::string> args = base;
            args.insert(args.end(), {"-o", path(std::string("p.") + ext), data});
            const Result r = tool(args);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
        const std::string points = dpi == 0 ? "264" : dpi == 300 ? "63.36" : "31.68";
        EXPECT_EQ(lineAfter(slurp(path("p.eps")), "%%HiResBoundingBox: "), "0 0 " + points + " " + points);
        EXPECT_EQ(lineAfter(slurp(path("p.pdf")), "/MediaBox ["), "0 0 " + points + " " + points);
        const std::string svg = slurp(path("p.svg"));
        const std::string length = dpi == 0 ? "264" : dpi == 300 ? "22.352mm" : "11.176mm";
        EXPECT_NE(svg.find("width=\"" + length + "\" height=\"" + length + "\" viewBox=\"0 0 264 264\""), std::string::npos)
            << svg.substr(0, 300);
        // Drawn at the resolution it was made for: the drawing's pixels.
        const std::string r = std::to_string(dpi ? dpi : 72);
        const std::string eps = path("p.eps"), pdf = path("p.pdf"), svgFile = path("p.svg");
        const std::vector<std::pair<std::string, std::string>> renders = {
            {"gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r" + r + " -sDEVICE=pnggray -sOutputFile=" + quote(eps + ".png") +
                 " " + quote(eps),
             eps + ".png"},
            {"gs -q -dSAFER -dBATCH -dNOPAUSE -r" + r + " -sDEVICE=pnggray -sOutputFile=" + quote(pdf + ".gs.png") + " " +
                 quote(pdf),
             pdf + ".gs.png"},
            {"pdftoppm -r " + r + " -gray -png -singlefile " + quote(pdf) + " " + quote(pdf + ".pp"), pdf + ".pp.png"},
            {"rsvg-convert -b white -d " + r + " -p " + r + " -o " + quote(svgFile + ".png") + " " + quote(svgFile),
             svgFile + ".png"},
        };
        for (const auto& [command, png] : renders) {
            SCOPED_TRACE(command);
            ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0);
            const GrayImage g = LoadPng(png);
            EXPECT_EQ(g.width, 264);
            EXPECT_EQ(g.height, 264);
            EXPECT_TRUE(darkAt(g, 32, 32));
            EXPECT_FALSE(darkAt(g, 31, 31));
            expectReads(g, data);
        }
    }
}

// Colours exact in RGB, and in CMYK for print with black as K alone; read back
// after drawing in both.
TEST_F(Outputs, PageColoursInRgbAndCmyk)
{
    TESSMARU_REQUIRE_TOOLS("gs", "pdftoppm");
    const std::string data = "COLOURS";
    struct Case {
        std::vector<std::string> args;
        const char* dark;  // the modules' colour operator, EPS
        const char* light; // and the background's
    };
    const Case cases[] = {
        {{}, "0 0 0 rgb", "1 1 1 rgb"},
        {{"--fg", "1F3A93", "--bg", "#F5E6C8"}, "0.122 0.227 0.576 rgb", "0.961 0.902 0.784 rgb"},
        {{"--cmyk"}, "0 0 0 1 cmyk", "0 0 0 0 cmyk"},
        {{"--cmyk", "--fg", "#1F3A93", "--bg", "#FFFFFF"}, "0.789 0.605 0 0.424 cmyk", "0 0 0 0 cmyk"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-s", "4", "-o", path("c.eps"), data});
        ASSERT_EQ(tool(args).code, 0);
        args[args.size() - 2] = path("c.pdf");
        ASSERT_EQ(tool(args).code, 0);
        const std::string eps = slurp(path("c.eps")), pdf = slurp(path("c.pdf"));
        EXPECT_NE(eps.find(std::string("\n") + c.dark + "\n"), std::string::npos) << c.dark;
        EXPECT_NE(eps.find(std::string("\n") + c.light + "\n"), std::string::npos) << c.light;
        // The same operands under PDF's names.
        std::string dark = c.dark, light = c.light;
        for (std::string* s : {&dark, &light}) {
            s->replace(s->rfind(' ') + 1, std::string::npos, s->ends_with("cmyk") ? "k" : "rg");
        }
        EXPECT_NE(pdf.find("\n" + dark + "\n"), std::string::npos) << dark;
        EXPECT_NE(pdf.find("\n" + light + "\n"), std::string::npos) << light;
        for (const std::string type : {"eps", "pdf", "pdf-gs"}) {
            SCOPED_TRACE(type + " " + c.dark);
            expectReads(rendered(path("c." + type.substr(0, 3)), type), data);
        }
    }
}

// A grid with comments (Japanese too) and numbers: the texts are drawn where the
// PNG has them, as outlines that need no font, and every symbol reads back.
TEST_F(Outputs, PageGridsShowTheirCommentsAndNumbers)
{
    TESSMARU_REQUIRE_TOOLS("gs", "pdftoppm", "rsvg-convert");
    const std::string data = "A GRID OF THREE SYMBOLS, EACH ITS OWN PIECE 0123456789";
    const std::vector<std::string> grid = {"--series",
                                           "connect",
                                           "-n",
                                           "3",
                                           "--columns",
                                           "3",
                                           "--space-left",
                                           "24",
                                           "--space-right",
                                           "24",
                                           "--space-up",
                                           "30",
                                           "--numbering",
                                           "head",
                                           "--comment-down",
                                           "下のコメント bottom",
                                           "-s",
                                           "3",
                                           "-v",
                                           "2"};
    for (const char* ext : {"png", "eps", "pdf"}) {
        std::vector<std::string> args = grid;
        args.insert(args.end(), {"-o", path(std::string("g.") + ext), data});
        const Result r = tool(args);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(slurp(path("g.pdf")).find("/Font"), std::string::npos); // outlines, no font to find
    const GrayImage png = LoadPng(path("g.png"));
    for (const std::string type : {"eps", "pdf", "pdf-gs"}) {
        SCOPED_TRACE(type);
        const GrayImage g = rendered(path("g." + type.substr(0, 3)), type);
        ASSERT_EQ(g.width, png.width);
        ASSERT_EQ(g.height, png.height);
        // The symbols' rows (below the 30 of the numbers, as tall as a symbol at
        // version 2: 33 modules of 3) exactly as in the PNG; the numbers and the
        // comments with as much ink as the PNG's texts, give or take the edges of
        // their glyphs.
        const int top = 30, bottom = 30 + 33 * 3;
        int wrong = 0, pngText = 0, pageText = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const bool a = darkAt(png, x, y), b = darkAt(g, x, y);
                if (y >= top && y < bottom) wrong += a != b;
                else pngText += a, pageText += b;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(pngText, 100);
        EXPECT_GT(pageText, pngText * 3 / 4);
        EXPECT_LT(pageText, pngText * 3 / 2);
        const auto found = ReadWithZXing(g);
        ASSERT_EQ(found.size(), 3u);
        std::string pieces[3];
        for (const auto& s : found) pieces[s.saIndex] = std::string(s.bytes.begin(), s.bytes.end());
        EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], data);
        const auto zb = ReadWithZBar(g);
        ASSERT_EQ(zb.size(), 1u); // zbar joins a whole series
        EXPECT_EQ(std::string(zb[0].begin(), zb[0].end()), data);
    }
}

// The pages are not turned: --angle and --mirror there warn and change nothing.
TEST_F(Outputs, PagesAreNotTurned)
{
    for (const char* ext : {"eps", "pdf", "svg"}) {
        const Result plain = tool({"-o", path(std::string("t.") + ext), "TURN"});
        const std::string before = slurp(path(std::string("t.") + ext));
        const Result turned = tool({"--angle", "90", "--mirror", "-o", path(std::string("t.") + ext), "TURN"});
        ASSERT_EQ(turned.code, 0);
        EXPECT_NE(turned.err.find(std::string("--angle has no effect on ") + ext), std::string::npos) << turned.err;
        EXPECT_NE(turned.err.find(std::string("--mirror has no effect on ") + ext), std::string::npos) << turned.err;
        EXPECT_EQ(slurp(path(std::string("t.") + ext)), before);
    }
}

// The palette's alpha of a PNG: its tRNS chunk's bytes.
std::string paletteAlpha(const std::string& png)
{
    const auto at = png.find("tRNS");
    if (at == std::string::npos || at < 4) return "";
    const auto length = static_cast<std::size_t>(static_cast<unsigned char>(png[at - 1]));
    return png.substr(at + 4, length);
}

// RRGGBBAA in the formats that draw alpha, a warning in the others; --transparent
// leaves the background out of the SVG, EPS and PDF too. Each drawn on white and
// read back.
TEST_F(Outputs, AlphaAndTransparentBackgrounds)
{
    TESSMARU_REQUIRE_TOOLS("gs", "pdftoppm", "rsvg-convert", "convert");
    const std::string data = "ALPHA";
    struct Case {
        const char* ext;
        std::vector<std::string> args;
        const char* has;     // in the file, or nullptr
        const char* hasNot;  // not in the file, or nullptr
        const char* warning; // on standard error, or nullptr for none
    };
    const Case cases[] = {
        {"png", {"--fg", "#1F3A93C0"}, nullptr, nullptr, nullptr},
        {"svg", {"--fg", "1F3A93C0", "--bg", "FFFFFF80"}, "fill=\"#1f3a93\" fill-opacity=\"0.753\"", nullptr, nullptr},
        {"pdf", {"--fg", "1F3A93C0"}, "/ca 0.753", nullptr, nullptr},
        {"eps", {"--fg", "1F3A93C0"}, "0.122 0.227 0.576 rgb", nullptr, "the eps output is opaque"},
        {"bmp", {"--bg", "FFFFFF00"}, nullptr, nullptr, "the bmp output is opaque"},
        {"svg", {"--transparent"}, "fill=\"#000000\"", "fill=\"#ffffff\"", nullptr},
        {"eps", {"--transparent"}, "0 0 0 rgb", "1 1 1 rgb", nullptr},
        {"pdf", {"--transparent", "--cmyk"}, "0 0 0 1 k", "0 0 0 0 k", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.args[0]);
        const std::string file = path(std::string("a.") + c.ext);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-s", "4", "-o", file, data});
        const Result r = tool(args);
        ASSERT_EQ(r.code, 0) << r.err;
        if (c.warning) {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        const std::string bytes = slurp(file);
        if (c.has) {
            EXPECT_NE(bytes.find(c.has), std::string::npos);
        }
        if (c.hasNot) {
            EXPECT_EQ(bytes.find(c.hasNot), std::string::npos);
        }
        const std::string type = c.ext;
        const GrayImage g = type == "png" ? LoadPng(file) : rendered(file, type);
        expectReads(g, data);
    }
    // The PNG's palette: the background opaque, the modules' colour at C0.
    EXPECT_EQ(paletteAlpha(slurp(path("a.png"))), std::string("\xFF\xC0", 2));
    const Result both = tool({"--transparent", "--fg", "00000080", "-o", path("b.png"), data});
    ASSERT_EQ(both.code, 0) << both.err;
    EXPECT_EQ(paletteAlpha(slurp(path("b.png"))), std::string("\x00\x80", 2)) << "the unpainted key, the modules";
    EXPECT_EQ(tool({"--fg", "1F3A93C", "-o", path("x.png"), data}).code, 2);
    // One graphics state for one alpha.
    ASSERT_EQ(tool({"--fg", "00000080", "--bg", "FFFFFF80", "-o", path("same.pdf"), data}).code, 0);
    const std::string same = slurp(path("same.pdf"));
    EXPECT_NE(same.find("/A128 <<"), std::string::npos);
    EXPECT_EQ(same.find("/A128 <<"), same.rfind("/A128 <<"));
}

// A series with a pattern -o: a file a symbol, numbered from 1, each the cell the
// grid shows (its quiet zone, comments and number), its structured-append header
// as in the grid; together they read back as the data.
TEST_F(Outputs, AFileASymbolOfASeries)
{
    TESSMARU_REQUIRE_TOOLS("gs", "pdftoppm", "rsvg-convert", "emf2svg-conv");
    const std::string data = "ONE FILE FOR EACH SYMBOL OF THE SERIES, READ BACK AND JOINED 0123456789";
    const std::vector<std::string> series = {"--series",    "connect", "-n", "4", "--columns", "3", "--comment-up", "part",
                                             "--numbering", "head",    "-s", "3", "-v",        "2", "--space-left", "6"};
    auto with = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> args = series;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-o", out, data});
        return tool(args);
    };
    ASSERT_EQ(with({}, path("grid.png")).code, 0);
    const GrayImage grid = LoadPng(path("grid.png"));
    const int w = grid.width / 3, h = grid.height / 2;
    // emf2svg draws the metafiles at a size of its own: those are read back only.
    for (const std::string type : {"png", "svg", "eps", "pdf", "emf"}) {
        SCOPED_TRACE(type);
        const bool exact = type != "emf";
        const Result r = with({}, path("part%02d." + type));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(std::filesystem::exists(path("part05." + type)));
        GrayImage joined(4 * (w + 20), h + 40);
        std::string pieces[4];
        int parity = -1;
        for (int k = 0; k < 4; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "part%02d.", k + 1);
            const GrayImage g = rendered(path(name + type), type);
            ASSERT_EQ(g.width, exact ? w : std::min(g.width, w));
            ASSERT_EQ(g.height, exact ? h : std::min(g.height, h));
            // The cell of the grid, pixel for pixel (the comment's edges aside in the
            // vector files, whose glyphs their renderers draw).
            int wrong = 0;
            for (int y = 0; y < h && exact; ++y)
                for (int x = 0; x < w; ++x) wrong += darkAt(g, x, y) != darkAt(grid, k % 3 * w + x, k / 3 * h + y);
            EXPECT_LT(wrong, type == "png" ? 1 : 80) << k;
            const auto found = ReadWithZXing(g);
            ASSERT_EQ(found.size(), 1u) << k;
            EXPECT_EQ(found[0].saIndex, k);
            EXPECT_EQ(found[0].saCount, 4);
            if (parity >= 0) {
                EXPECT_EQ(found[0].saParity, parity);
            }
            parity = found[0].saParity;
            pieces[k] = std::string(found[0].bytes.begin(), found[0].bytes.end());
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) joined.at(10 + k * (w + 20) + x, 20 + y) = g.at(x, y);
        }
        EXPECT_EQ(pieces[0] + pieces[1] + pieces[2] + pieces[3], data);
        const auto zb = ReadWithZBar(joined); // zbar joins the whole series
        ASSERT_EQ(zb.size(), 1u);
        EXPECT_EQ(std::string(zb[0].begin(), zb[0].end()), data);
    }
    // Turned and mirrored each on its own: the grid's cells are turned in place.
    ASSERT_EQ(with({"--angle", "90"}, path("turned%d.png")).code, 0);
    const GrayImage turned = LoadPng(path("turned1.png"));
    EXPECT_EQ(turned.width, h);
    EXPECT_EQ(turned.height, w);
    const auto found = ReadWithZXing(turned);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].saIndex, 0);
    // Usage errors: with a batch; for a text output.
    spit(path("list"), "a\n");
    EXPECT_EQ(tool({"--batch", path("list"), "--series", "connect", "-o", path("b%d.png")}).code, 2);
    EXPECT_EQ(with({"-t", "utf8"}, path("t%d.txt")).code, 2);
    // Without a pattern, the grid as before; a '%' that starts no number is a name.
    ASSERT_EQ(with({}, path("100%.png")).code, 0);
    EXPECT_EQ(LoadPng(path("100%.png")).pixels, grid.pixels);
}

// A terminal drawing as the screen shows it, 4 pixels a cell across and per half
// cell down: half blocks (ink dark unless lightInk), or background colours and
// '#' two cells a module. Escape sequences set the cell's background.
GrayImage screenOf(std::string text, bool lightInk = false)
{
    std::erase(text, '\r');
    std::vector<std::vector<std::pair<bool, bool>>> rows; // each cell: dark above, dark below
    std::vector<std::pair<bool, bool>> row;
    bool darkBackground = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            rows.push_back(std::move(row));
            row.clear();
            ++i;
        } else if (text[i] == '\x1b') {
            const std::size_t end = text.find('m', i);
            const std::string code = text.substr(i + 2, end - i - 2);
            if (code == "40") darkBackground = true;
            if (code == "47" || code == "0" || code == "30;47") darkBackground = false;
            i = end + 1;
        } else if (text.compare(i, 3, "\u2588") == 0 || text.compare(i, 3, "\u2580") == 0 ||
                   text.compare(i, 3, "\u2584") == 0) {
            const bool full = text.compare(i, 3, "\u2588") == 0, upper = text.compare(i, 3, "\u2580") == 0;
            const bool top = full || upper, bottom = full || !upper;
            row.emplace_back(top != lightInk, bottom != lightInk);
            i += 3;
        } else {
            const bool dark = text[i] == '#' || darkBackground || (text[i] == ' ' && lightInk);
            row.emplace_back(dark, dark);
            ++i;
        }
    }
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.size());
    GrayImage g(static_cast<int>(width) * 4 + 64, static_cast<int>(rows.size()) * 8 + 64);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    if (dy < 4 ? rows[y][x].first : rows[y][x].second)
                        g.at(32 + static_cast<int>(x) * 4 + dx, 32 + static_cast<int>(y) * 8 + dy) = 0;
    return g;
}

// Ansi and ascii are two cells a module, a line a module row: squeezed to the
// half-block geometry by reading every pixel line twice.
GrayImage squareOf(const std::string& text)
{
    std::string doubled;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        const std::string line = text.substr(from, at - from + 1);
        doubled += line;
        doubled += line;
    }
    return screenOf(doubled);
}

// The drawing in a pseudo-terminal: its own colours unless NO_COLOR or a dumb
// TERM says otherwise; plain where asked for or when it is no terminal; ansi and
// ascii anywhere. Each read back by both readers from the screen it makes.
TEST_F(Outputs, TerminalDrawings)
{
    TESSMARU_REQUIRE_TOOLS("script");
    const std::string data = "TERMINAL 0123";
    auto inTerminal = [&](const std::string& env, const std::string& args) {
        const std::string command = "script -qec " +
                                    quote(env + " " + quote(TESSMARU_CLI) + " " + args + " " + quote(data)) +
                                    " /dev/null </dev/null";
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            EXPECT_EQ(::pclose(p), 0) << command;
        }
        return out;
    };
    const std::string coloured = inTerminal("env -u NO_COLOR TERM=xterm", "");
    EXPECT_NE(coloured.find("\x1b[30;47m"), std::string::npos);
    expectReads(screenOf(coloured), data);
    for (const std::string& plain : {inTerminal("NO_COLOR=1 TERM=xterm", ""), inTerminal("env -u NO_COLOR TERM=dumb", ""),
                                     inTerminal("env -u NO_COLOR TERM=xterm", "-t utf8")}) {
        EXPECT_EQ(plain.find('\x1b'), std::string::npos);
        expectReads(screenOf(plain), data);
    }
    const std::string inverse = inTerminal("env -u NO_COLOR TERM=xterm", "-t utf8i");
    EXPECT_EQ(inverse.find('\x1b'), std::string::npos);
    expectReads(screenOf(inverse, true), data);
    // Into a pipe, no colours.
    EXPECT_EQ(tool({data}).out.find('\x1b'), std::string::npos);

    const Result ansi = tool({"-t", "ansi", "--margin", "2", data});
    ASSERT_EQ(ansi.code, 0) << ansi.err;
    EXPECT_EQ(ansi.err, "");
    EXPECT_NE(ansi.out.find("\x1b[40m"), std::string::npos);
    expectReads(squareOf(ansi.out), data);
    const Result ascii = tool({"-t", "ascii", data});
    ASSERT_EQ(ascii.code, 0) << ascii.err;
    EXPECT_EQ(ascii.err, "");
    EXPECT_EQ(ascii.out.find_first_not_of("# \n"), std::string::npos);
    const std::string first = ascii.out.substr(0, ascii.out.find('\n'));
    EXPECT_EQ(first.size(), 2u * (21 + 8));
    expectReads(squareOf(ascii.out), data);
}

// The help names every output type and ends with examples, each of which the
// parser takes as it stands.
TEST(OutputsHelp, ListsEveryTypeAndEndsWithExamplesThatParse)
{
    const std::string help = cli::HelpText();
    const auto types = help.find("Output types:");
    ASSERT_NE(types, std::string::npos);
    std::vector<std::string> listed;
    std::string name;
    for (const char c : help.substr(types, help.find("\n\n", types) - types)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        else if (!name.empty()) listed.push_back(name), name.clear();
    }
    for (int t = 1; t <= static_cast<int>(cli::OutputType::ascii); ++t) {
        const std::string type = cli::TypeName(static_cast<cli::OutputType>(t));
        EXPECT_NE(std::find(listed.begin(), listed.end(), type), listed.end()) << type;
    }
    const auto examples = help.find("Examples:\n");
    ASSERT_NE(examples, std::string::npos);
    int parsed = 0;
    for (std::size_t at = help.find("  tessmaru ", examples); at != std::string::npos;
         at = help.find("  tessmaru ", at + 1)) {
        const std::string line = help.substr(at + 11, help.find('\n', at) - at - 11);
        // Words, quoted ones whole, up to the explanation (two spaces or more).
        std::vector<std::string> words;
        std::string word;
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\'') {
                quoted = !quoted;
                if (!quoted) words.push_back(word), word.clear();
            } else if (c == ' ' && !quoted) {
                if (!word.empty()) words.push_back(word), word.clear();
                if (i + 1 < line.size() && line[i + 1] == ' ') break;
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.push_back(word);
        std::ostringstream out, err;
        int code = 0;
        EXPECT_TRUE(tooltest::parseInProcess(words, out, err, code).has_value()) << line << "\n" << err.str();
        ++parsed;
    }
    EXPECT_GE(parsed, 5);
}

} // namespace
