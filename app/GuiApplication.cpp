// SPDX-License-Identifier: MIT
#include "GuiApplication.h"

#include <exception>

#include <QFile>
#include <QMessageBox>

#include "Application.h"

// The style sheets are compiled into the program's static library, where nothing
// else refers to them: the linker would drop them unless they are named.
static void initStyleResources()
{
    Q_INIT_RESOURCE(copper);
}

namespace tessmaru {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    SetExceptionReport(ShowException);
}

TApplication::~TApplication()
{
    SetExceptionReport({});
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(std::current_exception());
    }
    return false;
}

void ShowException(const std::string& message)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          QString::fromStdString(message));
}

QString ApplyStyle(QApplication& app, const QString& name)
{
    initStyleResources();
    QFile file(QStringLiteral(":/styles/%1.qss").arg(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("The style \"%1\" is not among the program's resources.").arg(name);
    const QString sheet = QString::fromUtf8(file.readAll());
    if (sheet.trimmed().isEmpty()) return QStringLiteral("The style \"%1\" is empty.").arg(name);
    app.setStyleSheet(sheet);
    return {};
}

} // namespace tessmaru
