// SPDX-License-Identifier: MIT
// tessmaru-gui: the main window.
//
//   tessmaru-gui                   the window
//   tessmaru-gui --watch           the window follows the clipboard: every text copied
//                                  anywhere becomes its text and its symbol
//   tessmaru-gui --screenshot FILE saves a picture of the window as it opens and ends
//   tessmaru-gui --state-dir DIR   after every symbol writes DIR/edit.txt (the edit
//                                  box's text, UTF-8) and DIR/shown.png (the image box
//                                  as it shows the symbol), for checks from outside
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include <QCommandLineParser>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>

#include "Application.h"
#include "Controls.h"
#include "GuiApplication.h"
#include "QtClipboard.h"
#include "UnitMain.h"

namespace tessmaru {
namespace {

struct Options {
    bool watch = false;
    QString screenshot;
    QString stateDir;
};

Options ParseOptions(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The smallest QR Code symbol for a line of text."));
    parser.addHelpOption();
    const QCommandLineOption watch(QStringLiteral("watch"), QStringLiteral("Follow every text copied to the clipboard."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the window as it opens, then end."),
                                        QStringLiteral("file"));
    const QCommandLineOption stateDir(QStringLiteral("state-dir"),
                                      QStringLiteral("After every symbol, write the text and the shown picture here."),
                                      QStringLiteral("dir"));
    parser.addOptions({watch, screenshot, stateDir});
    parser.process(app);
    return {parser.isSet(watch), parser.value(screenshot), parser.value(stateDir)};
}

void SayStyleFailed(const QString& why)
{
    QMessageBox::warning(nullptr, QStringLiteral("Tessmaru"), why + QStringLiteral("\nThe program goes on in its default look."));
}

// Each file appears whole or not at all, the picture before the text, so that a
// reader who sees a text finds its picture.
void WriteState(const QString& dir)
{
    Form1->Image1->grab().save(QDir(dir).filePath(QStringLiteral("shown.png")), "PNG");
    QSaveFile text(QDir(dir).filePath(QStringLiteral("edit.txt")));
    if (!text.open(QIODevice::WriteOnly)) return;
    text.write(Form1->Edit1->text().toUtf8());
    text.commit();
}

void ReportState(const QString& dir)
{
    QDir().mkpath(dir);
    QObject::connect(Form1, &TForm1::SymbolShown, [dir] { WriteState(dir); });
    WriteState(dir);
}

// Once the loop runs the window has been laid out and polished in its style.
void SaveScreenshotAndQuit(const QString& file)
{
    QTimer::singleShot(0, [file] {
        const bool saved = Form1->grab().save(file, "PNG");
        QCoreApplication::exit(saved ? EXIT_SUCCESS : EXIT_FAILURE);
    });
}

// The desktop clipboard stands in for the in-memory one while the window lives.
class DesktopClipboard {
public:
    DesktopClipboard() : previous_(SetClipboard(&clipboard_)) {}
    ~DesktopClipboard() { SetClipboard(previous_); }
    DesktopClipboard(const DesktopClipboard&) = delete;
    DesktopClipboard& operator=(const DesktopClipboard&) = delete;

private:
    TQtClipboard clipboard_;
    TClipboard* previous_;
};

int Run(TApplication& app, const Options& options)
{
    const DesktopClipboard clipboard;
    const std::unique_ptr<TForm1> window = std::make_unique<TForm1>();
    Form1 = window.get();
    struct Forget {
        ~Forget() { Form1 = nullptr; }
    } forget;
    if (options.watch) Form1->FollowClipboard();
    if (!options.stateDir.isEmpty()) ReportState(options.stateDir);
    if (!options.screenshot.isEmpty()) SaveScreenshotAndQuit(options.screenshot);
    Form1->show();
    return app.exec();
}

} // namespace
} // namespace tessmaru

int main(int argc, char** argv)
{
    using namespace tessmaru;
    TApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tessmaru"));
    const Options options = ParseOptions(app);
    // Qt gives every top-level window its place on the task bar: the main window
    // needs nothing more.
    if (const QString why = ApplyStyle(app, QStringLiteral("Copper")); !why.isEmpty()) SayStyleFailed(why);
    try {
        return Run(app, options);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(std::current_exception());
    }
    return EXIT_FAILURE;
}
