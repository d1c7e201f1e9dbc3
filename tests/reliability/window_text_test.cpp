// SPDX-License-Identifier: MIT
// The main window with text that code page 932 cannot hold (an emoji, a lone
// surrogate, the euro sign, a Latin letter the code page lacks): no character
// becomes '?' any more, as the original window made them without a word. The text
// goes in by the component's text rule, the symbol shown reads back as the edit box
// holds it, and the band under the controls says how it went in.
#include <memory>
#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "Clipboard.h"
#include "CodePage.h"
#include "Controls.h"
#include "QtTestSupport.h"
#include "UnitMain.h"

namespace tessmaru::testing {
namespace {

TEST(MainWindow, CharactersTheCodePageLacksAreKept)
{
    SetAnsiCodePage("932");
    TMemoryClipboard clipboard;
    TClipboard* previous = SetClipboard(&clipboard);
    auto form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    struct Case {
        QString typed;
        const char* encoding; // as the band names it; none for text that code page 932 holds
    };
    const QChar surrogate(static_cast<char16_t>(0xD800));
    const std::vector<Case> cases = {
        {QStringLiteral("QR") + QString::fromUtf8("\xF0\x9F\x98\x80"), "UTF-8"},
        {QStringLiteral("A") + surrogate + QStringLiteral("B"), nullptr}, // Qt's UTF-8 of it is "A?B"
        {QString::fromUtf8("\xe2\x82\xac" "100"), "UTF-8"},
        {QString::fromUtf8("caf\xc3\xa9"), "ISO-8859-1"},
        {QString::fromUtf8("\xe3\x81\x93\xF0\x9F\x98\x80\xe3\x81\x93"), "UTF-8"},
    };
    for (const Case& c : cases) {
        const std::string utf8 = c.typed.toStdString(); // a lone surrogate as Qt writes it
        SCOPED_TRACE(utf8);
        form->Edit1->setText(c.typed);
        const TBitmap* bitmap = form->Image1->Picture().AsBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(ReadOne(GrayOf(*bitmap)).text, utf8);
        if (c.encoding) EXPECT_TRUE(form->Label5->text().contains(QString::fromLatin1(c.encoding))) << form->Label5->text().toStdString();
        else EXPECT_TRUE(form->Label5->text().isEmpty()) << form->Label5->text().toStdString();
    }
    form.reset();
    SetClipboard(previous);
}

} // namespace
} // namespace tessmaru::testing
