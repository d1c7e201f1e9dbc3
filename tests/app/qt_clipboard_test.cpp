// SPDX-License-Identifier: MIT
// The desktop clipboard bridge under Qt's offscreen platform: what it offers other
// programs (through QClipboard, read here as they would read it), what it takes
// from them, who owns the blocks, and the change notices the viewer chain hears.
#include <cstring>
#include <functional>
#include <set>

#include <QClipboard>
#include <QMimeData>

#include "Bitmap.h"
#include "CodePage.h"
#include "EmfWriter.h"
#include "Errors.h"
#include "Messages.h"
#include "MetafilePicture.h"
#include "Metafile.h"
#include "QRCode.h"
#include "QtClipboard.h"
#include "QtTestSupport.h"
#include "SvgWriter.h"
#include "WinMetafile.h"

namespace tessmaru::testing {
namespace {

// The formats FormatsOf asks about. A format missing here, such as the 0xC100 used in the last
// test, never shows up in the sets it returns.
constexpr TClipFormat allFormats[] = {CF_TEXT, CF_BITMAP, CF_METAFILEPICT, CF_PALETTE, CF_ENHMETAFILE};

// Asks HasFormat for each entry of allFormats. Comparing the resulting set for equality catches a
// format left over from earlier content as well as a missing one, whatever the order.
std::set<TClipFormat> FormatsOf(const TClipboard& clipboard)
{
    std::set<TClipFormat> out;
    for (TClipFormat f : allFormats)
        if (clipboard.HasFormat(f)) out.insert(f);
    return out;
}

// A white ground with a small black square on it. The callers' sizes (10 x 10, 12 x 8, 30 x 20)
// leave room for the square, and the unequal ones would show width and height swapped.
TMetafile Drawing(std::int32_t w, std::int32_t h)
{
    TMetafile metafile;
    metafile.SetWidth(w);
    metafile.SetHeight(h);
    metafile.SetRecords({TFillRecord{{0, 0, w, h}, clWhite}, TFillRecord{{2, 2, 6, 6}, clBlack}});
    return metafile;
}

// Three colours that no channel mix-up leaves in place.
TBitmap Swatch(TPixelFormat format)
{
    TBitmap bitmap;
    // Colours are set at 32 bits and converted last, so any loss happens in SetPixelFormat.
    // Callers must therefore compare with the pixels of the returned bitmap, not with this list.
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(3, 2);
    const TColor colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), clWhite, clBlack, RGB(255, 255, 0)};
    // Fills row by row, three to a row: i = 4 gives x = 4 % 3 = 1, y = 4 / 3 = 1, the black pixel.
    for (int i = 0; i < 6; ++i) bitmap.SetPixel(i % 3, i / 3, colours[i]);
    bitmap.SetPixelFormat(format);
    return bitmap;
}

using testsupport::PictureBlock;
using testsupport::ReadPicture;

// QByteArray copies the bytes here, so the result stays valid when the argument is a temporary, as
// in Qt(EmfBytes(metafile)).
QByteArray Qt(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Hears the notices as a member of the viewer chain, and checks that every block
// and metafile handle is given back.
class QtClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Emptied before the counts are taken, so that content left by an earlier test does not
        // enter the baseline TearDown compares with.
        desktop()->clear();
        blocksBefore_ = GlobalBlocksInUse();
        metafilesBefore_ = MetaFilesInUse();
        // The comparison adds 1 for a WM_DRAWCLIPBOARD and 0 for other messages. The handler holds
        // this, so the window must be gone before the fixture is.
        window_ = AllocateHWnd([this](TMessage& m) { notices_ += m.Msg == WM_DRAWCLIPBOARD; });
        next_ = SetClipboardViewer(window_);
        // Drops any notice that joining the chain itself caused; tests count from zero.
        notices_ = 0;
    }
    // The order matters: the window leaves the chain, naming its successor, before it is
    // destroyed, and the clipboard is cleared before counting, since blocks it still owns would
    // otherwise look like leaks.
    void TearDown() override
    {
        ChangeClipboardChain(window_, next_);
        DeallocateHWnd(window_);
        clipboard_.Clear();
        EXPECT_EQ(GlobalBlocksInUse(), blocksBefore_) << "a global block leaked";
        EXPECT_EQ(MetaFilesInUse(), metafilesBefore_) << "a metafile handle leaked";
    }
    static QClipboard* desktop() { return QGuiApplication::clipboard(); }

    TQtClipboard clipboard_;
    HWND window_ = nullptr;
    HWND next_ = nullptr;
    int notices_ = 0;
    std::size_t blocksBefore_ = 0;
    std::size_t metafilesBefore_ = 0;
};

TEST_F(QtClipboard, EveryChangeOursOrAnotherProgramsSendsOneNotice)
{
    const TMetafile metafile = Drawing(10, 10);
    const TBitmap bitmap = Swatch(pf32bit);
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    struct Case {
        const char* what;
        std::function<void()> change;
        std::set<TClipFormat> formats;
    };
    // Each change replaces the content of the one before, so the exact format set also proves that
    // the previous format is gone. The last case goes from CF_BITMAP to nothing.
    const Case cases[] = {
        {"text", [&] { clipboard_.SetAsText("abc"); }, {CF_TEXT}},
        {"bitmap", [&] { clipboard_.Assign(bitmap); }, {CF_BITMAP}},
        {"metafile", [&] { clipboard_.Assign(metafile); }, {CF_ENHMETAFILE}},
        {"windows metafile", [&] { clipboard_.SetAsHandle(CF_METAFILEPICT, PictureBlock(metafile)); }, {CF_METAFILEPICT}},
        {"another program's text", [&] { desktop()->setText(QStringLiteral("elsewhere")); }, {CF_TEXT}},
        {"another program's image", [&] { desktop()->setImage(image); }, {CF_BITMAP}},
        {"clear", [&] { clipboard_.Clear(); }, {}},
    };
    for (const Case& c : cases) {
        notices_ = 0;
        c.change();
        EXPECT_EQ(FormatsOf(clipboard_), c.formats) << c.what;
        // Exactly one: 0 would be a missed change, 2 a change announced twice.
        EXPECT_EQ(notices_, 1) << c.what;
    }
}

TEST_F(QtClipboard, TextGoesOutAsUnicodeAndComesInInTheAnsiCodePage)
{
    struct Case {
        QString unicode;
        std::string ansi;
    };
    // The second row mixes widths: two kanji of two bytes and two half-width kana of one, so 4
    // characters become 6 bytes. In the last row a null QString compares equal to an empty one.
    const Case cases[] = {
        {QStringLiteral("HELLO 123"), "HELLO 123"},
        {QStringLiteral("漢字ｶﾅ"), "\x8a\xbf\x8e\x9a\xb6\xc5"},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unicode.toStdString());
        // Out through our clipboard and read from the desktop, then in the other way; the second
        // step sets the text anew, so AsText answers for the desktop's text.
        clipboard_.SetAsText(c.ansi);
        EXPECT_EQ(desktop()->text(), c.unicode);
        desktop()->setText(c.unicode);
        EXPECT_EQ(clipboard_.AsText(), c.ansi);
    }
}

TEST_F(QtClipboard, TextLosesWhatTheCodePageLacksAndEndsAtTheFirstNul)
{
    // The emoji takes two UTF-16 units but yields one question mark, so 5 units become 4 bytes.
    // The accented letter has no code in page 932 either.
    desktop()->setText(QStringLiteral("a\U0001F600b\u00e9"));
    EXPECT_EQ(clipboard_.AsText(), "a?b?");

    // The length 5 is given because a string built from the bare literal would already stop at the
    // NUL.
    clipboard_.SetAsText(std::string("ab\0cd", 5));
    EXPECT_EQ(desktop()->text(), QStringLiteral("ab"));
}

TEST_F(QtClipboard, AnotherProgramsTextIsOfferedAsAnAnsiBlockUntilTheNextChange)
{
    desktop()->setText(QStringLiteral("漢字"));
    const HGLOBAL block = clipboard_.GetAsHandle(CF_TEXT);
    // Two kanji of two bytes each and the closing NUL make 5; the comparison below covers that NUL
    // too, taken from the literal's own end.
    ASSERT_EQ(GlobalSize(block), 5u);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "\x8a\xbf\x8e\x9a", 5), 0);
    GlobalUnlock(block);
    EXPECT_EQ(clipboard_.GetAsHandle(CF_TEXT), block) << "one block per content";

    desktop()->setText(QStringLiteral("next"));
    // The old handle is only looked up, not locked: size 0 means it no longer names a block. The
    // test never frees it, as it belongs to the clipboard.
    EXPECT_EQ(GlobalSize(block), 0u) << "the block of the replaced content is freed";
}

TEST_F(QtClipboard, BitmapsOfEveryPixelFormatGoOutAsImagesOfTheSameColours)
{
    for (TPixelFormat format : {pf1bit, pf8bit, pf16bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        const TBitmap bitmap = Swatch(format);
        clipboard_.Assign(bitmap);
        const QImage image = desktop()->image();
        ASSERT_EQ(image.size(), QSize(3, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Expected colours come from the converted bitmap, since a format such as pf1bit
                // cannot keep the six of Swatch.
                const TColor c = bitmap.Pixel(x, y);
                // TColor keeps red in its lowest byte and QRgb keeps blue there, so the channels
                // are taken apart and joined again. qRgb sets alpha to 255, so the image must be
                // opaque as well.
                EXPECT_EQ(image.pixel(x, y), qRgb(GetRValue(c), GetGValue(c), GetBValue(c))) << x << "," << y;
            }
        const auto* held = dynamic_cast<const TBitmap*>(clipboard_.Graphic(CF_BITMAP));
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(*held == bitmap);
    }
}

TEST_F(QtClipboard, AnotherProgramsImageComesInAsA32BitBitmap)
{
    QImage image(3, 1, QImage::Format_ARGB32);
    // Three different channel values in a pixel reveal any swap of red, green and blue.
    image.setPixel(0, 0, qRgb(200, 10, 20));
    image.setPixel(1, 0, qRgb(0, 128, 255));
    image.setPixel(2, 0, qRgb(1, 2, 3));
    desktop()->setImage(image);

    const auto* bitmap = dynamic_cast<const TBitmap*>(clipboard_.Graphic(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), pf32bit);
    ASSERT_EQ(bitmap->Width(), 3);
    EXPECT_EQ(bitmap->Pixel(0, 0), RGB(200, 10, 20));
    EXPECT_EQ(bitmap->Pixel(1, 0), RGB(0, 128, 255));
    EXPECT_EQ(bitmap->Pixel(2, 0), RGB(1, 2, 3));
    EXPECT_EQ(clipboard_.Graphic(CF_ENHMETAFILE), nullptr);
}

TEST_F(QtClipboard, MetafilesGoOutAsEmfAndSvg)
{
    const TMetafile metafile = Drawing(12, 8);
    clipboard_.Assign(metafile);
    const QMimeData* mime = desktop()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The expected bytes come from the project's own writers, so this checks that their output
    // reaches the desktop unaltered, not that the formats are right.
    EXPECT_EQ(mime->data(QStringLiteral("image/x-emf")), Qt(EmfBytes(metafile)));
    EXPECT_EQ(mime->data(QStringLiteral("image/svg+xml")), QByteArray::fromStdString(SvgText(metafile)));
    const auto* held = dynamic_cast<const TMetafile*>(clipboard_.Graphic(CF_ENHMETAFILE));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Records(), metafile.Records());
}

// The component's own Windows-metafile copy, as a program using it makes one.
TEST_F(QtClipboard, TheComponentsWindowsMetafileGoesOutAsAPlaceableWmf)
{
    // The component copies to the program-wide clipboard, so the one under test takes its place;
    // the inner block ends the component's life before the previous one returns.
    TClipboard* previous = SetClipboard(&clipboard_);
    {
        TQRCode qr;
        qr.SetMatch(true);
        qr.SetSymbolPicture(picWMF);
        qr.SetCode("WMF");
        ASSERT_TRUE(qr.SymbolDisped());
        qr.CopyToClipboard();

        const HGLOBAL block = clipboard_.GetAsHandle(CF_METAFILEPICT);
        ASSERT_NE(block, nullptr);
        const METAFILEPICT picture = ReadPicture(block);
        const TMetafile* metafile = qr.Picture.AsMetafile();
        ASSERT_NE(metafile, nullptr);
        EXPECT_EQ(picture.xExt, metafile->MMWidth());
        EXPECT_EQ(picture.yExt, metafile->MMHeight());
        const QByteArray wmf = desktop()->mimeData()->data(QStringLiteral("image/x-wmf"));
        EXPECT_TRUE(wmf.startsWith(QByteArray::fromHex("d7cdc69a"))) << "the placeable header's key";
        EXPECT_EQ(wmf, Qt(PlaceableWmf(picture)));
    }
    SetClipboard(previous);
}

TEST_F(QtClipboard, AnotherProgramsWmfComesInAsAMetafilePicture)
{
    const TMetafile metafile = Drawing(30, 20);
    const std::vector<std::uint8_t> placeable = WmfBytes(metafile, TWmfForm::Placeable);
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/x-wmf"), Qt(placeable));
    // The desktop clipboard takes ownership of mime, so it is not deleted here.
    desktop()->setMimeData(mime);

    ASSERT_TRUE(clipboard_.HasFormat(CF_METAFILEPICT));
    const METAFILEPICT picture = ReadPicture(clipboard_.GetAsHandle(CF_METAFILEPICT));
    EXPECT_EQ(picture.mm, MM_ANISOTROPIC);
    EXPECT_EQ(picture.xExt, metafile.MMWidth());
    EXPECT_EQ(picture.yExt, metafile.MMHeight());
    // The call with a null buffer returns the size needed; the second one fills the buffer.
    std::vector<std::uint8_t> bits(GetMetaFileBitsEx(picture.hMF, 0, nullptr));
    GetMetaFileBitsEx(picture.hMF, static_cast<UINT>(bits.size()), bits.data());
    // The metafile itself, behind the 22-byte placeable header.
    EXPECT_EQ(bits, std::vector<std::uint8_t>(placeable.begin() + 22, placeable.end()));
}

TEST_F(QtClipboard, RefusedHandlesLeaveTheClipboardAndTheBlockToTheCaller)
{
    clipboard_.SetAsText("kept");
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    // SetAsText above sent a notice of its own; from here only the refused calls could add one.
    notices_ = 0;
    for (TClipFormat format : {CF_BITMAP, CF_PALETTE, CF_ENHMETAFILE})
        EXPECT_THROW(clipboard_.SetAsHandle(format, block), Exception) << format;
    EXPECT_THROW(clipboard_.SetAsHandle(CF_METAFILEPICT, block), Exception) << "a record naming no metafile";
    EXPECT_THROW(clipboard_.SetAsHandle(CF_TEXT, nullptr), Exception);
    EXPECT_EQ(notices_, 0);
    EXPECT_EQ(desktop()->text(), QStringLiteral("kept"));
    // Still its full size, so no refused call freed it. The caller keeps ownership and must free
    // it, or TearDown reports a leak.
    EXPECT_EQ(GlobalSize(block), 16u);
    GlobalFree(block);
}

TEST_F(QtClipboard, ABlockOfAnotherFormatIsKeptUntilReplaced)
{
    constexpr TClipFormat custom = 0xC100;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(block), "xyz", 3);
    GlobalUnlock(block);
    // Ownership passes to the clipboard with this call, which is why the test has no GlobalFree:
    // the replacement below must free the block.
    clipboard_.SetAsHandle(custom, block);
    EXPECT_TRUE(clipboard_.HasFormat(custom));
    EXPECT_EQ(clipboard_.GetAsHandle(custom), block);
    // The type's name ends in the format number in decimal: 0xC100 is 49408.
    EXPECT_EQ(desktop()->mimeData()->data(QStringLiteral("application/x-tessmaru-clipformat-49408")), QByteArray("xyz"));

    desktop()->setText(QStringLiteral("replaced elsewhere"));
    EXPECT_FALSE(clipboard_.HasFormat(custom));
    EXPECT_EQ(GlobalSize(block), 0u);
}

} // namespace
} // namespace tessmaru::testing
