// Pictures written by the tool read back: PNG at every angle, mirrored or not, at
// several scales and colours, by zxing-cpp and zbar; a grid of a connect series;
// module centres against the matrix; vector files through real readers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ExternalTools.h"
#include "ImageFile.h"
#include "QRCode.h"
#include "SymbolReaders.h"

using namespace tessmaru;
using namespace tessmaru::oracle;

namespace {

std::string tempDir()
{
    static const std::string dir = [] {
        std::string t = ::testing::TempDir() + "tessmaru-pictures-XXXXXX";
        return std::string(mkdtemp(t.data())) + "/";
    }();
    return dir;
}

std::string quote(const std::string& a)
{
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int run(const std::vector<std::string>& args, std::string* err = nullptr)
{
    std::string cmd = quote(TESSMARU_CLI);
    for (const auto& a : args) cmd += " " + quote(a);
    // Standard input explicitly, an empty file: the tool reads it when no TEXT is given.
    if (!std::ifstream(tempDir() + "stdin")) std::ofstream(tempDir() + "stdin");
    cmd += " <" + quote(tempDir() + "stdin") + " 2>" + quote(tempDir() + "stderr");
    const int status = std::system(cmd.c_str());
    if (err) {
        std::ifstream in(tempDir() + "stderr");
        *err = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

} // namespace

TEST(Pictures, PngAtEveryAngleMirrorScaleAndColour)
{
    // Long enough for version 7 and up: zxing-cpp reads mirrored symbols only when
    // they carry version information.
    const std::string data = "Tessmaru \x82\xb1\x82\xea\x82\xcd QR 0123456789 " + std::string(150, 'q');
    struct Colours { const char* fg; const char* bg; };
    const Colours colours[] = {{"#000000", "#FFFFFF"}, {"#1F3A93", "#F5E6C8"}};
    int cases = 0;
    for (const int angle : {0, 90, 180, 270})
        for (const bool mirror : {false, true})
            for (const int scale : {3, 6})
                for (const Colours& c : colours) {
                    SCOPED_TRACE("angle " + std::to_string(angle) + (mirror ? " mirrored" : "") + " scale " +
                                 std::to_string(scale) + " fg " + c.fg);
                    const std::string path = tempDir() + "p" + std::to_string(cases++) + ".png";
                    std::vector<std::string> args = {"--codepage", "utf-8", "-e", "-s", std::to_string(scale), "--angle",
                                                     std::to_string(angle), "--fg", c.fg, "--bg", c.bg, "-o", path};
                    if (mirror) args.push_back("--mirror");
                    // The data as escapes, so the Shift-JIS bytes pass through unchanged.
                    std::string escaped;
                    for (unsigned char ch : data) {
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "~%02X~", ch);
                        escaped += ch >= 0x80 ? hex : std::string(1, static_cast<char>(ch));
                    }
                    args.push_back(escaped);
                    std::string err;
                    ASSERT_EQ(run(args, &err), 0) << err;
                    const GrayImage image = LoadPng(path);
                    const auto z = ReadWithZXing(image);
                    EXPECT_EQ(z.size(), 1u);
                    if (!z.empty()) {
                        EXPECT_EQ(text(z[0].bytes), data);
                    }
                    const auto zb = ReadWithZBar(image);
                    EXPECT_EQ(zb.size(), 1u);
                    if (!zb.empty()) {
                        EXPECT_EQ(text(zb[0]), data);
                    }
                }
}

TEST(Pictures, GridOfAConnectSeries)
{
    std::string data;
    for (int i = 0; i < 300; ++i) data += static_cast<char>('A' + i % 26);
    const std::string path = tempDir() + "grid.png";
    // A row of 6 cells; the spaces keep the quiet zones apart for the reader.
    std::string err;
    ASSERT_EQ(run({"--series", "connect", "-n", "6", "--columns", "6", "--space-left", "12", "--space-right", "12",
                   "--space-up", "20", "--space-down", "20", "--comment-up", "part", "--numbering", "head", "-s", "3",
                   "-o", path, data},
                  &err),
              0)
        << err;
    const auto found = ReadWithZXing(LoadPng(path));
    ASSERT_EQ(found.size(), 6u);
    std::vector<std::string> pieces(6);
    std::uint8_t parity = 0;
    for (unsigned char c : data) parity ^= c;
    for (const auto& s : found) {
        ASSERT_GE(s.saIndex, 0);
        ASSERT_LT(s.saIndex, 6);
        EXPECT_EQ(s.saCount, 6);
        EXPECT_EQ(s.saParity, parity);
        pieces[s.saIndex] = text(s.bytes);
    }
    std::string joined;
    for (const auto& p : pieces) joined += p;
    EXPECT_EQ(joined, data);
    // zbar joins the complete series.
    const auto zb = ReadWithZBar(LoadPng(path));
    ASSERT_EQ(zb.size(), 1u);
    EXPECT_EQ(text(zb[0]), data);
}

TEST(Pictures, ModuleCentresMatchTheMatrix)
{
    struct Case { int version, scale, spaceLeft, spaceUp, left, top; };
    const Case cases[] = {{1, 1, 0, 0, 0, 0}, {3, 2, 5, 0, 0, 0}, {7, 3, 0, 9, 4, 0}, {10, 4, 3, 7, 11, 6}, {40, 2, 1, 2, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " scale " + std::to_string(c.scale));
        TQRCode q;
        q.SetSymbolEnabled(false);
        q.SetMatch(true);
        q.SetVersion(c.version);
        q.SetPxmag(c.scale);
        q.SetSymbolSpaceLeft(c.spaceLeft);
        q.SetSymbolSpaceUp(c.spaceUp);
        q.SetSymbolLeft(c.left);
        q.SetSymbolTop(c.top);
        q.SetCode("centre " + std::to_string(c.version));
        q.SetSymbolEnabled(true);
        ASSERT_TRUE(q.SymbolDisped());
        const std::string path = tempDir() + "centre.png";
        SavePng(q.Picture.Bitmap(), path);
        const TBitmap png = ReadPng(path);
        const int n = 17 + 4 * c.version, p = c.scale;
        const int x0 = c.left + c.spaceLeft + 4 * p, y0 = c.top + c.spaceUp + 4 * p;
        for (int r = 0; r < n; ++r)
            for (int col = 0; col < n; ++col) {
                const bool dark = png.Pixel(x0 + col * p + p / 2, y0 + r * p + p / 2) == clBlack;
                ASSERT_EQ(dark, q.ModuleDark(r, col)) << "module " << r << "," << col;
            }
    }
}

TEST(Pictures, BmpAndTooLargeASeries)
{
    std::string err;
    const std::string bmp = tempDir() + "one.bmp";
    ASSERT_EQ(run({"-o", bmp, "BMP"}, &err), 0) << err;
    std::ifstream in(bmp, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");

    // 1024 symbols of version 40 at scale 10: tens of gigabytes. Refused, nothing written.
    const std::string big = tempDir() + "big.png";
    ASSERT_EQ(run({"--series", "plus", "-n", "1024", "-v", "40", "-s", "10", "-o", big, std::string(2048, 'x')}, &err), 1);
    EXPECT_NE(err.find("MiB"), std::string::npos) << err;
    EXPECT_NE(access(big.c_str(), F_OK), 0);
}

TEST(Pictures, VectorFilesOpenInRealReaders)
{
    TESSMARU_REQUIRE_TOOLS("emf2svg-conv", "wmf2svg", "rsvg-convert");
    const std::string data = "VECTOR 12345";
    struct Case { const char* name; std::vector<std::string> extra; };
    const Case layouts[] = {
        {"single", {}},
        {"grid with comments",
         {"--series", "connect", "-n", "3", "--columns", "3", "--space-left", "16", "--space-right", "16", "--space-up",
          "24", "--space-down", "24", "--comment-up", "top", "--comment-down", "bottom"}},
    };
    for (const Case& layout : layouts)
        for (const std::string ext : {"emf", "wmf", "svg"}) {
            SCOPED_TRACE(std::string(layout.name) + " " + ext);
            const std::string file = tempDir() + "v." + ext, svg = tempDir() + "v-" + ext + ".svg",
                              png = tempDir() + "v-" + ext + ".png";
            std::vector<std::string> args = {"-s", "4", "-o", file};
            args.insert(args.end(), layout.extra.begin(), layout.extra.end());
            args.push_back(data);
            std::string err;
            ASSERT_EQ(run(args, &err), 0) << err;
            std::string convert;
            if (ext == "emf") convert = "emf2svg-conv -i " + quote(file) + " -o " + quote(svg) + " >/dev/null 2>&1";
            // wmf2svg copies the texts' code page 932 bytes into its XML; only the shapes are read.
            if (ext == "wmf")
                convert = "wmf2svg -o " + quote(svg) + " " + quote(file) + " >/dev/null 2>&1 && sed -i 's/<text[^<]*<\\/text>//g' " + quote(svg);
            const std::string source = ext == "svg" ? file : svg;
            if (!convert.empty()) {
                ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
            }
            ASSERT_EQ(std::system(("rsvg-convert -b white -o " + quote(png) + " " + quote(source)).c_str()), 0);
            const auto found = ReadWithZXing(LoadPng(png));
            const std::size_t count = layout.extra.empty() ? 1 : 3;
            ASSERT_EQ(found.size(), count);
            std::vector<std::string> pieces(count);
            for (const auto& s : found) pieces[count == 1 ? 0 : s.saIndex] = text(s.bytes);
            std::string joined;
            for (const auto& p : pieces) joined += p;
            EXPECT_EQ(joined, data);
        }
}

TEST(Pictures, TransparentPngAtATurn)
{
    const std::string path = tempDir() + "clear.png";
    std::string err;
    ASSERT_EQ(run({"--transparent", "-s", "3", "--angle", "90", "--left", "6", "-o", path, "CLEAR"}, &err), 0) << err;
    // The grid's size, turned, with the offset; the background is transparent.
    const TBitmap rgba = ReadPng(path);           // transparent pixels blend onto white
    const GrayImage gray = LoadPng(path);
    EXPECT_EQ(rgba.Width(), 29 * 3 + 6);
    EXPECT_EQ(rgba.Height(), 29 * 3);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(bytes.find("tRNS"), std::string::npos);
    const auto found = ReadWithZXing(gray);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(text(found[0].bytes), "CLEAR");
}
