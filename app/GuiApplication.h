// SPDX-License-Identifier: MIT
// The application object of the main window: Qt's, with the standard exception
// report as a message box.
#pragma once

#include <string>

#include <QApplication>

namespace tessmaru {

// While it lives, exceptions that reach the message loop, and those the platform
// layer hands to HandleException (clipboard notices), are shown in a message box
// with their message; the program goes on. The destructor restores the default
// report (standard error).
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    bool notify(QObject* receiver, QEvent* event) override;
};

// The message box of the exception report.
void ShowException(const std::string& message);

// Applies the named visual style that the program carries among its resources
// (":/styles/<name>.qss", a Qt style sheet). Returns an empty string when it was
// applied; otherwise why not, and the look is left as it was.
QString ApplyStyle(QApplication& app, const QString& name);

} // namespace tessmaru
