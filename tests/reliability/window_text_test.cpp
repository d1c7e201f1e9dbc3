// SPDX-License-Identifier: MIT
// The main window with text that code page 932 cannot hold: what the edit box
// shows is converted for the component, each missing character (an emoji, a lone
// surrogate, the euro sign, a Latin letter the code page lacks) becoming one '?',
// and the symbol shown reads back to exactly those bytes.
#include <memory>
#include <string>

#include <QLineEdit>
#include <QTest>

#include "Clipboard.h"
#include "CodePage.h"
#include "Controls.h"
#include "QtTestSupport.h"
#include "UnitMain.h"

namespace tessmaru::testing {
namespace {

TEST(MainWindow, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    SetAnsiCodePage("932");
    TMemoryClipboard clipboard;
    TClipboard* previous = SetClipboard(&clipboard);
    auto form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    struct Case {
        QString typed;
        std::string shown; // code page 932
    };
    const QChar surrogate(static_cast<char16_t>(0xD800));
    const std::vector<Case> cases = {
        {QStringLiteral("QR") + QString::fromUtf8("\xF0\x9F\x98\x80"), "QR?"},
        {QStringLiteral("A") + surrogate + QStringLiteral("B"), "A?B"},
        {QString::fromUtf8("\xe2\x82\xac" "100"), "?100"},
        {QString::fromUtf8("caf\xc3\xa9"), "caf?"},
        {QString::fromUtf8("\xe3\x81\x93\xF0\x9F\x98\x80\xe3\x81\x93"), "\x82\xb1?\x82\xb1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        form->Edit1->setText(c.typed);
        const TBitmap* bitmap = form->Image1->Picture().AsBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(ReadOne(GrayOf(*bitmap)).bytes, BytesOf(c.shown));
    }
    form.reset();
    SetClipboard(previous);
}

} // namespace
} // namespace tessmaru::testing
