// SPDX-License-Identifier: MIT
// Pictures written by the tool read back: PNG at every angle, mirrored or not, at
// several scales and colours, by zxing-cpp and zbar; a grid of a connect series;
// module centres against the matrix; vector files through real readers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ExternalTools.h"
#include "ImageFile.h"
#include "QRCode.h"
#include "SymbolReaders.h"
#include "TempFolder.h"

using namespace tessmaru;
using namespace tessmaru::oracle;

namespace {

std::string tempDir()
{
    static const test::TempFolder folder("tessmaru-pictures");
    return folder.path();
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

// The standard output of a shell command, and its exit status.
std::string capture(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int s = ::pclose(p);
        if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    return out;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ImageMagick's reading of a picture file: "FORMAT WIDTH HEIGHT".
std::string identified(const std::string& path, const std::string& format = "%m %w %h")
{
    return capture("identify -units PixelsPerInch -format " + quote(format) + " " + quote(path) + " 2>/dev/null");
}

} // namespace

TEST(Pictures, PngAtEveryAngleMirrorScaleAndColour)
{
    // Long enough for version 7 and up: zxing-cpp reads mirrored symbols only when
    // they carry version information.
    const std::string data = "Tessmaru \x82\xb1\x82\xea\x82\xcd QR 0123456789 " + std::string(150, 'q');
    struct Colours {
        const char* fg;
        const char* bg;
    };
    const Colours colours[] = {{"#000000", "#FFFFFF"}, {"#1F3A93", "#F5E6C8"}};
    int cases = 0;
    for (const int angle : {0, 90, 180, 270})
        for (const bool mirror : {false, true})
            for (const int scale : {3, 6})
                for (const Colours& c : colours) {
                    SCOPED_TRACE("angle " + std::to_string(angle) + (mirror ? " mirrored" : "") + " scale " +
                                 std::to_string(scale) + " fg " + c.fg);
                    const std::string path = tempDir() + "p" + std::to_string(cases++) + ".png";
                    std::vector<std::string> args = {"--codepage",
                                                     "utf-8",
                                                     "-e",
                                                     "-s",
                                                     std::to_string(scale),
                                                     "--angle",
                                                     std::to_string(angle),
                                                     "--fg",
                                                     c.fg,
                                                     "--bg",
                                                     c.bg,
                                                     "-o",
                                                     path};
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
    ASSERT_EQ(run({"--series",
                   "connect",
                   "-n",
                   "6",
                   "--columns",
                   "6",
                   "--space-left",
                   "12",
                   "--space-right",
                   "12",
                   "--space-up",
                   "20",
                   "--space-down",
                   "20",
                   "--comment-up",
                   "part",
                   "--numbering",
                   "head",
                   "-s",
                   "3",
                   "-o",
                   path,
                   data},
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

// A series keeps the line of its numbers above and below each symbol when no space
// is given; without it, in a grid of more than one row, the numbers covered the
// finder patterns of the neighbouring rows and no symbol read back.
TEST(Pictures, NumberedGridsReadBack)
{
    std::string digits;
    for (std::uint32_t i = 0, x = 1; i < 20000; ++i, x = x * 1103515245u + 12345u)
        digits += static_cast<char>('0' + (x >> 16) % 10);
    std::vector<std::string> pieces; // plus cuts 40 pieces of 500 digits
    for (int k = 0; k < 40; ++k) pieces.push_back(digits.substr(k * 500, 500));
    std::sort(pieces.begin(), pieces.end());
    struct Case {
        const char* name;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"numbers alone", {}},
        {"numbers before a comment above", {"--numbering", "head", "--comment-up", "part"}},
        {"numbers after a comment below",
         {"--numbering", "tail", "--comment-down", "part", "--comment-down-align", "right"}},
        {"comments in place of numbers", {"--comment-up", "up", "--comment-down", "down"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempDir() + "numbered.png";
        std::vector<std::string> args = {"--series", "plus", "-n", "40", "-s", "2", "-o", path};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(digits);
        std::string err;
        ASSERT_EQ(run(args, &err), 0) << err;
        const GrayImage image = LoadPng(path);
        std::vector<std::string> zbar, zxing;
        for (const Bytes& b : ReadWithZBar(image)) zbar.push_back(text(b));
        // zxing-cpp misses symbols whose quiet zones touch: it reads each cell of
        // the grid of 16 x 3 alone.
        const int cellWidth = image.width / 16, cellHeight = image.height / 3;
        for (int cell = 0; cell < 48; ++cell) {
            GrayImage one(cellWidth, cellHeight);
            for (int y = 0; y < cellHeight; ++y)
                for (int x = 0; x < cellWidth; ++x)
                    one.at(x, y) = image.at(cell % 16 * cellWidth + x, cell / 16 * cellHeight + y);
            for (const auto& s : ReadWithZXing(one)) zxing.push_back(text(s.bytes));
        }
        std::sort(zbar.begin(), zbar.end());
        std::sort(zxing.begin(), zxing.end());
        EXPECT_TRUE(zbar == pieces) << "zbar read " << zbar.size() << " of the 40";
        EXPECT_TRUE(zxing == pieces) << "zxing-cpp read " << zxing.size() << " of the 40";
    }
}

// The README's examples of the tool, run as they stand in a folder with the files
// they read: each succeeds, and every .pbm one makes is a Netpbm file.
TEST(Pictures, ReadmeExamplesMakeWhatTheySay)
{
    TESSMARU_REQUIRE_TOOLS("pnmfile");
    std::ifstream readme(TESSMARU_README);
    ASSERT_TRUE(readme) << TESSMARU_README;
    std::vector<std::string> commands;
    bool inExamples = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.ends_with("Examples:")) {
            inExamples = true;
            continue;
        }
        if (!inExamples) continue;
        if (!commands.empty() && line.empty()) break;
        if (const std::size_t comment = line.find("  #"); comment != std::string::npos) line.erase(comment);
        line.erase(0, line.find_first_not_of(' '));
        if (line.empty()) continue;
        if (!commands.empty() && commands.back().ends_with('\\')) commands.back().back() = ' ', commands.back() += line;
        else commands.push_back(line);
    }
    const std::string dir = tempDir() + "readme/";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    std::ofstream(dir + "data.bin", std::ios::binary) << std::string(200, '\x81');
    std::ofstream(dir + "long.txt") << std::string(600, 'L');
    int pbms = 0;
    for (const std::string& command : commands) {
        // The watch waits for texts; the other examples make their files.
        if (!command.starts_with("tessmaru ") || command.find("--watch") != std::string::npos) continue;
        SCOPED_TRACE(command);
        // In a subshell, so that the example's own redirection holds.
        const std::string shell = "cd " + quote(dir) + " && (" + quote(TESSMARU_CLI) + command.substr(8) + ") </dev/null >" +
                                  quote(dir + "stdout") + " 2>" + quote(dir + "stderr");
        const int status = std::system(shell.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "stderr");
        for (std::size_t at = command.find(".pbm"); at != std::string::npos; at = command.find(".pbm", at + 1)) {
            const std::size_t start = command.find_last_of(" >", at) + 1;
            const std::string file = command.substr(start, at + 4 - start);
            int read = -1;
            const std::string says = capture("pnmfile " + quote(dir + file) + " 2>&1", &read);
            EXPECT_EQ(read, 0) << file << ": " << says;
            EXPECT_NE(says.find("PBM"), std::string::npos) << file << ": " << says;
            ++pbms;
        }
    }
    EXPECT_GE(pbms, 2);
    std::filesystem::remove_all(dir);
}

TEST(Pictures, ModuleCentresMatchTheMatrix)
{
    struct Case {
        int version, scale, spaceLeft, spaceUp, left, top;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 0, 0}, {3, 2, 5, 0, 0, 0}, {7, 3, 0, 9, 4, 0}, {10, 4, 3, 7, 11, 6}, {40, 2, 1, 2, 3, 4}};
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
    struct Case {
        const char* name;
        std::vector<std::string> extra;
    };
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
                convert = "wmf2svg -o " + quote(svg) + " " + quote(file) +
                          " >/dev/null 2>&1 && sed -i 's/<text[^<]*<\\/text>//g' " + quote(svg);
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
    const TBitmap rgba = ReadPng(path); // transparent pixels blend onto white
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

// Every raster format the tool writes, as other programs read it: ImageMagick
// names the format and the size (the same as the PNG's), zbar reads the file
// itself and zxing-cpp reads Netpbm's PNG of it. The PBM is black on white at the
// same scale whatever colours are asked for (with a warning), pixel for pixel the
// PNG of the default colours.
TEST(Pictures, EveryRasterFormatReadsBack)
{
    TESSMARU_REQUIRE_TOOLS("identify", "zbarimg", "pnmtopng", "bmptopnm", "pnmfile");
    const std::string data = "RASTER 0123456789 raster";
    const std::string reference = tempDir() + "reference.png";
    ASSERT_EQ(run({"-o", reference, data}), 0);
    const std::string size = identified(reference, "%w %h");
    ASSERT_EQ(size, "264 264"); // version 2 and its quiet zone at the default 8 pixels
    const GrayImage plain = LoadPng(reference);
    struct Case {
        const char* name;
        std::vector<std::string> args; // before the data; {out} is the file
        const char* format;            // ImageMagick's name
        bool blackAndWhite;            // pixel for pixel the reference
        const char* warning;           // in the messages, or nullptr for none
    };
    const Case cases[] = {
        {"png", {"-o", "{out}.png"}, "PNG", true, nullptr},
        {"png in colours", {"--fg", "#1F3A93", "--bg", "#F5E6C8", "-o", "{out}.png"}, "PNG", false, nullptr},
        {"bmp", {"-o", "{out}.bmp"}, "BMP3", true, nullptr},
        {"bmp in colours", {"--fg", "#1F3A93", "--bg", "#F5E6C8", "-o", "{out}.bmp"}, "BMP3", false, nullptr},
        {"pbm", {"-o", "{out}.pbm"}, "PBM", true, nullptr},
        {"pbm by type", {"-t", "pbm", "-o", "{out}"}, "PBM", true, nullptr},
        {"pbm ignores colours",
         {"--fg", "#1F3A93", "--bg", "#F5E6C8", "-o", "{out}.pbm"},
         "PBM",
         true,
         "--fg has no effect on pbm output"},
        {"pbm ignores transparency",
         {"--transparent", "-o", "{out}.PBM"},
         "PBM",
         true,
         "--transparent has no effect on pbm output"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        std::string file;
        for (std::string a : c.args) {
            if (const auto at = a.find("{out}"); at != std::string::npos) {
                a.replace(at, 5, tempDir() + "raster" + std::to_string(n++));
                file = a;
            }
            args.push_back(a);
        }
        args.push_back(data);
        std::string err;
        ASSERT_EQ(run(args, &err), 0) << err;
        if (c.warning) {
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(identified(file), std::string(c.format) + " " + size);
        EXPECT_EQ(capture("zbarimg -q --raw " + quote(file) + " 2>/dev/null"), data + "\n");
        const std::string png = file + ".read.png";
        const std::string toPnm = std::string(c.format) == "BMP3" ? "bmptopnm " + quote(file) + " 2>/dev/null | " : "";
        if (std::string(c.format) != "PNG") {
            int status = -1;
            capture((toPnm.empty() ? "pnmtopng " + quote(file) : toPnm + "pnmtopng") + " >" + quote(png) + " 2>/dev/null",
                    &status);
            ASSERT_EQ(status, 0);
        }
        const GrayImage image = LoadPng(std::string(c.format) == "PNG" ? file : png);
        const auto z = ReadWithZXing(image);
        ASSERT_EQ(z.size(), 1u);
        EXPECT_EQ(text(z[0].bytes), data);
        if (c.blackAndWhite) {
            EXPECT_EQ(image.pixels, plain.pixels);
        }
        if (std::string(c.format) == "PBM") {
            EXPECT_NE(capture("pnmfile " + quote(file)).find("PBM raw, 264 by 264"), std::string::npos);
            EXPECT_EQ(slurp(file).substr(0, 11), "P4\n264 264\n");
        }
    }
}

// --dpi is the resolution PNG and BMP files carry; the pixels stay as they are.
// Without it a PNG says nothing and a BMP says 96.
TEST(Pictures, DpiIsWrittenIntoPngAndBmp)
{
    TESSMARU_REQUIRE_TOOLS("identify");
    struct Case {
        const char* ext;
        const char* dpi; // nullptr: no --dpi
        const char* says;
    };
    const Case cases[] = {{"png", "300", "300 300"}, {"png", "72", "72 72"},    {"png", "1200", "1200 1200"},
                          {"bmp", "300", "300 300"}, {"bmp", "600", "600 600"}, {"png", nullptr, "0 0"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " at " + (c.dpi ? c.dpi : "no") + " dpi");
        const std::string file = tempDir() + "dpi" + std::to_string(n++) + "." + c.ext;
        std::vector<std::string> args = {"-s", "3", "-o", file};
        if (c.dpi) args.insert(args.end(), {"--dpi", c.dpi});
        args.push_back("DPI");
        std::string err;
        ASSERT_EQ(run(args, &err), 0) << err;
        EXPECT_EQ(identified(file, "%w %h"), "87 87");
        EXPECT_EQ(identified(file, "%[fx:round(resolution.x)] %[fx:round(resolution.y)]"), c.says);
    }
    const std::string bmp = tempDir() + "plain.bmp";
    ASSERT_EQ(run({"-o", bmp, "DPI"}), 0);
    EXPECT_EQ(identified(bmp, "%[fx:round(resolution.x)]"), "96");
    std::string err;
    // The SVG takes it as its size on paper (the outputs' tests); the metafiles keep theirs.
    ASSERT_EQ(run({"--dpi", "300", "-o", tempDir() + "dpi.emf", "DPI"}, &err), 0);
    EXPECT_NE(err.find("--dpi has no effect on emf output"), std::string::npos) << err;
}

// The SVG is as large as the picture the raster formats show (its width, height
// and view box), whatever the layout.
TEST(Pictures, SvgHasThePicturesSize)
{
    TESSMARU_REQUIRE_TOOLS("identify");
    const std::vector<std::vector<std::string>> layouts = {
        {"-v", "40", "-s", "8"},
        {"-s", "3", "--left", "5", "--top", "9"},
        {"--series", "connect", "-n", "3", "--columns", "2", "--space-up", "20", "--comment-up", "part"},
    };
    int n = 0;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(n);
        const std::string base = tempDir() + "size" + std::to_string(n++);
        for (const char* ext : {".png", ".svg"}) {
            std::vector<std::string> args = layout;
            args.insert(args.end(), {"-o", base + ext, "SIZE OF THE PICTURE"});
            std::string err;
            ASSERT_EQ(run(args, &err), 0) << err;
        }
        const std::string size = identified(base + ".png", "%w %h");
        const std::string w = size.substr(0, size.find(' ')), h = size.substr(size.find(' ') + 1);
        const std::string svg = slurp(base + ".svg");
        EXPECT_NE(svg.find("width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\""),
                  std::string::npos)
            << size << "\n"
            << svg.substr(0, 200);
    }
}

// A PNG the tool writes is at most 1.5 times the size of qrencode's file of the
// same symbol (same version, level, scale and quiet zone), at every turn.
TEST(Pictures, PngAtMostOneAndAHalfQrencodesSize)
{
    TESSMARU_REQUIRE_TOOLS("qrencode");
    std::string lower;
    for (int i = 0; i < 2953; ++i) lower += static_cast<char>('a' + i % 26);
    struct Case {
        const char* level;
        const char* version;
        std::string data;
    };
    const Case cases[] = {{"L", "40", lower},
                          {"L", "40", std::string(2953, 'a')},
                          {"M", "2", "https://example.com/qr/42x"},
                          {"H", "10", "a medium text for a version ten symbol"},
                          {"Q", "25", lower.substr(0, 700)}};
    for (const Case& c : cases)
        for (const char* scale : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}) {
            SCOPED_TRACE(std::string(c.version) + "-" + c.level + " at scale " + scale);
            const std::string ours = tempDir() + "ours.png", theirs = tempDir() + "theirs.png";
            ASSERT_EQ(run({"-l", c.level, "-v", c.version, "-s", scale, "--angle", std::to_string(std::atoi(scale) % 4 * 90),
                           "-o", ours, c.data}),
                      0);
            int status = -1;
            capture("qrencode -l " + std::string(c.level) + " -v " + c.version + " -s " + scale + " -o " + quote(theirs) +
                        " " + quote(c.data),
                    &status);
            ASSERT_EQ(status, 0);
            const std::size_t a = slurp(ours).size(), b = slurp(theirs).size();
            EXPECT_LE(2 * a, 3 * b) << a << " bytes against qrencode's " << b;
            const GrayImage mine = LoadPng(ours), peer = LoadPng(theirs);
            EXPECT_EQ(mine.width, peer.width);
            EXPECT_EQ(mine.height, peer.height);
        }
}
