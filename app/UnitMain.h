// SPDX-License-Identifier: MIT
// The main window: one line of text, the kind of data and the error correction
// level in, the smallest QR Code symbol that holds the text out, and a button that
// copies the symbol's bitmap to the clipboard.
//
// The window owns one TQRCode that it never shows: the component paints into its
// own picture and the window copies that bitmap into Image1, which scales it into
// its 200 x 200 box. Every keystroke and every new choice remakes the symbol
// (UpdateSymbol); nothing is cached between them.
//
// Beyond the original window: a text that code page 932 cannot hold goes in by the
// component's text rule (UTF-8 or ISO-8859-1 with their ECI), and Label5 says so; a
// text that fits no symbol shows why in the preview, and the button copies nothing
// then; the preview's context menu and Ctrl+S save the symbol as PNG, SVG or EMF.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tessmaru {

class TImageBox;
class TQRCode;
class TWrapButton;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Switches the component's clipboard watching on: from then on every text
    // copied in any program becomes the edit box's text, and so the symbol shown.
    void FollowClipboard();

    // Writes the symbol shown to path, in the format its extension names (.png, .svg,
    // .emf); false when there is no symbol or the extension is none of these. A file
    // that cannot be written raises EFileError.
    bool SaveSymbol(const QString& path);
    // Asks where to save (a file dialog); an empty string for none. The tests put a
    // chooser of their own here.
    std::function<QString()> ChooseSavePath;

    // The controls, in creation order; the window owns them.
    QLabel* Label1 = nullptr;
    TImageBox* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    TWrapButton* Button1 = nullptr;
    // Beyond the original: how a text outside code page 932 went in, in the free
    // band between the controls and the preview.
    QLabel* Label5 = nullptr;
    // Saves the symbol (Ctrl+S, and the preview's context menu); enabled while
    // there is a symbol.
    QAction* SaveAction = nullptr;

    // The window's component, for the tests that give it what the window does not.
    TQRCode& Symbol() { return *qr; }

signals:
    // Image1 has just received the symbol of the current text and choices.
    void SymbolShown();

private:
    void SetUpWindow();
    void CreateControls();
    void ConnectEvents();

    void FormCreate();
    void FormDestroy();
    void Edit1Change();
    void ComboBox1Change();
    void ComboBox2Change();
    void Button1Click();
    void SaveSymbolAs();
    void ShowSaveMenu(const QPoint& at);
    void UpdateSymbol();
    void SetCodeOfEdit1();
    void ShowFailure();
    void ShowWatchedText(const TQRCode& sender);

    std::unique_ptr<TQRCode> qr;
};

// The program's main window while the message loop runs; null before and after.
extern TForm1* Form1;

} // namespace tessmaru
