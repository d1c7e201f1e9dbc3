// SPDX-License-Identifier: MIT
#include "UnitMain.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "Bitmap.h"
#include "CheckPicture.h"
#include "Clipboard.h"
#include "CodePage.h"
#include "Controls.h"
#include "EmfWriter.h"
#include "FileIO.h"
#include "QRCode.h"
#include "SvgWriter.h"
#include "TextEntry.h"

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

// The file to save the symbol to, by a dialog; the format's extension is added when
// the name has none of the three.
QString AskSavePath(QWidget* parent)
{
    const QStringList filters = {QStringLiteral("PNG (*.png)"), QStringLiteral("SVG (*.svg)"),
                                 QStringLiteral("EMF (*.emf)")};
    QString chosen = filters[0];
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("QRコードを保存"), QStringLiteral("qrcode.png"),
                                                filters.join(QStringLiteral(";;")), &chosen);
    if (path.isEmpty()) return path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("emf"))
        path += QLatin1Char('.') + chosen.left(3).toLower();
    return path;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent)
{
    ChooseSavePath = [this] { return AskSavePath(this); };
    SetUpWindow();
    CreateControls();
    ConnectEvents();
    FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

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
    Label4->setText(
        linesEvery(15, QStringLiteral("誤り訂正レベルを\u3000「Ｈ（約30%）」など高めに設定すると、QRコードの真ん中の部分に"
                                      "別画像を入れて、多少QRコードが隠れても認識しするようになります。")));

    Edit1 = place<QLineEdit>(this, "Edit1", 8, 27, 578, 23);
    Edit1->setText(QStringLiteral("ここにQRコードにしたい文字列を入れます"));

    ComboBox1 = place<QComboBox>(this, "ComboBox1", 128, 64, 289, 23);
    ComboBox1->addItems({QStringLiteral("半角数字のみ"), QStringLiteral("半角(英大文字,数字,記号[ $%*+-./:])のみ"),
                         QStringLiteral("Shift-JISのすべての文字(半角全角)"), QStringLiteral("Shift-JISの全角文字のみ")});
    ComboBox1->setCurrentIndex(2);

    ComboBox2 = place<QComboBox>(this, "ComboBox2", 128, 96, 289, 23);
    ComboBox2->addItems(
        {QStringLiteral("L (約7%)"), QStringLiteral("M (約15%)"), QStringLiteral("Q (約25%)"), QStringLiteral("H (約30%)")});
    ComboBox2->setCurrentIndex(0);

    Button1 = place<TWrapButton>(this, "Button1", 448, 64, 138, 52);
    Button1->setText(QStringLiteral("QRコードをクリップボードにコピー"));

    Label5 = place<QLabel>(this, "Label5", 16, 124, 570, 24);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    SaveAction = new QAction(QStringLiteral("QRコードを名前を付けて保存(&S)..."), this);
    SaveAction->setObjectName(QStringLiteral("SaveAction"));
    SaveAction->setShortcut(QKeySequence::Save);
    addAction(SaveAction);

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
    connect(SaveAction, &QAction::triggered, this, &TForm1::SaveSymbolAs);
    connect(Image1, &QWidget::customContextMenuRequested, this, &TForm1::ShowSaveMenu);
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

void TForm1::FormDestroy() { qr.reset(); }

void TForm1::Edit1Change() { UpdateSymbol(); }

void TForm1::ComboBox1Change() { UpdateSymbol(); }

void TForm1::ComboBox2Change() { UpdateSymbol(); }

// A text that fits no symbol leaves nothing to copy: the clipboard keeps what it had.
// What is copied reads: the picture is read back first (through the reader module),
// and a symbol that does not read back is not copied, the band saying why.
void TForm1::Button1Click()
{
    if (!qr->SymbolDisped()) return;
    try {
        if (const TCheckResult c = CheckPicture(*qr); !c.Ok) {
            Label5->setText(QStringLiteral("シンボルを読み取れないため、コピーしませんでした（%1）。")
                                .arg(QString::fromStdString(c.Message)));
            return;
        }
    } catch (const std::exception& e) {
        Label5->setText(
            QStringLiteral("読み取りを確かめられないまま、コピーしました（%1）。").arg(QString::fromStdString(e.what())));
    }
    Clipboard().Assign(Image1->Picture());
}

// The smallest version comes from the component's measures, and one paint makes the
// symbol in it; where the original window searched by dry runs, a paint a version.
// The writes of Emode, Eclevel and Code paint at the version found last; only the
// write of Version decides the picture. When no version holds the text, a dry run at
// version 40 leaves the blank picture of the component's size that the original's
// dry runs left, and the preview says why.
void TForm1::UpdateSymbol()
{
    qr->SetSymbolEnabled(true);
    qr->SetEmode(ComboBox1->currentIndex());
    qr->SetEclevel(ComboBox2->currentIndex());
    SetCodeOfEdit1();
    if (const std::int32_t v = qr->FindSmallestVersion(); v > 0) {
        qr->SetVersion(v);
    } else {
        qr->SetSymbolDebug(true);
        qr->SetVersion(40);
        qr->SetSymbolDebug(false);
    }
    Image1->SetBitmap(qr->Picture.Bitmap());
    ShowFailure();
    SaveAction->setEnabled(qr->SymbolDisped());
    emit SymbolShown();
}

// A text that code page 932 holds goes in as its bytes, as the original window put
// every text; any other by the component's text rule, which keeps every character
// (ISO-8859-1 or UTF-8, with the ECI that tells readers so), where the code page
// would have turned the characters it lacks into '?' without a word.
void TForm1::SetCodeOfEdit1()
{
    const std::string utf8 = Edit1->text().toStdString();
    std::size_t lost = 0;
    const std::string ansi = ToAnsi(utf8, &lost);
    if (lost == 0) {
        if (qr->Eci() != 0) qr->SetEci(0);
        qr->SetCode(ansi);
        Label5->clear();
        return;
    }
    const TQRText text = qr->SetText(utf8);
    const QString encoding = text.encoding == TQRTextEncoding::latin1 ? QStringLiteral("ISO-8859-1")
                             : text.encoding == TQRTextEncoding::utf8 ? QStringLiteral("UTF-8")
                                                                      : QString::fromUtf8(TextEncodingName(text.encoding));
    Label5->setText(QStringLiteral("Shift-JISにない文字があるため、%1（ECI %2）で符号化しています。")
                        .arg(encoding, QString::number(text.eci)));
}

// Why the text made no symbol, in the preview: the bits it needs against the bits the
// largest symbol holds, the first character the kind of data cannot take, or a text
// beyond what any symbol holds.
void TForm1::ShowFailure()
{
    if (qr->SymbolDisped()) {
        Image1->SetMessage({});
        return;
    }
    const TQRFailReason& r = qr->FailReason();
    const QString symbol = QString::number(r.version) + QLatin1Char('-') + QLatin1Char("LMQH"[r.level & 3]);
    switch (r.code) {
    case faultBits:
        Image1->SetMessage(
            QStringLiteral(
                "文字列が長すぎてQRコードに入りません。%1 ビット必要ですが、%2 には %3 ビットまでしか入りません。")
                .arg(QString::number(r.needed), symbol, QString::number(r.held)));
        break;
    case faultCharacters:
        Image1->SetMessage(QStringLiteral("選んだデータの種類では表せない文字があります（%1 バイト目）。").arg(r.at + 1));
        break;
    case faultLength:
        Image1->SetMessage(QStringLiteral("文字列が %1 バイトあり、QRコード1つに入る %2 バイトを超えています。")
                               .arg(QString::number(r.needed), QString::number(r.held)));
        break;
    default: Image1->SetMessage(QStringLiteral("QRコードを作れませんでした。")); break;
    }
}

bool TForm1::SaveSymbol(const QString& path)
{
    if (!qr->SymbolDisped()) return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const std::string file = QFile::encodeName(path).toStdString();
    if (suffix == QLatin1String("png")) {
        SavePng(qr->Picture.Bitmap(), file);
        return true;
    }
    if (suffix != QLatin1String("svg") && suffix != QLatin1String("emf")) return false;
    // The component records the same series as a metafile (Match is on), then paints
    // its bitmap again, also when the file cannot be written.
    struct Back {
        TQRCode& qr;
        ~Back() { qr.SetSymbolPicture(picBMP); }
    } back{*qr};
    qr->SetSymbolPicture(picEMF);
    const TMetafile& metafile = qr->Picture.Metafile();
    if (suffix == QLatin1String("emf")) {
        SaveEmf(metafile, file);
    } else {
        // The drawing's own size, as the bitmap has it: the metafile is a pixel more each way.
        const std::string svg = SvgText(metafile, qr->Width(), qr->Height());
        WriteWholeFile(file, svg.data(), svg.size());
    }
    return true;
}

void TForm1::SaveSymbolAs()
{
    if (!qr->SymbolDisped() || !ChooseSavePath) return;
    const QString path = ChooseSavePath();
    if (!path.isEmpty()) SaveSymbol(path);
}

void TForm1::ShowSaveMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.addAction(SaveAction);
    menu.exec(Image1->mapToGlobal(at));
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
