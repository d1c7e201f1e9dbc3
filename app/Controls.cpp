// SPDX-License-Identifier: MIT
#include "Controls.h"

#include <QPixmap>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "Bitmap.h"
#include "BitmapImage.h"

namespace tessmaru {

// Shows a stored picture or message in a label, and draws a push button whose caption wraps. The
// setters and the resize event of the image box all end in showScaled, which rebuilds the display
// from picture_, message_ and the current size. Each scaling thus starts from the full-size copy,
// and repeated resizing does not blur the picture further.
TImageBox::TImageBox(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImageBox::SetBitmap(const TBitmap& bitmap)
{
    picture_.Assign(&bitmap);
    showScaled();
}

void TImageBox::SetMessage(const QString& message)
{
    message_ = message;
    showScaled();
}

void TImageBox::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showScaled();
}

void TImageBox::showScaled()
{
    setWordWrap(!message_.isEmpty());
    setAlignment(message_.isEmpty() ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
    if (!message_.isEmpty()) {
        setText(message_);
        return;
    }
    const TBitmap* bitmap = picture_.AsBitmap();
    const QImage image = bitmap ? ImageFromBitmap(*bitmap) : QImage();
    // A missing bitmap and an empty one both end here; without clear() the previous pixmap or
    // message would stay visible.
    if (image.isNull()) {
        clear();
        return;
    }
    // Smooth scaling: a symbol shrunk to a fraction of a pixel per module stays
    // readable, where dropped pixel rows would make modules uneven.
    setPixmap(QPixmap::fromImage(image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TWrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The style draws the frame without the caption, which would otherwise appear twice: once on a
    // single line, once wrapped below.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect box = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(box, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), caption,
                         QPalette::ButtonText);
}

} // namespace tessmaru
