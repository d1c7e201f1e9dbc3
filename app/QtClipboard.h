// SPDX-License-Identifier: MIT
// The desktop clipboard behind our clipboard interface, through QClipboard.
//
// What goes out, in the forms other programs on this desktop read:
//   text (CF_TEXT)                 ANSI code page bytes -> Unicode text
//   bitmap (CF_BITMAP)             an image (Qt offers it as image/png and others)
//   enhanced metafile              "image/x-emf" (EmfBytes) plus "image/svg+xml" (SvgText)
//   METAFILEPICT block             "image/x-wmf", the placeable WMF of its metafile
//   a block of any other format    "application/x-tessmaru-clipformat-<number>"
// What comes in: text in the ANSI code page (characters it lacks become '?'), an
// image as a 32-bit bitmap, "image/x-wmf" as a METAFILEPICT block. Enhanced
// metafiles of other programs are not read: Graphic(CF_ENHMETAFILE) is null for
// them.
//
// QClipboard::dataChanged is the clipboard change: every change, ours included,
// sends one WM_DRAWCLIPBOARD to the head of the viewer chain
// (NotifyClipboardChanged), after the new content is in place, as the system does.
//
// Blocks put by SetAsHandle, and those made on demand by GetAsHandle, belong to
// this object until the clipboard's content next changes, whoever changes it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Clipboard.h"

class QClipboard;
class QMimeData;

namespace tessmaru {

class TQtClipboard final : public QObject, public TClipboard {
    Q_OBJECT

public:
    // clipboard: the application's (QGuiApplication::clipboard()) unless given.
    explicit TQtClipboard(QClipboard* clipboard = nullptr);
    ~TQtClipboard() override;
    TQtClipboard(const TQtClipboard&) = delete;
    TQtClipboard& operator=(const TQtClipboard&) = delete;

    using TClipboard::Assign;
    bool HasFormat(TClipFormat format) const override;
    std::string AsText() const override;
    void SetAsText(const std::string& text) override;
    void Assign(const TGraphic& graphic) override;
    const TGraphic* Graphic(TClipFormat format) const override;
    void SetAsHandle(TClipFormat format, HGLOBAL block) override;
    HGLOBAL GetAsHandle(TClipFormat format) const override;
    void Clear() override;

private:
    void changed();
    void release() const;
    bool ours() const;
    const QMimeData* content() const;
    void publish(QMimeData* mime);
    HGLOBAL textBlock() const;
    HGLOBAL metafilePictBlock() const;

    QClipboard* clipboard_;
    // The content we put last; Qt owns it and deletes it once it is replaced.
    QPointer<QMimeData> ours_;
    // Caches of the current content, dropped on every change (see above).
    mutable std::map<TClipFormat, HGLOBAL> blocks_;
    mutable std::shared_ptr<const TGraphic> graphic_;
    mutable std::vector<TClipFormat> graphicFormats_;
};

} // namespace tessmaru
