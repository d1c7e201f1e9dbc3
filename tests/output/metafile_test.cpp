// SPDX-License-Identifier: MIT
// The metafile painter and the clipboard copy of the picture.
#include <gtest/gtest.h>

#include <variant>

#include "Bitmap.h"
#include "Clipboard.h"
#include "Metafile.h"
#include "QRCode.h"
#include "WinMetafile.h"

using namespace tessmaru;

namespace {

struct Probe : TQRCode {
    using TQRCode::icount;
};

void metafileSeries(TQRCode& q, TPictures kind, const std::string& code, std::int32_t count = 1)
{
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetSymbolPicture(kind);
    q.SetNumbering(nbrNone);
    if (count > 1) {
        q.SetMode(qrConnect);
        q.SetCount(count);
    }
    q.SetCode(code);
    q.SetSymbolEnabled(true);
}

// A fresh in-memory clipboard for each test.
struct ClipboardFixture : ::testing::Test {
    TMemoryClipboard clipboard;
    TClipboard* previous = nullptr;
    void SetUp() override { previous = SetClipboard(&clipboard); }
    void TearDown() override { SetClipboard(previous); }
};

} // namespace

TEST(PaintMetafile, OneSymbolRecordsAndSize)
{
    TQRCode q;
    q.SetSymbolColor(0x112233);
    q.SetBackColor(0xFFEEDD);
    metafileSeries(q, picEMF, "META");
    ASSERT_TRUE(q.SymbolDisped());
    EXPECT_EQ(q.Width(), 29);
    EXPECT_EQ(q.Height(), 29);
    const TMetafile* m = q.Picture.AsMetafile();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Width(), 30);
    EXPECT_EQ(m->Height(), 30);
    // One background fill, then one fill per horizontal run of dark modules.
    const auto& records = m->Records();
    ASSERT_FALSE(records.empty());
    const auto& back = std::get<TFillRecord>(records.front());
    EXPECT_EQ(back.Color, 0xFFEEDDu);
    EXPECT_EQ(back.Rect.Right, 29);
    std::size_t runs = 0;
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 21; ++c) runs += q.ModuleDark(r, c) && (c == 0 || !q.ModuleDark(r, c - 1));
    ASSERT_EQ(records.size(), 1 + runs);
    for (std::size_t i = 1; i < records.size(); ++i) {
        const auto& f = std::get<TFillRecord>(records[i]);
        EXPECT_EQ(f.Color, 0x112233u);
        EXPECT_EQ(f.Rect.Bottom - f.Rect.Top, 1);
    }
}

TEST(PaintMetafile, FailingSecondSymbolAndTooLongAPiece)
{
    Probe q;
    q.SetEmode(0);
    metafileSeries(q, picEMF, "123ABC789", 3);
    EXPECT_FALSE(q.SymbolDisped());
    EXPECT_EQ(q.icount, 2);
    const TMetafile* m = q.Picture.AsMetafile();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Width(), 3 * 29); // no extra pixel: the series did not end
    std::int32_t right = 0;
    for (const auto& r : m->Records()) right = std::max(right, std::get<TFillRecord>(r).Rect.Left);
    EXPECT_LT(right, 29) << "only the first symbol is drawn";

    // A piece over 7089 bytes ends the series after its first symbol; the recording
    // is closed all the same and shows that symbol.
    Probe edge;
    edge.SetSymbolEnabled(false);
    edge.SetVersion(40);
    edge.SetEmode(0);
    edge.SetMode(qrPlus);
    edge.SetCount(2);
    edge.SetMatch(true);
    edge.SetSymbolPicture(picEMF);
    edge.SetNumbering(nbrNone);
    // 7088 digits, then a double-byte character on the cut: the cut moves back and
    // the second piece takes 7090 bytes, more than a symbol holds. The series ends
    // before that piece and the recording still closes on the first symbol.
    edge.SetCode(std::string(7088, '1') + "\x82\xA0" + std::string(7088, '2'));
    edge.SetSymbolEnabled(true);
    EXPECT_FALSE(edge.SymbolDisped());
    EXPECT_EQ(edge.Offset(1), 7088);
    EXPECT_EQ(edge.icount, 2);
    const TMetafile* first = edge.Picture.AsMetafile();
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->Records().size(), 100u);
    EXPECT_EQ(first->Width(), 2 * (177 + 8)); // closed without the extra pixel
}

TEST(PaintMetafile, DryRunRecordsNothing)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetSymbolDebug(true);
    metafileSeries(q, picWMF, "dry");
    EXPECT_TRUE(q.SymbolDisped());
    EXPECT_EQ(q.Picture.AsMetafile(), nullptr);
    q.SetCode(std::string(50, 'x'));
    EXPECT_FALSE(q.SymbolDisped());
}

TEST_F(ClipboardFixture, CopyByPictureKind)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetCode("copy");
    q.SetSymbolEnabled(true);
    q.CopyToClipboard();
    EXPECT_TRUE(clipboard.HasFormat(CF_BITMAP));
    const auto* b = dynamic_cast<const TBitmap*>(clipboard.Graphic(CF_BITMAP));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 29);

    q.SetSymbolPicture(picEMF);
    q.CopyToClipboard();
    EXPECT_TRUE(clipboard.HasFormat(CF_ENHMETAFILE));
    EXPECT_FALSE(clipboard.HasFormat(CF_BITMAP));

    q.SetSymbolPicture(picWMF);
    q.CopyToClipboard();
    ASSERT_TRUE(clipboard.HasFormat(CF_METAFILEPICT));
    HGLOBAL block = clipboard.GetAsHandle(CF_METAFILEPICT);
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(block));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->mm, 8); // MM_ANISOTROPIC
    EXPECT_EQ(pict->xExt, TMetafile::ToHundredthsMM(30));
    EXPECT_EQ(pict->yExt, TMetafile::ToHundredthsMM(30));
    EXPECT_GT(GetMetaFileBitsEx(pict->hMF, 0, nullptr), 0u);
    GlobalUnlock(block);
}

TEST_F(ClipboardFixture, CopyAfterAFailedSeriesCopiesThePictureAsItIs)
{
    TQRCode q;
    q.SetSymbolEnabled(false);
    q.SetMatch(true);
    q.SetSymbolPicture(picWMF);
    q.SetEmode(0);
    q.SetCode("letters"); // fails: the picture stays the empty bitmap the driver made
    q.SetSymbolEnabled(true);
    ASSERT_FALSE(q.SymbolDisped());
    q.CopyToClipboard();
    EXPECT_TRUE(clipboard.HasFormat(CF_BITMAP));
    EXPECT_FALSE(clipboard.HasFormat(CF_METAFILEPICT));

    // No graphic at all: nothing is put on the clipboard.
    clipboard.SetAsText("kept");
    q.Clear();
    q.CopyToClipboard();
    EXPECT_EQ(clipboard.AsText(), "kept");
}
