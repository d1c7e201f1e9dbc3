// SPDX-License-Identifier: MIT
// The two controls the main window needs beyond Qt's own: an image box that keeps
// a picture at full size and shows it scaled, and a push button whose caption
// wraps onto more lines when it is wider than the button.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "Picture.h"

namespace tessmaru {

class TBitmap;

// Holds a copy of a bitmap at its full size and shows it scaled, up or down, to
// fill the box with its proportions kept, from the top left corner. An empty
// bitmap shows nothing.
class TImageBox : public QLabel {
public:
    explicit TImageBox(QWidget* parent = nullptr);

    // The full-size picture: a bitmap once SetBitmap has been called.
    const TPicture& Picture() const { return picture_; }
    void SetBitmap(const TBitmap& bitmap);
    // A message shown in the box in place of the picture (which stays as it is);
    // empty: the picture again.
    void SetMessage(const QString& message);
    const QString& Message() const { return message_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScaled();

    TPicture picture_;
    QString message_;
};

// A push button whose caption breaks between words, or between the characters of
// Japanese text, to fit the button's width. text() is the caption as it was set.
class TWrapButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessmaru
