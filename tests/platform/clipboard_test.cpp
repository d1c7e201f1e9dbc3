// SPDX-License-Identifier: MIT
// The in-memory clipboard (formats, texts, ownership of blocks, change notices),
// the current clipboard, and the Windows-metafile copy: global blocks, metafile
// handles, GetWinMetaFileBits and the METAFILEPICT, read back by wmf2svg.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "Bitmap.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "Errors.h"
#include "Messages.h"
#include "Metafile.h"
#include "MetafilePicture.h"
#include "Picture.h"
#include "WinMetafile.h"
#include "WmfWriter.h"
#include "vector_support.h"

using namespace tessmaru;
using namespace vector_test;

namespace {

// The tests fill and read a clipboard in memory and call the global block and metafile functions
// directly. The fixture gives a test its own clipboard, cb, and a viewer window that adds up
// change notices. It also notes how many blocks and metafile handles were in use before the test
// and compares once cb is cleared, so a test that allocates something itself must free it or hand
// it over. formatsOf asks only about the formats in this array, so a further format on the
// clipboard would go unnoticed until it is added here.
constexpr TClipFormat allFormats[] = {CF_TEXT, CF_BITMAP, CF_METAFILEPICT, CF_PALETTE, CF_ENHMETAFILE};

std::set<TClipFormat> formatsOf(const TClipboard& cb)
{
    std::set<TClipFormat> out;
    for (TClipFormat f : allFormats)
        if (cb.HasFormat(f)) out.insert(f);
    return out;
}

// Equal arguments give equal records, so a test can call this again to rebuild the expected
// drawing after its first copy was changed. The first fill runs to w - 1 and h - 1: for 41 by 31
// it is 0, 0, 40, 30.
TMetafile drawing(std::int32_t w, std::int32_t h)
{
    TMetafile mf;
    mf.SetWidth(w);
    mf.SetHeight(h);
    mf.SetRecords({TFillRecord{{0, 0, w - 1, h - 1}, clWhite}, TFillRecord{{2, 2, 6, 6}, clBlack}});
    return mf;
}

using testsupport::PictureBlock;
using testsupport::ReadPicture;

// Counts the change notices through a member of the viewer chain, and checks
// that every block and metafile handle is freed again.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Japanese text in the text test is converted through ToAnsi, which needs a code page
        // that has those characters.
        SetAnsiCodePage("932");
        blocksBefore = GlobalBlocksInUse();
        metafilesBefore = MetaFilesInUse();
        window = AllocateHWnd([this](TMessage& m) { notices += m.Msg == WM_DRAWCLIPBOARD; });
        next = SetClipboardViewer(window);
        // On Windows a window is sent WM_DRAWCLIPBOARD as soon as it joins the viewer chain; the
        // reset keeps such a notice out of a test's count.
        notices = 0;
    }
    void TearDown() override
    {
        // The window leaves the chain while it still exists, handing over the successor that
        // SetClipboardViewer returned, so that no later notice goes to a destroyed window.
        ChangeClipboardChain(window, next);
        DeallocateHWnd(window);
        // cb is a member and outlives TearDown, so what it still holds has to be released here,
        // before the counts are compared.
        cb.Clear();
        EXPECT_EQ(GlobalBlocksInUse(), blocksBefore) << "a global block leaked";
        EXPECT_EQ(MetaFilesInUse(), metafilesBefore) << "a metafile handle leaked";
    }

    TMemoryClipboard cb;
    HWND window = nullptr, next = nullptr;
    int notices = 0;
    std::size_t blocksBefore = 0, metafilesBefore = 0;
};

// The cases share one clipboard and run in order, each starting from what the one before left. The
// Windows metafile, for example, has to push out both CF_BITMAP and CF_PALETTE, and "clear when
// empty" depends on the clear before it. Moving a case changes what it proves.
TEST_F(ClipboardTest, EveryChangeReplacesTheFormatsAndSendsOneNotice)
{
    const TMetafile mf = drawing(10, 10);
    const TBitmap bitmap(3, 4, pf24bit), indexed(3, 4, pf8bit);
    TPicture empty;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::set<TClipFormat> formats;
    };
    const Case cases[] = {
        {"text", [&] { cb.SetAsText("abc"); }, {CF_TEXT}},
        {"metafile", [&] { cb.Assign(mf); }, {CF_ENHMETAFILE}},
        {"bitmap", [&] { cb.Assign(bitmap); }, {CF_BITMAP}},
        {"bitmap with a palette", [&] { cb.Assign(indexed); }, {CF_BITMAP, CF_PALETTE}},
        {"windows metafile", [&] { cb.SetAsHandle(CF_METAFILEPICT, PictureBlock(mf)); }, {CF_METAFILEPICT}},
        {"text again", [&] { cb.SetAsText("x"); }, {CF_TEXT}},
        {"clear", [&] { cb.Clear(); }, {}},
        {"clear when empty", [&] { cb.Clear(); }, {}},
        {"picture without graphic",
         [&] {
             cb.SetAsText("y");
             // Setting the text only gives the assignment something to remove. It sends a notice
             // of its own, which would make the count 2.
             notices = 0;
             cb.Assign(empty);
         },
         {}},
    };
    for (const auto& c : cases) {
        notices = 0;
        c.change();
        EXPECT_EQ(formatsOf(cb), c.formats) << c.what;
        EXPECT_EQ(notices, 1) << c.what;
    }
}

TEST_F(ClipboardTest, TextIsKeptAsAnsiBytesUpToTheFirstNul)
{
    EXPECT_EQ(cb.AsText(), "");
    const std::string sjis = ToAnsi("日本語abc");
    cb.SetAsText(sjis);
    EXPECT_EQ(cb.AsText(), sjis);
    // The explicit length carries the NUL and "cd" into the string; a plain literal would stop at
    // "ab". The block then holds a, b and the NUL, 3 bytes.
    cb.SetAsText(std::string("ab\0cd", 5));
    EXPECT_EQ(cb.AsText(), "ab");
    // The block stays with the clipboard: the test doesn't free it, and the leak check still has
    // to balance.
    const HGLOBAL block = cb.GetAsHandle(CF_TEXT);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 3u) << "with its NUL, as CF_TEXT carries it";
    cb.Assign(drawing(5, 5));
    EXPECT_EQ(cb.AsText(), "") << "no text format, no text";
}

TEST_F(ClipboardTest, GraphicsAreCopiedIn)
{
    TMetafile mf = drawing(20, 10);
    cb.Assign(mf);
    // Emptying the source shows that the clipboard has records of its own; shared ones would be
    // gone here too.
    mf.Clear();
    const auto* held = dynamic_cast<const TMetafile*>(cb.Graphic(CF_ENHMETAFILE));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Width(), 20);
    EXPECT_EQ(held->Records(), drawing(20, 10).Records());
    EXPECT_EQ(cb.Graphic(CF_BITMAP), nullptr);
    EXPECT_EQ(cb.Graphic(CF_TEXT), nullptr);

    TPicture picture;
    // A 4-bit bitmap is indexed, so it offers CF_PALETTE as well, and both formats lead to the
    // same held object.
    picture.Bitmap().SetPixelFormat(pf4bit);
    picture.Bitmap().SetSize(3, 4);
    cb.Assign(picture);
    const auto* bitmap = dynamic_cast<const TBitmap*>(cb.Graphic(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NE(bitmap, picture.Graphic());
    EXPECT_EQ(bitmap->Height(), 4);
    EXPECT_EQ(cb.Graphic(CF_PALETTE), bitmap) << "the palette comes with its bitmap";
    picture.Bitmap().SetSize(1, 1);
    EXPECT_EQ(bitmap->Height(), 4);
}

TEST_F(ClipboardTest, RefusedHandlesLeaveTheClipboardAndTheBlockToTheCaller)
{
    cb.SetAsText("kept");
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    const HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 16);
    // This handle is not null but no longer names a block, so it tests a different refusal from
    // the nullptr above it.
    GlobalFree(freed);
    notices = 0;
    for (TClipFormat f : {CF_BITMAP, CF_PALETTE, CF_ENHMETAFILE}) EXPECT_THROW(cb.SetAsHandle(f, block), Exception) << f;
    EXPECT_THROW(cb.SetAsHandle(CF_METAFILEPICT, nullptr), Exception);
    EXPECT_THROW(cb.SetAsHandle(CF_METAFILEPICT, freed), Exception);
    EXPECT_EQ(cb.AsText(), "kept");
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(GlobalSize(block), 16u) << "still the caller's";
    // After a refusal the caller still owns the block and has to free it; GlobalFree returns
    // nullptr on success.
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST_F(ClipboardTest, CurrentClipboardCanBeReplacedAndRestored)
{
    TClipboard& standard = Clipboard();
    EXPECT_NE(dynamic_cast<TMemoryClipboard*>(&standard), nullptr);
    EXPECT_EQ(SetClipboard(&cb), &standard);
    EXPECT_EQ(&Clipboard(), &cb);
    // SetClipboard returns the clipboard it replaces, and nullptr brings the standard one back.
    // Without this step the current clipboard would still be cb after the fixture is destroyed.
    EXPECT_EQ(SetClipboard(nullptr), &cb);
    EXPECT_EQ(&Clipboard(), &standard);
}

TEST_F(ClipboardTest, GlobalBlocksCountTheirLocksAndAreFreedOnce)
{
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0), nullptr);
    const HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GlobalSize(b), 8u);
    auto* p = static_cast<std::uint8_t*>(GlobalLock(b));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::count(p, p + 8, 0), 8) << "zero-filled";
    // This second lock raises the count to 2. The first unlock leaves 1 and returns true, the next
    // reaches 0 and returns false, and one more changes nothing.
    EXPECT_EQ(GlobalLock(b), p) << "the memory stays where it is";
    EXPECT_TRUE(GlobalUnlock(b)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(b));
    EXPECT_FALSE(GlobalUnlock(b)) << "not locked at all";
    EXPECT_EQ(GlobalFree(b), nullptr);
    EXPECT_EQ(GlobalFree(b), b) << "freed already";
    EXPECT_EQ(GlobalLock(b), nullptr);
    EXPECT_EQ(GlobalSize(b), 0u);
}

TEST_F(ClipboardTest, WindowsMetafileBitsComeInTwoCallsOfTheSameSize)
{
    const TMetafile mf = drawing(41, 31);
    const HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const UINT size = GetWinMetaFileBits(mf.Handle(), 0, nullptr, MM_ANISOTROPIC, dc);
    ASSERT_GT(size, 0u);
    // The four extra bytes are a guard: a write past the reported size would overwrite the 0xEE
    // that follows it. They are cut off again before the comparison with WmfBytes.
    std::vector<std::uint8_t> bits(size + 4, 0xEE);
    EXPECT_EQ(GetWinMetaFileBits(mf.Handle(), size - 1, bits.data(), MM_ANISOTROPIC, dc), 0u) << "too small a buffer";
    EXPECT_EQ(GetWinMetaFileBits(mf.Handle(), size, bits.data(), MM_ANISOTROPIC, dc), size);
    EXPECT_EQ(bits[size], 0xEE) << "nothing written beyond the size";
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    bits.resize(size);
    EXPECT_EQ(bits, WmfBytes(mf, TWmfForm::Plain, MM_ANISOTROPIC));

    // A plain metafile: memory type, a nine-word header, version 3.0, the size in
    // words, and first the mapping mode (META_SETMAPMODE, 8).
    auto word = [&](std::size_t at) { return static_cast<unsigned>(bits[at] | bits[at + 1] << 8); };
    EXPECT_EQ(word(0), 1u);
    EXPECT_EQ(word(2), 9u);
    EXPECT_EQ(word(4), 0x0300u);
    EXPECT_EQ(word(6) | word(8) << 16, size / 2);
    // The nine-word header takes 18 bytes. A record begins with a four-byte size, so its function
    // number is at byte 22 and its first parameter at 24.
    EXPECT_EQ(word(18 + 4), 0x0103u) << "META_SETMAPMODE";
    EXPECT_EQ(word(18 + 6), MM_ANISOTROPIC);
}

TEST_F(ClipboardTest, WindowsMetafileBitsRefuseWhatCannotBeConverted)
{
    const TMetafile mf = drawing(10, 10);
    // Metafile coordinates are signed 16-bit values, which end at 32767, so a width of 40000 does
    // not fit.
    const TMetafile huge = drawing(40000, 10);
    const HDC dc = GetDC(nullptr);
    EXPECT_EQ(GetWinMetaFileBits(nullptr, 0, nullptr, MM_ANISOTROPIC, dc), 0u);
    EXPECT_EQ(GetWinMetaFileBits(mf.Handle(), 0, nullptr, 3, dc), 0u) << "MM_HIMETRIC is not offered";
    EXPECT_GT(GetWinMetaFileBits(mf.Handle(), 0, nullptr, MM_TEXT, dc), 0u);
    EXPECT_EQ(GetWinMetaFileBits(huge.Handle(), 0, nullptr, MM_ANISOTROPIC, dc), 0u);
    ReleaseDC(nullptr, dc);
}

TEST_F(ClipboardTest, MetafileHandlesTakeOnlyMetafileBytes)
{
    const auto bits = WmfBytes(drawing(10, 10), TWmfForm::Plain);
    const HMETAFILE h = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    ASSERT_NE(h, nullptr);
    const auto size = GetMetaFileBitsEx(h, 0, nullptr);
    EXPECT_EQ(size, bits.size());
    std::vector<std::uint8_t> back(size);
    EXPECT_EQ(GetMetaFileBitsEx(h, size - 1, back.data()), 0u);
    EXPECT_EQ(GetMetaFileBitsEx(h, size, back.data()), size);
    EXPECT_EQ(back, bits);
    EXPECT_TRUE(DeleteMetaFile(h));
    EXPECT_FALSE(DeleteMetaFile(h));
    EXPECT_EQ(GetMetaFileBitsEx(h, 0, nullptr), 0u);

    const auto placeable = WmfBytes(drawing(10, 10), TWmfForm::Placeable);
    EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(placeable.size()), placeable.data()), nullptr)
        << "a placeable file is not a metafile's bits";
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    const unsigned seed = 20240611;
    std::mt19937 random(seed);
    std::vector<std::uint8_t> noise(64);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(noise.size()), noise.data()), nullptr) << "seed " << seed;
    // Eight bytes end inside the 18-byte header, even though they start a valid metafile.
    EXPECT_EQ(SetMetaFileBitsEx(8, bits.data()), nullptr) << "cut short";
}

TEST_F(ClipboardTest, WindowsMetafileCopyCarriesItsSizeAndOpensInWmf2svg)
{
    TESSMARU_REQUIRE_TOOLS("wmf2svg");
    const TMetafile mf = drawing(41, 31);
    cb.SetAsHandle(CF_METAFILEPICT, PictureBlock(mf));
    const HGLOBAL block = cb.GetAsHandle(CF_METAFILEPICT);
    ASSERT_NE(block, nullptr);
    const METAFILEPICT picture = ReadPicture(block);
    EXPECT_EQ(picture.mm, MM_ANISOTROPIC);
    // An inch has 2540 hundredths of a millimetre and 96 pixels: 41 * 2540 / 96 = 1084.79, rounded
    // to 1085. Going back, 1085 * 96 / 2540 = 41.01, which is why the SVG below can show 41 again.
    EXPECT_EQ(picture.xExt, 1085); // 41 px = 1084.79 hundredths of a millimetre
    EXPECT_EQ(picture.yExt, 820);  // 31 px = 820.21
    EXPECT_EQ(GetMetaFileBitsEx(picture.hMF, 0, nullptr),
              GetWinMetaFileBits(mf.Handle(), 0, nullptr, MM_ANISOTROPIC, nullptr));

    ScratchDir dir;
    const auto wmf = PlaceableWmf(picture);
    ASSERT_FALSE(wmf.empty());
    // The units per inch follow the key, the handle and the four bounds of the placeable header, 4
    // + 2 + 8 = 14 bytes, low byte first.
    EXPECT_EQ(wmf[14] | wmf[15] << 8, 96) << "units per inch";
    writeText(dir.file("copy.wmf"), std::string(wmf.begin(), wmf.end()));
    ASSERT_EQ(run("wmf2svg -o " + quoted(dir.file("copy.svg")) + ' ' + quoted(dir.file("copy.wmf")), dir.file("err")), 0)
        << readText(dir.file("err"));
    EXPECT_NE(readText(dir.file("copy.svg")).find("width=\"41\" height=\"31\""), std::string::npos);

    EXPECT_TRUE(PlaceableWmf({MM_TEXT, picture.xExt, picture.yExt, picture.hMF}).empty());
    EXPECT_TRUE(PlaceableWmf({MM_ANISOTROPIC, picture.xExt, picture.yExt, nullptr}).empty());
}

TEST_F(ClipboardTest, ReplacedWindowsMetafileFreesItsBlockAndHandle)
{
    cb.SetAsHandle(CF_METAFILEPICT, PictureBlock(drawing(10, 10)));
    EXPECT_EQ(GlobalBlocksInUse(), blocksBefore + 1);
    EXPECT_EQ(MetaFilesInUse(), metafilesBefore + 1);
    cb.SetAsText("next");
    // The block in use is a different one now: the picture's block went and the text's came, so
    // the total is unchanged. The metafile handle inside the picture has to be deleted separately,
    // because freeing the block that names it does not release it.
    EXPECT_EQ(GlobalBlocksInUse(), blocksBefore + 1) << "the text's block only";
    EXPECT_EQ(MetaFilesInUse(), metafilesBefore);
}

} // namespace
