// SPDX-License-Identifier: MIT
// Bad input, each with the outcome it must have: malformed escapes, empty data,
// data one character over a version, files of 8 and 100 MB, missing and unreadable
// files, outputs that cannot be written, text the code page lacks, comments wider
// than the cell, negative spaces, a 1024-symbol series, writes out of range, and
// event handlers that write properties or throw. Nothing crashes, and afterwards
// the component paints a symbol that reads back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "EmfWriter.h"
#include "Errors.h"
#include "Pictures.h"
#include "QRCode.h"
#include "SvgWriter.h"
#include "Tool.h"
#include "WmfWriter.h"

using namespace tessmaru;
using reliability::BytesOf;
using reliability::PictureOf;
using reliability::ReadOne;

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

std::string memoryOf(const TQRCode& q)
{
    return q.Memory() ? std::string(reinterpret_cast<const char*>(q.Memory()), static_cast<std::size_t>(q.Len())) : "";
}

// A component that paints one symbol per write with Match on, at 2 pixels per module.
struct Painted : TQRCode {
    Painted()
    {
        SetSymbolEnabled(false);
        SetMatch(true);
        SetPxmag(2);
        SetSymbolEnabled(true);
    }
    using TQRCode::FCount;
    using TQRCode::offsets;
};

// Afterwards the component still paints data that reads back, once the layout is
// plain again.
void expectStillPaints(TQRCode& q, const std::string& where)
{
    SCOPED_TRACE(where);
    q.SetSymbolEnabled(false);
    q.SetSymbolDebug(false);
    q.SetMatch(true);
    q.SetSymbolPicture(picBMP);
    for (auto set : {&TQRCode::SetSymbolLeft, &TQRCode::SetSymbolTop, &TQRCode::SetSymbolSpaceUp,
                     &TQRCode::SetSymbolSpaceDown, &TQRCode::SetSymbolSpaceLeft, &TQRCode::SetSymbolSpaceRight})
        (q.*set)(0);
    q.SetAngle(0);
    q.SetReverse(false);
    q.SetCommentUp("");
    q.SetCommentDown("");
    q.SetMode(qrSingle);
    q.SetVersion(2);
    q.SetEmode(-1);
    q.SetBinaryOperation(false);
    q.SetCode("STILL HERE");
    q.SetSymbolEnabled(true);
    ASSERT_TRUE(q.SymbolDisped());
    EXPECT_EQ(ReadOne(PictureOf(q)), BytesOf("STILL HERE"));
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = ::testing::TempDir() + "tessmaru-bad-XXXXXX";
        dir_ = mkdtemp(t.data());
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Names in the folder that start with the tool's temporary prefix.
    int leftovers() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir_)) n += e.path().filename().string().rfind(".tessmaru-", 0) == 0;
        return n;
    }
    std::string dir_;
};

// ---------------------------------------------------------------- escapes and sizes

TEST(BadData, MalformedEscapesAreTakenLiterallyAndPaintAsTheyStand)
{
    const std::vector<std::string> texts = {"a~b", "~123~", "~4G~", "~~~", "~", "abc~", "~0~", "~zz~", "x~41", "~41~~"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Painted q;
        q.SetBinaryOperation(true);
        q.SetCode(text);
        EXPECT_EQ(memoryOf(q), text);
        EXPECT_FALSE(q.BinaryOperation());
        EXPECT_FALSE(q.Binary());
        ASSERT_TRUE(q.SymbolDisped());
        EXPECT_EQ(ReadOne(PictureOf(q)), BytesOf(text));
    }
}

TEST(BadData, EmptyDataMakesOneSymbolWithoutData)
{
    Painted q;
    q.SetCode("");
    EXPECT_EQ(q.Len(), 0);
    ASSERT_NE(q.Memory(), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q.Memory()[i], 0);
    EXPECT_TRUE(q.SymbolDisped());
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(q.GetPBM().size(), 3u + 2u + 29u * 2u); // one block of (21 + 8) x 2 lines
}

// Capacity characters fit; one more fails the series: SymbolDisped false, with
// ClearOption the picture emptied, and a PBM text of its three header lines.
TEST(BadData, OneCharacterOverTheCapacityFailsCleanly)
{
    struct Mode {
        std::int32_t emode;
        std::string unit;
    };
    const std::vector<Mode> modes = {{modeNumeric, "7"}, {modeAlnum, "Q"}, {modeByte, "b"}, {modeKanji, "\x88\x9F"}};
    for (std::int32_t version : {1, 9, 10, 26, 27, 40})
        for (std::int32_t level = 0; level < 4; ++level)
            for (const Mode& m : modes) {
                SCOPED_TRACE("version " + std::to_string(version) + " level " + std::to_string(level) + " mode " +
                             std::to_string(m.emode));
                Painted q;
                q.SetSymbolEnabled(false);
                q.SetVersion(version);
                q.SetEclevel(level);
                q.SetEmode(m.emode);
                q.SetClearOption(true);
                q.SetSymbolEnabled(true);
                std::string data;
                for (std::int32_t i = 0; i < q.GetCapacity(); ++i) data += m.unit;
                q.SetCode(data);
                ASSERT_TRUE(q.SymbolDisped());
                q.SetCode(data + m.unit);
                EXPECT_FALSE(q.SymbolDisped());
                EXPECT_EQ(q.Picture.Graphic(), nullptr);
                EXPECT_EQ(q.GetPBM().size(), 3u);
            }
}

// ---------------------------------------------------------------- files

class Files : public TempDir {};

// A file far beyond any symbol: the data is taken whole, the series stops at its
// first piece, the PBM text is its header, and a later small text paints.
TEST_F(Files, EightAndOneHundredMegabytesStopTheSeriesCleanly)
{
    struct Big {
        const char* name;
        std::size_t size;
        bool sparse; // zero bytes, which are binary: Code becomes one escape group
    };
    for (const Big& big : {Big{"8MB.txt", std::size_t{8} << 20, false}, Big{"100MB.bin", std::size_t{100} << 20, true}}) {
        SCOPED_TRACE(big.name);
        const std::string file = path(big.name);
        if (big.sparse) {
            const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(big.size)), 0);
            ::close(fd);
        } else {
            std::string text(big.size, 'A');
            for (std::size_t i = 0; i < text.size(); i += 61) text[i] = '\n';
            FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
            std::fclose(f);
        }
        for (TQRMode mode : {qrSingle, qrPlus}) {
            Painted q;
            q.SetSymbolEnabled(false);
            q.SetVersion(40);
            q.LoadFromFile(file);
            q.SetMode(mode);
            if (mode == qrPlus) q.SetCount(1024);
            q.SetSymbolEnabled(true);
            ASSERT_EQ(static_cast<std::size_t>(q.Len()), big.size);
            EXPECT_EQ(q.Binary(), big.sparse);
            EXPECT_EQ(q.Code().size(), big.sparse ? 2 * big.size + 2 : big.size);
            EXPECT_FALSE(q.SymbolDisped());
            EXPECT_EQ(q.Count(), mode == qrSingle ? 1 : 1024);
            EXPECT_EQ(q.GetPBM().size(), 3u);
            expectStillPaints(q, "after the big file");
        }
        fs::remove(file);
    }
}

TEST_F(Files, MissingAndUnreadableFiles)
{
    Painted q;
    q.SetCode("BEFORE");
    const TGraphic* picture = q.Picture.Graphic();
    auto unchanged = [&](const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(q.Code(), "BEFORE");
        EXPECT_EQ(memoryOf(q), "BEFORE");
        EXPECT_EQ(q.Picture.Graphic(), picture);
        EXPECT_EQ(ReadOne(PictureOf(q)), BytesOf("BEFORE"));
    };
    // A missing file, and a folder, which is no file, are ignored.
    q.LoadFromFile(path("missing.bin"));
    unchanged("missing file");
    q.LoadFromFile(dir_);
    unchanged("folder");
    // A file that exists but cannot be read raises the file error. As root no
    // permission stops a read; /proc/self/mem fails at offset 0 for anyone.
    EXPECT_THROW(q.LoadFromFile("/proc/self/mem"), EFileError);
    unchanged("/proc/self/mem");
    if (::geteuid() != 0) {
        const std::string locked = path("locked.bin");
        FILE* f = std::fopen(locked.c_str(), "wb");
        std::fputs("secret", f);
        std::fclose(f);
        ::chmod(locked.c_str(), 0);
        EXPECT_THROW(q.LoadFromFile(locked), EFileError);
        unchanged("mode 000");
    }
}

TEST_F(Files, SaveToAPathThatCannotBeWrittenLeavesNoFile)
{
    Painted q;
    q.SetCode("DATA");
    for (const std::string& target : {path("no/such/folder/out.bin"), std::string("/proc/tessmaru-out.bin"), dir_}) {
        SCOPED_TRACE(target);
        EXPECT_THROW(q.SaveToFile(target), EFileError);
    }
    EXPECT_TRUE(fs::is_directory(dir_));
    EXPECT_EQ(leftovers(), 0);
    EXPECT_FALSE(fs::exists("/proc/tessmaru-out.bin"));
}

// ---------------------------------------------------------------- the tool

class Tool : public TempDir {
protected:
    int run(cli::Options o, std::string* out = nullptr)
    {
        std::ostringstream o1, e1;
        const int code = cli::Run(o, o1, e1);
        err = e1.str();
        if (out) *out = o1.str();
        return code;
    }
    static cli::Options pbm(const std::string& text)
    {
        cli::Options o;
        o.text = text;
        o.output = "-";
        o.scale = 2;
        return o;
    }
    std::string err;
};

TEST_F(Tool, InputFilesThatCannotBeRead)
{
    const std::string big = path("8MB.bin");
    {
        const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_EQ(::ftruncate(fd, 8 << 20), 0);
        ::close(fd);
    }
    struct Case {
        std::string input;
        int code;
        std::string says;
    };
    const std::vector<Case> cases = {
        {path("missing.bin"), cli::exitFile, "No such file"},
        {dir_, cli::exitFile, "Is a directory"},
        {"/proc/self/mem", cli::exitFile, "Input/output error"},
        {big, cli::exitNoFit, "does not fit any version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        cli::Options o;
        o.input = c.input;
        o.output = path("out.pbm");
        EXPECT_EQ(run(o), c.code);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(o.output));
    }
}

TEST_F(Tool, OutputsThatCannotBeWrittenLeaveNoPartialFile)
{
    fs::create_directory(path("taken"));
    for (const std::string& target : {path("no/such/folder/x.pbm"), std::string("/proc/x.pbm"), path("taken"),
                                      path("no/such/folder/x.png")}) {
        SCOPED_TRACE(target);
        cli::Options o = pbm("HELLO");
        o.output = target;
        o.type = target.ends_with(".png") ? cli::OutputType::png : cli::OutputType::pbm;
        EXPECT_EQ(run(o), cli::exitFile);
        EXPECT_NE(err.find("Cannot"), std::string::npos) << err;
    }
    EXPECT_TRUE(fs::is_directory(path("taken")));
    EXPECT_EQ(leftovers(), 0);
}

// Text code page 932 cannot hold becomes '?' when that code page is asked for, one
// per character (one per byte of invalid UTF-8), with a warning that names the way
// to keep it: another code page, or for bytes that are not UTF-8 (which no code page
// keeps) the ways to give bytes as they are.
TEST_F(Tool, TextTheCodePageLacksBecomesQuestionMarksWithAWarning)
{
    struct Case {
        std::string typed, encoded, way;
    };
    const std::string codepage = "use --codepage utf-8", bytes = "use -i FILE, or ~hex~ escapes with -e";
    const std::vector<Case> cases = {
        {"A\xff\xfe" "B", "A??B", bytes},                    // invalid UTF-8
        {"A\xF0\x9F\x98\x80" "B", "A?B", codepage},           // an emoji
        {"\xe2\x82\xac" "5", "?5", codepage},                 // the euro sign
        {"\xe3\x81\x93\xF0\x9F\x98\x80", "\x82\xb1?", codepage}, // kana kept, emoji lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string out;
        cli::Options o = pbm(c.typed);
        o.codepage = "932";
        ASSERT_EQ(run(o, &out), cli::exitOk) << err;
        EXPECT_NE(err.find("warning"), std::string::npos) << err;
        EXPECT_NE(err.find("'?'"), std::string::npos) << err;
        EXPECT_NE(err.find(c.way), std::string::npos) << err;
        EXPECT_EQ(ReadOne(reliability::FirstPbmBlock(out)), BytesOf(c.encoded));
    }
    // The same in the comments.
    cli::Options o = pbm("OK");
    o.codepage = "932";
    o.commentUp = "\xF0\x9F\x98\x80";
    EXPECT_EQ(run(o), cli::exitOk);
    EXPECT_NE(err.find("upper comment"), std::string::npos) << err;
}

TEST_F(Tool, OneCharacterOverAFixedVersionIsNoFit)
{
    cli::Options o = pbm(std::string(17, '9')); // 1-H numeric holds 17 digits
    o.version = 1;
    o.level = 3;
    o.emode = modeNumeric;
    std::string out;
    ASSERT_EQ(run(o, &out), cli::exitOk) << err;
    EXPECT_EQ(ReadOne(reliability::FirstPbmBlock(out)), BytesOf(std::string(17, '9')));
    o.text = std::string(18, '9');
    EXPECT_EQ(run(o, &out), cli::exitNoFit);
    EXPECT_NE(err.find("does not fit version 1-H"), std::string::npos) << err;
    EXPECT_TRUE(out.empty());
}

// ---------------------------------------------------------------- the window's text

// The main window writes Code as ToAnsi of the edit box's text.
TEST(WindowText, ToAnsiReplacesWhatTheCodePageLacks)
{
    SetAnsiCodePage("932");
    struct Case {
        std::string utf8, ansi;
        std::size_t lost;
    };
    const std::vector<Case> cases = {
        {"\xe3\x81\x93\xe3\x81\x93", "\x82\xb1\x82\xb1", 0}, // ここ
        {"QR\xF0\x9F\x98\x80", "QR?", 1},
        {"\xc3\xa9t\xc3\xa9", "?t?", 2},                      // é is not in code page 932
        {"A\xc3" "B", "A?B", 1},                              // a lead byte cut short
        {"\xc0\xaf", "??", 2},                                // an overlong form
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::size_t lost = 99;
        EXPECT_EQ(ToAnsi(c.utf8, &lost), c.ansi);
        EXPECT_EQ(lost, c.lost);
    }
}

// ---------------------------------------------------------------- layout

// A comment wider than its cell starts at the cell's left edge, whatever its
// alignment, and leaves the symbol readable.
TEST(BadLayout, CommentsWiderThanTheCell)
{
    for (TLocation loc : {locLeft, locCenter, locRight}) {
        SCOPED_TRACE(loc);
        Painted q;
        q.SetSymbolEnabled(false);
        q.SetSymbolLeft(7);
        q.SetSymbolSpaceUp(30);
        q.SetSymbolSpaceDown(30);
        q.SetCommentUpLoc(loc);
        q.SetCommentDownLoc(loc);
        q.SetCommentUp(std::string(200, 'W'));
        q.SetCommentDown(std::string(200, 'M'));
        q.SetCode("WIDE");
        q.SetSymbolEnabled(true);
        ASSERT_TRUE(q.SymbolDisped());
        const oracle::GrayImage image = PictureOf(q);
        ASSERT_EQ(image.width, 7 + 58);
        // Ink in the top band from the cell's left edge to the picture's right edge.
        int first = image.width, last = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.at(x, y) < 128) first = std::min(first, x), last = std::max(last, x);
        EXPECT_GE(first, 7);
        EXPECT_LE(first, 12);
        EXPECT_GE(last, image.width - 6);
        EXPECT_EQ(ReadOne(reliability::Cut(image, 7, 30, 58)), BytesOf("WIDE"));
    }
}

// Negative spaces shrink the cell below the symbol and are not corrected: the
// geometry follows the formulas, and the picture clips what falls outside.
TEST(BadLayout, NegativeSpaces)
{
    struct Case {
        std::int32_t up, down, left, right;
        std::int32_t widthS, heightS;
    };
    const std::vector<Case> cases = {
        {-4, -4, -4, -4, 50, 50},       // quiet zones overlap
        {0, 0, -29, 0, 29, 58},         // half the cell gone
        {-58, 0, 0, -58, 0, 0},         // nothing left
        {0, 0, -58, 0, 0, 58},          // no width, the full height
        {-1000, -1000, -1000, -1000, -1942, -1942},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.up) + " " + std::to_string(c.left));
        Painted q;
        q.SetSymbolEnabled(false);
        q.SetSymbolSpaceUp(c.up);
        q.SetSymbolSpaceDown(c.down);
        q.SetSymbolSpaceLeft(c.left);
        q.SetSymbolSpaceRight(c.right);
        q.SetMode(qrPlus);
        q.SetCount(4);
        q.SetColumn(2);
        q.SetCode("NEGATIVE");
        q.SetSymbolEnabled(true);
        EXPECT_TRUE(q.SymbolDisped());
        EXPECT_EQ(q.GetSymbolWidthS(), c.widthS);
        EXPECT_EQ(q.GetSymbolHeightS(), c.heightS);
        EXPECT_EQ(q.Width(), std::max(0, 2 * c.widthS));
        EXPECT_EQ(q.Height(), std::max(0, 2 * c.heightS));
        expectStillPaints(q, "after negative spaces");
    }
}

// The ends of int32 for every position and space: the geometry wraps around as
// 32-bit integers do, painting clips, and nothing overflows.
TEST(BadLayout, ExtremePositionsAndSpacesWrapAround)
{
    for (std::int32_t v : {int32Min, int32Max, int32Max - 28, int32Min + 1}) {
        SCOPED_TRACE(v);
        Painted q;
        q.SetMatch(false); // the picture keeps the control's size
        q.SetCommentUp("UP");
        q.SetCommentDown("DOWN");
        q.SetCommentDownLoc(locRight);
        q.SetCode("EDGE");
        for (auto set : {&TQRCode::SetSymbolLeft, &TQRCode::SetSymbolTop, &TQRCode::SetSymbolSpaceUp,
                         &TQRCode::SetSymbolSpaceDown, &TQRCode::SetSymbolSpaceLeft, &TQRCode::SetSymbolSpaceRight}) {
            (q.*set)(v);
            EXPECT_TRUE(q.SymbolDisped());
        }
        for (std::int32_t angle : {90, 180, 270}) {
            q.SetAngle(angle);
            EXPECT_TRUE(q.SymbolDisped());
        }
        const auto wrap = [](std::int64_t x) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(x)); };
        EXPECT_EQ(q.GetSymbolWidthS(), wrap(58 + 2 * std::int64_t{v}));
        EXPECT_EQ(q.GetSymbolHeightS(), wrap(58 + 2 * std::int64_t{v}));
        expectStillPaints(q, "after extreme positions");
    }
}

// The same for a metafile: recorded, written as EMF and SVG, and refused by WMF,
// whose coordinates are 16-bit.
TEST(BadLayout, ExtremePositionsInAMetafile)
{
    for (std::int32_t v : {int32Max - 10, int32Min + 10}) {
        SCOPED_TRACE(v);
        Painted q;
        q.SetSymbolEnabled(false);
        q.SetSymbolPicture(picEMF);
        q.SetCommentUp("UP");
        q.SetCommentDown("DOWN");
        q.SetCommentDownLoc(locCenter);
        q.SetCode("EDGE");
        q.SetSymbolLeft(v);
        q.SetSymbolSpaceRight(v);
        q.SetSymbolEnabled(true);
        ASSERT_TRUE(q.SymbolDisped());
        const TMetafile* m = q.Picture.AsMetafile();
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(EmfBytes(*m).empty());
        EXPECT_NE(SvgText(*m).find("<svg"), std::string::npos);
        EXPECT_THROW(WmfBytes(*m), Exception);
        expectStillPaints(q, "after the metafile");
    }
}

// A grid beyond what a bitmap holds is refused by the bitmap; the control keeps
// its size, and once the setting is back the component paints again. So also
// after a metafile that large.
TEST(BadLayout, AGridTooLargeForABitmapIsRefusedAndTheComponentRecovers)
{
    Painted q;
    q.SetCode("BIG");
    const std::int32_t w = q.Width(), h = q.Height();
    EXPECT_THROW(q.SetSymbolSpaceRight(1 << 30), Exception);
    EXPECT_EQ(q.Width(), w);
    EXPECT_EQ(q.Height(), h);
    // 2^31 - 1 pixels a side: the size check itself must not overflow.
    q.SetSymbolEnabled(false);
    q.SetSymbolSpaceRight(int32Max - 58);
    q.SetSymbolSpaceDown(int32Max - 58);
    EXPECT_THROW(q.SetSymbolEnabled(true), Exception);
    EXPECT_EQ(q.Width(), w);
    q.SetSymbolEnabled(false);
    q.SetSymbolSpaceDown(0);
    q.SetSymbolSpaceRight(0);
    q.SetSymbolEnabled(true);
    EXPECT_TRUE(q.SymbolDisped());
    EXPECT_EQ(ReadOne(PictureOf(q)), BytesOf("BIG"));

    // A metafile of that size is no problem, and leaves the control that large;
    // the next bitmap series under Match takes the grid's size again.
    q.SetSymbolPicture(picEMF);
    q.SetSymbolSpaceDown(1 << 30);
    EXPECT_TRUE(q.SymbolDisped());
    EXPECT_EQ(q.Height(), 58 + (1 << 30));
    q.SetSymbolSpaceDown(0);
    q.SetSymbolPicture(picBMP);
    EXPECT_TRUE(q.SymbolDisped());
    EXPECT_EQ(q.Height(), 58);
    EXPECT_EQ(ReadOne(PictureOf(q)), BytesOf("BIG"));
}

// A grid of no width but 2^28 pixels high is a bitmap without pixels: it turns,
// mirrors and paints in no time and no memory.
TEST(BadLayout, APictureWithoutPixelsTurnsAndMirrors)
{
    Painted q;
    q.SetSymbolEnabled(false);
    q.SetCode("THIN");
    q.SetSymbolSpaceLeft(-58);
    q.SetSymbolSpaceDown(1 << 28);
    q.SetSymbolEnabled(true);
    EXPECT_TRUE(q.SymbolDisped());
    EXPECT_EQ(q.Width(), 0);
    EXPECT_EQ(q.Height(), 58 + (1 << 28));
    for (std::int32_t angle : {90, 180, 270, 0}) {
        q.SetAngle(angle);
        q.SetReverse(angle != 180);
        EXPECT_TRUE(q.SymbolDisped());
        EXPECT_TRUE(q.Width() == 0 || q.Height() == 0);
    }
    expectStillPaints(q, "after the empty picture");
}

// ---------------------------------------------------------------- series

// 1024 symbols of two bytes each: all made, the PBM text holds 1024 blocks, and
// cells across the grid read back to the pieces the test cuts itself.
TEST(BadSeries, TheLargestSeriesOf1024Symbols)
{
    std::string data;
    for (int i = 0; i < 2048; ++i) data += static_cast<char>('A' + i % 26);
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetNumbering(nbrNone);
    q.SetMode(qrPlus);
    q.SetCount(1024);
    q.SetCode(data);
    q.SetSymbolEnabled(true);
    ASSERT_TRUE(q.SymbolDisped());
    ASSERT_EQ(q.Count(), 1024);
    EXPECT_EQ(q.Mode(), qrPlus);
    EXPECT_EQ(q.Width(), 16 * 29);
    EXPECT_EQ(q.Height(), 64 * 29);
    const oracle::GrayImage image = PictureOf(q);
    for (int k : {1, 2, 16, 17, 500, 1023, 1024}) {
        SCOPED_TRACE(k);
        const oracle::GrayImage cell = reliability::Cut(image, (k - 1) % 16 * 29, (k - 1) / 16 * 29, 29);
        EXPECT_EQ(ReadOne(cell), BytesOf(data.substr(2 * static_cast<std::size_t>(k - 1), 2)));
    }
    EXPECT_EQ(q.GetPBM().size(), 3u + 1024u * (2 + 29));
    EXPECT_EQ(q.Offset(1024), 2048);
    EXPECT_THROW(q.Offset(1025), ERangeError);
}

// ---------------------------------------------------------------- writes out of range

TEST(BadWrites, OutOfRangeValuesChangeNothingAndPaintNothing)
{
    Painted q;
    q.SetCode("SAME");
    int paints = 0;
    q.OnPaintSymbol = [&](TQRCode&, bool) { ++paints; };
    struct Write {
        const char* name;
        std::function<void()> write;
    };
    const std::vector<Write> writes = {
        {"Version 0", [&] { q.SetVersion(0); }},           {"Version 41", [&] { q.SetVersion(41); }},
        {"Version min", [&] { q.SetVersion(int32Min); }},  {"Version max", [&] { q.SetVersion(int32Max); }},
        {"Emode -2", [&] { q.SetEmode(-2); }},             {"Emode 4", [&] { q.SetEmode(4); }},
        {"Emode min", [&] { q.SetEmode(int32Min); }},      {"Eclevel -1", [&] { q.SetEclevel(-1); }},
        {"Eclevel max", [&] { q.SetEclevel(int32Max); }},  {"Masktype -2", [&] { q.SetMasktype(-2); }},
        {"Masktype 8", [&] { q.SetMasktype(8); }},         {"Pxmag 0", [&] { q.SetPxmag(0); }},
        {"Pxmag 11", [&] { q.SetPxmag(11); }},             {"Pxmag min", [&] { q.SetPxmag(int32Min); }},
        {"Angle 45", [&] { q.SetAngle(45); }},             {"Angle -90", [&] { q.SetAngle(-90); }},
        {"Angle 360", [&] { q.SetAngle(360); }},           {"Count 0", [&] { q.SetCount(0); }},
        {"Count 1025", [&] { q.SetCount(1025); }},         {"Count min", [&] { q.SetCount(int32Min); }},
        {"Column 0", [&] { q.SetColumn(0); }},             {"Column 1025", [&] { q.SetColumn(1025); }},
        {"Column max", [&] { q.SetColumn(int32Max); }},    {"Numbering 4", [&] { q.SetNumbering(static_cast<TNumbering>(4)); }},
        {"Numbering 255", [&] { q.SetNumbering(static_cast<TNumbering>(255)); }},
        {"Mode 3", [&] { q.SetMode(static_cast<TQRMode>(3)); }},
        {"Mode 255", [&] { q.SetMode(static_cast<TQRMode>(255)); }},
        {"ComFont null", [&] { q.SetComFont(nullptr); }},  {"ComFont own", [&] { q.SetComFont(&q.ComFont()); }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        paints = 0;
        w.write();
        EXPECT_EQ(paints, 0);
    }
    EXPECT_EQ(q.Version(), 1);
    EXPECT_EQ(q.Emode(), -1);
    EXPECT_EQ(q.Eclevel(), 0);
    EXPECT_EQ(q.Masktype(), -1);
    EXPECT_EQ(q.Pxmag(), 2);
    EXPECT_EQ(q.Angle(), 0);
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(q.Column(), 16);
    EXPECT_EQ(q.Numbering(), nbrIfVoid);
    EXPECT_EQ(q.Mode(), qrSingle);
    // Indexed reads and writes out of range raise the range error and change nothing.
    for (std::int32_t i : {-1, 4, int32Min, int32Max}) {
        EXPECT_THROW(q.Data(i), ERangeError);
        EXPECT_THROW(q.SetData(i, 0x41), ERangeError);
        EXPECT_EQ(paints, 0);
    }
    for (std::int32_t i : {-1, 2, int32Max}) EXPECT_THROW(q.Offset(i), ERangeError);
    EXPECT_EQ(memoryOf(q), "SAME");
    EXPECT_EQ(ReadOne(PictureOf(q)), BytesOf("SAME"));
}

// ---------------------------------------------------------------- event handlers

// A handler that writes a property starts a nested repaint; the outer series then
// goes on with what the nested one left.
TEST(Handlers, WritesFromHandlersRepaintNested)
{
    {
        Painted q;
        int depth = 0, deepest = 0;
        q.OnPaintedSymbol = [&](TQRCode& self, bool) {
            ++depth;
            deepest = std::max(deepest, depth);
            if (self.CommentUp().empty()) self.SetCommentUp("NESTED");
            --depth;
        };
        q.SetSymbolEnabled(false);
        q.SetSymbolSpaceUp(20);
        q.SetSymbolEnabled(true);
        q.SetCode("OUTER");
        EXPECT_EQ(deepest, 2); // the handler once more inside the repaint it started
        EXPECT_EQ(q.CommentUp(), "NESTED");
        EXPECT_TRUE(q.SymbolDisped());
        EXPECT_EQ(ReadOne(reliability::Cut(PictureOf(q), 0, 20, 58)), BytesOf("OUTER"));
    }
    {
        // Count written before the outer loop: the nested split holds for both.
        Painted q;
        bool once = true;
        q.SetCode("ABCDEF");
        q.OnPaintSymbol = [&](TQRCode& self, bool) {
            if (std::exchange(once, false)) self.SetCount(3);
        };
        q.RepaintSymbol();
        EXPECT_TRUE(q.SymbolDisped());
        EXPECT_EQ(q.Count(), 3);
        EXPECT_EQ(q.Width(), 3 * 58);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ReadOne(reliability::Cut(PictureOf(q), 58 * k, 0, 58)), BytesOf(std::string("ABCDEF").substr(2 * k, 2)));
    }
}

// A handler that writes Count or the data with painting off leaves the outer
// series with a cut of other data: the series ends at the first piece that is
// not within the data, instead of encoding pieces of the old cut.
TEST(Handlers, CountOrDataWrittenWithPaintingOffEndTheOuterSeries)
{
    struct Case {
        const char* name;
        std::function<void(TQRCode&)> write;
        std::size_t pbmLines; // the symbols of the old cut that still lie within the data
    };
    const std::vector<Case> cases = {
        {"Count", [](TQRCode& self) { self.SetCount(1000); }, 3 + 20 * (2 + 98)},
        {"shorter data", [](TQRCode& self) { self.SetCode("x"); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painted q;
        q.SetSymbolEnabled(false);
        q.SetVersion(6); // 98 pixels a side; 100 bytes a symbol
        q.SetCode(std::string(2000, 'a'));
        q.SetMode(qrPlus);
        q.SetCount(20);
        q.SetSymbolEnabled(true);
        ASSERT_TRUE(q.SymbolDisped());
        bool once = true;
        q.OnPaintSymbol = [&](TQRCode& self, bool) {
            if (!std::exchange(once, false)) return;
            self.SetSymbolEnabled(false);
            c.write(self);
        };
        q.RepaintSymbol();
        EXPECT_FALSE(q.SymbolDisped());
        // The PBM text reads the same cut and ends at the same piece.
        EXPECT_EQ(q.GetPBM().size(), c.pbmLines);
        q.OnPaintSymbol = nullptr;
        q.SetSymbolEnabled(true);
        EXPECT_TRUE(q.SymbolDisped());
        expectStillPaints(q, "after the handler");
    }
}

struct HandlerError : std::runtime_error {
    HandlerError() : std::runtime_error("handler failed") {}
};

// The exception leaves the writer; the data written stays, OnChangedCode does
// not fire, the caller's corner and comments are back, and a later paint works,
// for a bitmap and for a metafile.
TEST(Handlers, AThrowingHandlerLeavesTheWriterAndTheComponentUsable)
{
    for (TPictures picture : {picBMP, picEMF, picWMF})
        for (int event = 0; event < 3; ++event) {
            SCOPED_TRACE("picture " + std::to_string(picture) + " event " + std::to_string(event));
            Painted q;
            q.SetSymbolEnabled(false);
            q.SetSymbolPicture(picture);
            q.SetSymbolLeft(3);
            q.SetCommentUp("UP");
            q.SetCode("FIRST");
            q.SetMode(qrConnect);
            q.SetCount(2);
            q.SetSymbolEnabled(true);
            ASSERT_EQ(q.Count(), 2);
            int changed = 0;
            q.OnChangedCode = [&](TQRCode&, bool) { ++changed; };
            auto thrower = [](TQRCode&, bool) { throw HandlerError(); };
            (event == 0 ? q.OnChangeCode : event == 1 ? q.OnPaintSymbol : q.OnPaintedSymbol) = thrower;
            EXPECT_THROW(q.SetCode("SECOND"), HandlerError);
            EXPECT_EQ(changed, 0);
            EXPECT_EQ(q.Code(), event == 0 ? "FIRST" : "SECOND"); // OnChangeCode fires before the store
            EXPECT_EQ(q.SymbolLeft(), 3);
            EXPECT_EQ(q.CommentUp(), "UP");
            q.OnChangeCode = q.OnPaintSymbol = q.OnPaintedSymbol = nullptr;
            q.RepaintSymbol();
            EXPECT_TRUE(q.SymbolDisped());
            EXPECT_EQ(q.Picture.AsMetafile() != nullptr, picture != picBMP);
            expectStillPaints(q, "after the throw");
        }
}

// An exception from a handler while a clipboard notice is handled goes to the
// application's report, not to whoever changed the clipboard.
TEST(Handlers, AThrowDuringAWatchedPasteIsReported)
{
    std::vector<std::string> reports;
    SetExceptionReport([&](const std::string& message) { reports.push_back(message); });
    {
        Painted q;
        q.SetClipWatch(true);
        q.OnPaintedSymbol = [](TQRCode&, bool watch) {
            if (watch) throw HandlerError();
        };
        EXPECT_NO_THROW(Clipboard().SetAsText("COPIED"));
        EXPECT_EQ(q.Code(), "COPIED");
        q.OnPaintedSymbol = nullptr;
        q.SetClipWatch(false);
        expectStillPaints(q, "after the reported throw");
    }
    SetExceptionReport(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "handler failed");
    Clipboard().Clear();
}

} // namespace
