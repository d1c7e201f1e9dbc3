// SPDX-License-Identifier: MIT
#include "UnitMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "Bitmap.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "Controls.h"
#include "QRCode.h"

namespace tessmaru {

TForm1* Form1 = nullptr;

namespace {

constexpr int clientWidth = 594;
constexpr int clientHeight = 371;

// The window's font: the family its layout was drawn with, and the IPA font that
// stands in for it where it is not installed.
QFont formFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(15);
    return font;
}

// The box of a wrapping label holds its lines at the font's own height, as the
// window's font sets them; a stand-in font with more leading would push the last
// line out. So the lines are set at a fixed pitch.
QString linesEvery(int pixels, const QString& text)
{
    return QStringLiteral("<p style=\"white-space: pre-wrap; line-height: %1px; -qt-line-height-type: fixed\">%2</p>")
        .arg(QString::number(pixels), text.toHtmlEscaped());
}

template <class Control>
Control* place(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    SetUpWindow();
    CreateControls();
    ConnectEvents();
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::SetUpWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tessmaru"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(clientWidth, clientHeight);
    setFont(formFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_StyledBackground);
}

void TForm1::CreateControls()
{
    Label1 = place<QLabel>(this, "Label1", 8, 8, 272, 15);
    Label1->setText(QStringLiteral("QRコードにしたい文字列を入力（Shift-JIS）"));

    Image1 = place<TImageBox>(this, "Image1", 16, 152, 200, 200);

    Label2 = place<QLabel>(this, "Label2", 16, 67, 92, 15);
    Label2->setText(QStringLiteral("データの種類："));

    Label3 = place<QLabel>(this, "Label3", 16, 99, 106, 15);
    Label3->setText(QStringLiteral("誤り訂正レベル："));

    Label4 = place<QLabel>(this, "Label4", 256, 160, 287, 60);
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->setTextFormat(Qt::RichText);
    Label4->setText(linesEvery(15, QStringLiteral("誤り訂正レベルを\u3000「Ｈ（約30%）」など高めに設定すると、QRコードの真ん中の部分に"
                                                 "別画像を入れて、多少QRコードが隠れても認識しするようになります。")));

    Edit1 = place<QLineEdit>(this, "Edit1", 8, 27, 578, 23);
    Edit1->setText(QStringLiteral("ここにQRコードにしたい文字列を入れます"));

    ComboBox1 = place<QComboBox>(this, "ComboBox1", 128, 64, 289, 23);
    ComboBox1->addItems({QStringLiteral("半角数字のみ"), QStringLiteral("半角(英大文字,数字,記号[ $%*+-./:])のみ"),
                         QStringLiteral("Shift-JISのすべての文字(半角全角)"), QStringLiteral("Shift-JISの全角文字のみ")});
    ComboBox1->setCurrentIndex(2);

    ComboBox2 = place<QComboBox>(this, "ComboBox2", 128, 96, 289, 23);
    ComboBox2->addItems({QStringLiteral("L (約7%)"), QStringLiteral("M (約15%)"), QStringLiteral("Q (約25%)"),
                         QStringLiteral("H (約30%)")});
    ComboBox2->setCurrentIndex(0);

    Button1 = place<TWrapButton>(this, "Button1", 448, 64, 138, 52);
    Button1->setText(QStringLiteral("QRコードをクリップボードにコピー"));

    setTabOrder(Edit1, ComboBox1);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Button1);
}

// After the controls hold their first values, so that filling them in does not
// already make symbols: the first one is FormCreate's.
void TForm1::ConnectEvents()
{
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::ComboBox1Change);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TForm1::ComboBox2Change);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

void TForm1::FormCreate()
{
    qr = std::make_unique<TQRCode>(this);
    qr->SetMode(qrSingle);
    qr->SetCommentUp({});
    qr->SetCommentDown({});
    qr->SetSymbolLeft(0);
    qr->SetSymbolTop(0);
    qr->SetSymbolSpaceUp(0);
    qr->SetSymbolSpaceDown(0);
    qr->SetSymbolSpaceLeft(0);
    qr->SetSymbolSpaceRight(0);
    qr->SetMatch(true);
    qr->SetClearOption(true);
    qr->SetVersion(1);
    qr->SetPxmag(8);
    qr->SetSymbolPicture(picBMP);
    qr->SetTransparent(false);
    qr->SetSymbolColor(clBlack);
    qr->SetBackColor(clWhite);
    UpdateSymbol();
}

void TForm1::FormDestroy()
{
    qr.reset();
}

void TForm1::Edit1Change()
{
    UpdateSymbol();
}

void TForm1::ComboBox1Change()
{
    UpdateSymbol();
}

void TForm1::ComboBox2Change()
{
    UpdateSymbol();
}

void TForm1::Button1Click()
{
    Clipboard().Assign(Image1->Picture());
}

// The smallest version is found by dry runs: with SymbolDebug set each write of
// Version encodes without painting and SymbolDisped tells whether the text fits.
// The writes of Emode, Eclevel and Code paint at the version found last; only
// the final write of Version decides the picture.
void TForm1::UpdateSymbol()
{
    qr->SetSymbolEnabled(true);
    qr->SetEmode(ComboBox1->currentIndex());
    qr->SetEclevel(ComboBox2->currentIndex());
    qr->SetCode(ToAnsi(Edit1->text().toStdString()));
    qr->SetSymbolDebug(true);
    std::int32_t v = 1;
    for (; v <= 40; ++v) {
        qr->SetVersion(v);
        if (qr->SymbolDisped()) break;
    }
    qr->SetSymbolDebug(false);
    qr->SetVersion(v); // 41, when nothing fits, is ignored and leaves the blank picture
    Image1->SetBitmap(qr->Picture.Bitmap());
    emit SymbolShown();
}

void TForm1::FollowClipboard()
{
    qr->OnChangedCode = [this](TQRCode& sender, bool watch) {
        if (watch) ShowWatchedText(sender);
    };
    qr->SetClipWatch(true);
}

// The clipboard's text has become the component's Code; putting it into the edit
// box makes its smallest symbol. That writes Code again while the watcher's paste
// is still running, so this is called once more, now with the edit box already
// holding the text: the comparison ends the round.
void TForm1::ShowWatchedText(const TQRCode& sender)
{
    const QString text = QString::fromStdString(FromAnsi(sender.Code()));
    if (text != Edit1->text()) Edit1->setText(text);
}

} // namespace tessmaru
