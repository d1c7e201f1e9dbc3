// SPDX-License-Identifier: MIT
// The main window, driven as a user drives it (keys, clicks, list choices) under
// Qt's offscreen platform. Every symbol it shows is read back by zxing-cpp and
// compared with the edit box's text in code page 932, written out here as bytes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include "Bitmap.h"
#include "Clipboard.h"
#include "Controls.h"
#include "Errors.h"
#include "QRCode.h"
#include "QtClipboard.h"
#include "QtTestSupport.h"
#include "UnitMain.h"

namespace tessmaru::testing {
namespace {

// "ここにQRコードにしたい文字列を入れます" in code page 932, as iconv gives it.
const Bytes initialText = {0x82, 0xb1, 0x82, 0xb1, 0x82, 0xc9, 0x51, 0x52, 0x83, 0x52, 0x81, 0x5b, 0x83,
                           0x68, 0x82, 0xc9, 0x82, 0xb5, 0x82, 0xbd, 0x82, 0xa2, 0x95, 0xb6, 0x8e, 0x9a,
                           0x97, 0xf1, 0x82, 0xf0, 0x93, 0xfc, 0x82, 0xea, 0x82, 0xdc, 0x82, 0xb7};

// The values serve as item positions in ComboBox1: Choose(form_->ComboBox1, byte8) picks index 2,
// the third item. The order here must follow the order of that list.
enum Kind { numeric, alphanumeric, byte8, kanji };
// Item positions in ComboBox2 in the same way, so levelH is index 3 and takes three presses of the
// Down key in Choose.
enum Level { levelL, levelM, levelQ, levelH };

// Gives each test a newly built, visible form and a clipboard of its own. The helpers act on the
// form through its controls, and Shown and ExpectSymbol then look at the resulting picture.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system clipboard outlives a single test. An image left by an earlier one would spoil
        // the checks that nothing was copied.
        QGuiApplication::clipboard()->clear();
        // Put in place before the form is built, so the form meets this clipboard from its start.
        // The earlier one is kept for TearDown.
        previous_ = SetClipboard(&clipboard_);
        form_ = std::make_unique<TForm1>();
        form_->show();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }
    void TearDown() override
    {
        // The form goes first, while clipboard_ is still the installed clipboard; the other order
        // would leave a living form with a changed clipboard under it.
        form_.reset();
        SetClipboard(previous_);
    }

    // Returns a reference to the form's own picture, not to a copy, so it should be read before
    // the next change of text, kind or level.
    const TBitmap& Shown() const
    {
        const TBitmap* bitmap = form_->Image1->Picture().AsBitmap();
        EXPECT_NE(bitmap, nullptr);
        // Static because a reference to it is returned. With no bitmap to show, the failure is
        // recorded above and the caller goes on with an empty one instead of a null pointer.
        static const TBitmap none;
        return bitmap ? *bitmap : none;
    }

    // Through the keyboard, as a user picks an item of a drop-down list.
    static void Choose(QComboBox* box, int index)
    {
        box->setFocus();
        // Home goes to item 0 whatever was chosen before, so the number of Down presses equals the
        // index.
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
        // A fatal assertion leaves just this helper; the calling test carries on with its next
        // statement.
        ASSERT_EQ(box->currentIndex(), index);
    }

    // Replaces the whole text by typing.
    void Type(const QString& text)
    {
        form_->Edit1->setFocus();
        QTest::keyClick(form_->Edit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form_->Edit1, Qt::Key_Delete);
        // Sends one key at a time, so the form passes through every prefix of the text. For "12a"
        // it sees "1" and "12" before the character that fails.
        QTest::keyClicks(form_->Edit1, text);
        ASSERT_EQ(form_->Edit1->text(), text);
    }

    // Long texts arrive as a paste would put them: one change.
    void Paste(const QString& text) { form_->Edit1->setText(text); }

    // Checks the full-size bitmap, not the shrunk one on the screen. The expected side follows
    // from the version: 296 pixels for version 3, 232 for version 1. The bytes are compared as
    // decoded, before any conversion to text.
    void ExpectSymbol(const Bytes& content, int version, char level)
    {
        const TBitmap& bitmap = Shown();
        EXPECT_EQ(bitmap.Width(), SideOf(version));
        EXPECT_EQ(bitmap.Height(), SideOf(version));
        const oracle::ZXingSymbol symbol = ReadOne(GrayOf(bitmap));
        EXPECT_EQ(symbol.bytes, content) << oracle::Hex(symbol.bytes);
        EXPECT_EQ(symbol.version, version);
        EXPECT_EQ(symbol.level, level);
    }

    // Declared before form_ and therefore destroyed after it, should the form still exist when the
    // fixture is destroyed.
    TQtClipboard clipboard_;
    TClipboard* previous_ = nullptr;
    std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindow, OpensWithTheInitialTextAsVersion3)
{
    // The text is 38 bytes long. In byte mode 2-L holds 32 and 3-L holds 53, so version 3 is the
    // smallest that fits.
    ExpectSymbol(initialText, 3, 'L');

    // On the screen the 296 x 296 bitmap is shrunk into the 200 x 200 box.
    const QPixmap onScreen = form_->Image1->pixmap();
    // A version 3 symbol is 37 modules wide with its quiet zone, so a module gets about 5.4 pixels
    // here. The read below shows that this uneven scaling still leaves a readable symbol.
    EXPECT_EQ(onScreen.size(), QSize(200, 200));
    EXPECT_EQ(ReadOne(GrayOf(onScreen.toImage())).bytes, initialText);
}

TEST_F(MainWindow, NumericKindBlanksTheInitialTextAndDigitsBringASymbolBack)
{
    Choose(form_->ComboBox1, numeric);
    const TBitmap& blank = Shown();
    // Rules out a bitmap without pixels, in which there would be no dark pixel to find either.
    EXPECT_FALSE(blank.Empty());
    EXPECT_TRUE(AllWhite(GrayOf(blank)));

    Type(QStringLiteral("0123456789"));
    ExpectSymbol(BytesOf("0123456789"), 1, 'L');
}

// One row of the table below: what to choose and enter, and what the symbol must then contain.
struct Case {
    const char* name;
    Kind kind;
    Level level;
    QString text;
    Bytes content; // the text in code page 932
    int version;   // the smallest that holds it
    char levelLetter;
};

// Version limits: 1-L holds 17 bytes in the 8-bit byte kind and 10 kanji; 1-Q holds
// 16 alphanumerics and 2-Q 29; 39-L holds 2809 bytes and 40-L 2953.
std::vector<Case> Cases()
{
    // 2900 lies between the 2809 bytes of 39-L and the 2953 of 40-L, which forces version 40.
    // Likewise the 20 alphanumerics below exceed the 16 of 1-Q and fit the 29 of 2-Q.
    const std::string v40(2900, 'x');
    return {
        {"digits", numeric, levelL, QStringLiteral("12345"), BytesOf("12345"), 1, 'L'},
        {"alphanumerics", alphanumeric, levelQ, QStringLiteral("HELLO WORLD $%*+-./:"), BytesOf("HELLO WORLD $%*+-./:"), 2,
         'Q'},
        {"kanji", kanji, levelL, QStringLiteral("漢字"), {0x8a, 0xbf, 0x8e, 0x9a}, 1, 'L'},
        {"empty", byte8, levelQ, QString(), {}, 1, 'Q'},
        {"version40", byte8, levelL, QString::fromStdString(v40), BytesOf(v40), 40, 'L'},
    };
}

TEST_F(MainWindow, ShowsTheSmallestSymbolForEachKindAndLevel)
{
    // All cases run on the same form, so each starts from the choices and text of the one before.
    // In between, the old text may not suit the new kind; the symbol is checked once all three
    // inputs are set.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Choose(form_->ComboBox1, c.kind);
        Choose(form_->ComboBox2, c.level);
        Paste(c.text);
        ExpectSymbol(c.content, c.version, c.levelLetter);
    }
}

TEST_F(MainWindow, TypedDigitsInTheNumericKindAreVersion1Of232Pixels)
{
    Choose(form_->ComboBox1, numeric);
    Type(QStringLiteral("12345"));
    ExpectSymbol(BytesOf("12345"), 1, 'L');
}

TEST_F(MainWindow, RaisingTheLevelFromLToHGrowsTheSymbol)
{
    // 12 bytes: version 1 holds 17 at L and 7 at H; version 2 holds 14 at H.
    Type(QStringLiteral("Tessmaru 123"));
    ExpectSymbol(BytesOf("Tessmaru 123"), 1, 'L');
    // The text is not touched again, so the choice of a level must by itself make a new symbol.
    Choose(form_->ComboBox2, levelH);
    ExpectSymbol(BytesOf("Tessmaru 123"), 2, 'H');
}

TEST_F(MainWindow, TextBeyondVersion40ShowsABlankPicture)
{
    // One byte more than the 2953 that 40-L holds.
    Paste(QString(2954, QLatin1Char('x')));
    EXPECT_TRUE(AllWhite(GrayOf(Shown())));
}

TEST_F(MainWindow, TheButtonCopiesTheFullSizeBitmap)
{
    // Long enough for version 40, whose 185 modules with the quiet zone get little more than one
    // pixel each in the 200-pixel box. A copy taken from the screen would differ plainly from the
    // full-size bitmap.
    const std::string text(2900, 'x');
    Paste(QString::fromStdString(text));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);

    const QImage copied = QGuiApplication::clipboard()->image();
    // 185 modules of 8 pixels each make 1480.
    EXPECT_EQ(copied.size(), QSize(1480, 1480));
    EXPECT_EQ(ReadOne(GrayOf(copied)).bytes, BytesOf(text));
    // The cast also gives null for a graphic of another type, so the assertion below covers both a
    // missing and a wrong one.
    const auto* bitmap = dynamic_cast<const TBitmap*>(Clipboard().Graphic(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(*bitmap == Shown());
}

TEST_F(MainWindow, ASymbolThatDoesNotReadBackIsNotCopiedAndTheBandSaysWhy)
{
    // Modules a shade off the background: painted, and read by no one.
    form_->Symbol().SetSymbolColor(RGB(0xF8, 0xF8, 0xF8));
    // The colour is set before the text changes, so that the symbol made for this text is drawn
    // with it. The same order is used for the black one below.
    Paste(QStringLiteral("FAINT"));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    EXPECT_EQ(Clipboard().Graphic(CF_BITMAP), nullptr);
    EXPECT_TRUE(form_->Label5->text().contains(QStringLiteral("コピーしませんでした")))
        << form_->Label5->text().toStdString();
    form_->Symbol().SetSymbolColor(clBlack);
    Paste(QStringLiteral("DARK"));
    // A second press after the refusal shows that the refusal leaves the button working.
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    EXPECT_NE(Clipboard().Graphic(CF_BITMAP), nullptr);
}

TEST_F(MainWindow, WatchingPutsEveryCopiedTextIntoTheEditBox)
{
    // This text is on the clipboard before the form joins, so the check below would notice if
    // joining alone took it over.
    QGuiApplication::clipboard()->setText(QStringLiteral("before watching"));
    form_->FollowClipboard();
    // Joining the chain is a notice of its own, which is not a copy.
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("ここにQRコードにしたい文字列を入れます"));

    struct Copy {
        QString copied;
        QString shown; // characters code page 932 lacks become '?'
        Bytes content;
    };
    // The last row has a character outside the basic plane: two UTF-16 units in the QString, yet a
    // single '?' in the edit box and a single byte in the symbol.
    const Copy copies[] = {
        {QStringLiteral("COPIED 42"), QStringLiteral("COPIED 42"), BytesOf("COPIED 42")},
        {QStringLiteral("漢字"), QStringLiteral("漢字"), {0x8a, 0xbf, 0x8e, 0x9a}},
        {QStringLiteral("a\U0001F600b"), QStringLiteral("a?b"), BytesOf("a?b")},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.copied.toStdString());
        QGuiApplication::clipboard()->setText(c.copied);
        // No events are processed in between, so the edit box must already have changed when
        // setText returns.
        EXPECT_EQ(form_->Edit1->text(), c.shown);
        EXPECT_EQ(ReadOne(GrayOf(Shown())).bytes, c.content);
    }

    // A picture without text leaves the text alone.
    QImage picture(4, 4, QImage::Format_RGB32);
    // A QImage built from a size alone has uninitialised pixels.
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    EXPECT_EQ(form_->Edit1->text(), QStringLiteral("a?b"));
}

TEST_F(MainWindow, ATextOutsideCodePage932KeepsEveryCharacterAndSaysSo)
{
    // Code page 932 lacks é and €, and ISO-8859-1 lacks €, which leaves UTF-8. Unlike a text that
    // arrives by watching, this one is not turned into question marks.
    Paste(QStringLiteral("café €5"));
    EXPECT_TRUE(form_->Label5->text().contains(QStringLiteral("UTF-8（ECI 26）"))) << form_->Label5->text().toStdString();
    EXPECT_TRUE(form_->Label5->isVisible());
    // The band must fit between its neighbours: ComboBox2 ends at row 118 and Image1 begins at row
    // 152.
    EXPECT_GE(form_->Label5->geometry().top(), 120);
    EXPECT_LE(form_->Label5->geometry().bottom(), 151);

    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    const oracle::GrayImage copied = GrayOf(QGuiApplication::clipboard()->image());
    const auto zxing = oracle::ReadWithZXing(copied);
    // Fatal, because the next line takes the first element.
    ASSERT_EQ(zxing.size(), 1u);
    EXPECT_EQ(zxing[0].text, "café €5") << "zxing-cpp";
    EXPECT_EQ(oracle::ReadTextWithZBar(copied), std::vector<std::string>{"café €5"}) << "zbar";

    // Latin-1 holds this one: one byte a character.
    Paste(QStringLiteral("Grüße"));
    // Five characters give five bytes here, where UTF-8 would need seven.
    EXPECT_TRUE(form_->Label5->text().contains(QStringLiteral("ISO-8859-1（ECI 3）")))
        << form_->Label5->text().toStdString();
    EXPECT_EQ(ReadWithZXing(GrayOf(Shown()))[0].text, "Grüße");

    // Text that code page 932 holds goes in as its bytes, without a designator, and
    // the band is empty again.
    Paste(QStringLiteral("漢字"));
    EXPECT_TRUE(form_->Label5->text().isEmpty());
    const oracle::ZXingSymbol kanji = ReadOne(GrayOf(Shown()));
    EXPECT_EQ(kanji.bytes, (Bytes{0x8a, 0xbf, 0x8e, 0x9a}));
    EXPECT_FALSE(kanji.hasECI);
}

TEST_F(MainWindow, ATextTooLongSaysWhyAndCopiesNothing)
{
    Paste(QString(2954, QLatin1Char('x')));
    // 4 + 16 + 2954 * 8 bits in byte mode; 40-L holds 2956 codewords.
    const QString message = form_->Image1->Message();
    // 2956 codewords are 23648 bits, four fewer than the 23652 needed. A text of 2953 characters
    // would need 23644 and fit.
    EXPECT_TRUE(message.contains(QStringLiteral("23652")) && message.contains(QStringLiteral("40-L")) &&
                message.contains(QStringLiteral("23648")))
        << message.toStdString();
    EXPECT_EQ(form_->Image1->text(), message); // the box shows it
    EXPECT_FALSE(form_->SaveAction->isEnabled());

    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // Either no data at all or data without an image will do; the line below asks the same of the
    // program's own clipboard interface.
    EXPECT_TRUE(copied == nullptr || !copied->hasImage());
    EXPECT_EQ(Clipboard().Graphic(CF_BITMAP), nullptr);

    // A fixed kind that cannot take a character says which.
    Choose(form_->ComboBox1, numeric);
    Type(QStringLiteral("12a"));
    // Bytes are counted from 1, so the 'a' after two digits is the third.
    EXPECT_TRUE(form_->Image1->Message().contains(QStringLiteral("3 バイト目"))) << form_->Image1->Message().toStdString();

    // A text that fits shows its symbol again, and the message goes.
    Type(QStringLiteral("123"));
    EXPECT_TRUE(form_->Image1->Message().isEmpty());
    EXPECT_FALSE(form_->Image1->pixmap().isNull());
}

class SavedSymbols : public MainWindow {
protected:
    void SetUp() override
    {
        // Comes first because form_, used below, is created there.
        MainWindow::SetUp();
        folder_ = QDir::temp().filePath(QStringLiteral("tessmaru-window-save-XXXXXX"));
        // mkdtemp writes the final name over the six X characters, so it needs a writable buffer
        // in the file system's encoding. The result is then decoded back into folder_.
        QByteArray name = QFile::encodeName(folder_);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = QFile::decodeName(name);
        // The lambda captures this and reads next_ when it is called, so one assignment here
        // serves several saves with different paths.
        form_->ChooseSavePath = [this] { return next_; };
    }
    void TearDown() override
    {
        QDir(folder_).removeRecursively();
        MainWindow::TearDown();
    }
    QString folder_, next_;
};

TEST_F(SavedSymbols, CtrlSAndThePreviewsMenuSaveTheSymbolAsPngSvgAndEmf)
{
    Type(QStringLiteral("SAVED 42"));
    form_->activateWindow();
    // A window's shortcut is delivered while that window is active, so the key press below has to
    // wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));

    next_ = folder_ + QStringLiteral("/by-keys.png");
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QFileInfo::exists(next_));
    // A file that cannot be decoded gives a null image, which then fails the size check.
    const QImage saved(next_);
    EXPECT_EQ(saved.size(), QSize(SideOf(1), SideOf(1)));
    EXPECT_EQ(ReadOne(GrayOf(saved)).bytes, BytesOf("SAVED 42"));

    // The context menu of the preview holds the same action.
    for (const char* format : {"svg", "emf"}) {
        SCOPED_TRACE(format);
        next_ = folder_ + QStringLiteral("/by-menu.") + QLatin1String(format);
        // Started before the event is sent, because the menu has to be found while it is open. The
        // callback fires then, triggers the action and closes the menu so that the test can go on.
        QTimer::singleShot(100, [] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 1);
            menu->actions()[0]->trigger();
            menu->close();
        });
        // What a right-click on the preview sends it.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(50, 50), form_->Image1->mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(form_->Image1, &click);
        QFile file(next_);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // 64 bytes are enough for both checks: the EMF signature occupies bytes 40 to 43.
        const QByteArray head = file.read(64);
        if (QLatin1String(format) == QLatin1String("svg")) EXPECT_TRUE(head.contains("<svg") || head.startsWith("<?xml"));
        else EXPECT_EQ(head.mid(40, 4), QByteArray(" EMF")); // the header record's signature
    }
    // The window's own picture is a bitmap again, and still the symbol.
    EXPECT_EQ(ReadOne(GrayOf(Shown())).bytes, BytesOf("SAVED 42"));
}

// A label's text as it reads on the screen, rich text or not.
QString ReadingOf(const QLabel& label)
{
    // A label that is not marked as rich text is returned as it stands; parsing it as HTML could
    // change characters such as '<'.
    if (label.textFormat() != Qt::RichText) return label.text();
    return QTextDocumentFragment::fromHtml(label.text()).toPlainText();
}

// The object name by which a control is looked up, its place within its parent, and the text a
// user reads on it.
struct Control {
    const char* name;
    QRect geometry;
    QString text;
};

TEST_F(MainWindow, LaysOutTheControlsAtTheirPlaces)
{
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Tessmaru"));
    EXPECT_EQ(form_->size(), QSize(594, 371));
    // Equal limits mean that the window cannot be resized.
    EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
    EXPECT_TRUE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form_->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);

    const Control controls[] = {
        {"Label1", {8, 8, 272, 15}, QStringLiteral("QRコードにしたい文字列を入力（Shift-JIS）")},
        {"Edit1", {8, 27, 578, 23}, QStringLiteral("ここにQRコードにしたい文字列を入れます")},
        {"Label2", {16, 67, 92, 15}, QStringLiteral("データの種類：")},
        {"ComboBox1", {128, 64, 289, 23}, QStringLiteral("Shift-JISのすべての文字(半角全角)")},
        {"Label3", {16, 99, 106, 15}, QStringLiteral("誤り訂正レベル：")},
        {"ComboBox2", {128, 96, 289, 23}, QStringLiteral("L (約7%)")},
        {"Button1", {448, 64, 138, 52}, QStringLiteral("QRコードをクリップボードにコピー")},
        {"Image1", {16, 152, 200, 200}, QString()},
        {"Label4",
         {256, 160, 287, 60},
         QStringLiteral("誤り訂正レベルを\u3000「Ｈ（約30%）」など高めに設定すると、QRコードの真ん中の部分に別画像を入れて、"
                        "多少QRコードが隠れても認識しするようになります。")},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        const auto* widget = form_->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry);
        QString text;
        // When the expected text is empty, a label is not read and the comparison below holds
        // trivially; for such a row the geometry is what counts.
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && c.text.size()) text = ReadingOf(*label);
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) text = edit->text();
        if (const auto* box = qobject_cast<const QComboBox*>(widget)) text = box->currentText();
        if (const auto* button = qobject_cast<const QPushButton*>(widget)) text = button->text();
        EXPECT_EQ(text, c.text);
    }
    EXPECT_TRUE(form_->Label4->wordWrap());
    EXPECT_FALSE(form_->ComboBox1->isEditable());
    EXPECT_FALSE(form_->ComboBox2->isEditable());
}

// Kind and Level are used as positions in these lists, so a reordering that fails here would also
// make the other tests choose the wrong items.
TEST_F(MainWindow, ListsTheKindsAndLevelsInOrder)
{
    const QStringList kinds = {QStringLiteral("半角数字のみ"), QStringLiteral("半角(英大文字,数字,記号[ $%*+-./:])のみ"),
                               QStringLiteral("Shift-JISのすべての文字(半角全角)"),
                               QStringLiteral("Shift-JISの全角文字のみ")};
    const QStringList levels = {QStringLiteral("L (約7%)"), QStringLiteral("M (約15%)"), QStringLiteral("Q (約25%)"),
                                QStringLiteral("H (約30%)")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form_->ComboBox1->itemText(i), kinds[i]);
        EXPECT_EQ(form_->ComboBox2->itemText(i), levels[i]);
    }
    // The loop looks at the first four items; the counts catch a fifth.
    EXPECT_EQ(form_->ComboBox1->count(), 4);
    EXPECT_EQ(form_->ComboBox2->count(), 4);
}

TEST_F(MainWindow, TabGoesFromTheEditBoxThroughBothListsToTheButton)
{
    form_->Edit1->setFocus();
    // The edit box stands last because Tab from the button must wrap round to it.
    const QWidget* expected[] = {form_->ComboBox1, form_->ComboBox2, form_->Button1, form_->Edit1};
    for (const QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so each step starts where the
        // previous one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(MainWindow, WritesInMSPGothicOrItsIPAStandIn)
{
    const QFont font = form_->Edit1->font();
    EXPECT_EQ(font.pixelSize(), 15);
    // QFontInfo names the font really used, whereas font.family() would repeat the one asked for.
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(family == QStringLiteral("ＭＳ Ｐゴシック") || family == QStringLiteral("IPAPGothic") ||
                family == QStringLiteral("IPA Pゴシック"))
        << family.toStdString();
}

class AppExceptionReport : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Replaces the test's report, whose lambda refers to a local variable that no longer
        // exists at this point. From here on a reported exception counts as a test failure.
        SetExceptionReport([](const std::string& message) { ADD_FAILURE() << "exception reported: " << message; });
    }
};

// Throws out of an event handler, which is how an exception gets into the message loop; events of
// other types are handled as usual.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) throw Exception("Illegal Count : 0");
        return QObject::event(e);
    }
};

TEST_F(AppExceptionReport, AnExceptionInTheMessageLoopGoesToTheReportAndTheLoopGoesOn)
{
    std::vector<std::string> reported;
    SetExceptionReport([&](const std::string& message) { reported.push_back(message); });
    Thrower thrower;
    // The event must come from the heap, since the queue takes ownership of it and deletes it
    // after delivery.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, std::vector<std::string>{"Illegal Count : 0"});

    bool reached = false;
    // A timer that still fires shows that events are dispatched after the exception.
    QTimer::singleShot(0, [&] { reached = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(reached);
}

// The contrast ratio of two colours as the web's accessibility guidelines define it:
// (lighter + 0.05) / (darker + 0.05) of their relative luminances.
double Luminance(QRgb c)
{
    auto linear = [](int v) {
        const double s = v / 255.0;
        // Dark values take the straight part of the curve: 10 / 255 is about 0.039 and is divided,
        // while 11 / 255 is about 0.043 and goes through the power.
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double x = Luminance(a), y = Luminance(b);
    // The order of the arguments does not matter. Black against white gives 1.05 / 0.05 = 21, and
    // a colour against itself gives 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The highlighted item of an open popup, as the screen shows it: its most frequent
// colour is the background, and the pixel of the greatest contrast to it the text.
double HighlightContrast(QComboBox* box, int item)
{
    // Set before the popup opens, because an opening popup highlights the current item.
    box->setCurrentIndex(item);
    box->showPopup();
    QAbstractItemView* view = box->view();
    // Gives the popup time to appear and be painted before it is grabbed.
    QTest::qWait(50);
    const QImage shot = view->viewport()->grab().toImage();
    // Clipped to the grabbed image so that no pixel outside it is read.
    const QRect rect = view->visualRect(view->model()->index(item, 0)).intersected(shot.rect());
    std::map<QRgb, int> counts;
    // The alpha bits are forced on, so pixels of the same red, green and blue count as one colour.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    double most = 1;
    // Smoothed letter edges lie between text and background in colour; taking the maximum passes
    // over them and finds the core of the strokes.
    for (const auto& [colour, n] : counts) most = std::max(most, Contrast(colour, background));
    box->hidePopup();
    std::cout << box->objectName().toStdString() << " item " << item << ": background #" << std::hex
              << (background & 0xFFFFFF) << std::dec << ", contrast " << most << "\n";
    return most;
}

TEST_F(MainWindow, TheHighlightedItemOfBothPopupsIsReadable)
{
    TApplication& app = QtEnvironment::App();
    // The style sheet belongs to the application that the tests share, so it is put back at the
    // end.
    const QString before = app.styleSheet();
    // ApplyStyle returns an empty string on success and the reason otherwise.
    ASSERT_EQ(ApplyStyle(app, QStringLiteral("Copper")), QString());
    // 4.5 is the minimum ratio that the accessibility guidelines set for normal text at level AA.
    for (QComboBox* box : {form_->ComboBox1, form_->ComboBox2})
        for (int item : {0, 2}) EXPECT_GE(HighlightContrast(box, item), 4.5) << box->objectName().toStdString();
    app.setStyleSheet(before);
}

TEST(AppStyle, CopperIsAmongTheResourcesAndAMissingStyleIsReported)
{
    TApplication& app = QtEnvironment::App();
    const QString before = app.styleSheet();
    EXPECT_EQ(ApplyStyle(app, QStringLiteral("Copper")), QString());
    EXPECT_TRUE(app.styleSheet().contains(QStringLiteral("#Form1"))) << app.styleSheet().left(200).toStdString();

    // Kept to show that a failed change leaves the style in use as it was.
    const QString applied = app.styleSheet();
    const QString why = ApplyStyle(app, QStringLiteral("Brass"));
    EXPECT_TRUE(why.contains(QStringLiteral("Brass"))) << why.toStdString();
    EXPECT_EQ(app.styleSheet(), applied);
    app.setStyleSheet(before);
}

} // namespace
} // namespace tessmaru::testing
