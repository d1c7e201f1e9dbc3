// SPDX-License-Identifier: MIT
#include "QtClipboard.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "Bitmap.h"
#include "BitmapImage.h"
#include "CodePage.h"
#include "EmfWriter.h"
#include "Errors.h"
#include "Messages.h"
#include "Metafile.h"
#include "SvgWriter.h"
#include "WinMetafile.h"

namespace tessmaru {
namespace {

// Translates between the desktop's MIME data and the ANSI text, graphics and memory blocks of our
// clipboard interface. Each setter builds its MIME data, drops the old caches and hands the data
// to Qt through publish; Assign and SetAsHandle also cache what was put. HasFormat, Graphic and
// GetAsHandle look in the caches before the MIME data, and what they convert on demand is cached
// too, so the caches are mutable. Changes come back through changed(), which drops the caches of
// content that is not ours before it notifies the viewer chain.
const QString emfType = QStringLiteral("image/x-emf");
const QString svgType = QStringLiteral("image/svg+xml");
const QString wmfType = QStringLiteral("image/x-wmf");

QString otherType(TClipFormat format)
{
    return QStringLiteral("application/x-tessmaru-clipformat-%1").arg(format);
}

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray blockBytes(HGLOBAL block)
{
    const auto* p = static_cast<const char*>(GlobalLock(block));
    QByteArray bytes(p, static_cast<qsizetype>(GlobalSize(block)));
    GlobalUnlock(block);
    return bytes;
}

// Null when memory runs out.
HGLOBAL newBlock(const void* bytes, std::size_t size)
{
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (!block) return nullptr;
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

METAFILEPICT readPicture(HGLOBAL block)
{
    METAFILEPICT picture;
    if (GlobalSize(block) < sizeof picture) return picture;
    // Copied out, so that the fields, the metafile handle among them, can be used after the block
    // is unlocked.
    std::memcpy(&picture, GlobalLock(block), sizeof picture);
    GlobalUnlock(block);
    return picture;
}

// As the system's clipboard does: it owns the metafile a METAFILEPICT names.
void freeBlock(TClipFormat format, HGLOBAL block)
{
    // The metafile's handle is stored inside the block, so it has to be read before the block is
    // freed.
    if (format == CF_METAFILEPICT) DeleteMetaFile(readPicture(block).hMF);
    GlobalFree(block);
}

std::int16_t readInt16(const QByteArray& bytes, qsizetype at)
{
    // Low byte first. The unsigned casts keep a byte of 0x80 or more from spreading its sign into
    // the high byte: F0 FF gives 0xFFF0, which is -16.
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// A placeable WMF back into what the clipboard's METAFILEPICT carries: the plain
// metafile and its size in hundredths of a millimetre, from the header's box and
// units per inch. The header is 22 bytes and starts with the key 0x9AC6CDD7.
std::optional<METAFILEPICT> pictureFromPlaceable(const QByteArray& wmf)
{
    constexpr qsizetype header = 22;
    if (wmf.size() <= header || !wmf.startsWith(QByteArray::fromHex("d7cdc69a"))) return std::nullopt;
    // The box lies at offsets 6, 8, 10 and 12 as left, top, right and bottom. Its corners are
    // signed, so a box that starts left of the origin still gives the right width.
    const int width = readInt16(wmf, 10) - readInt16(wmf, 6);
    const int height = readInt16(wmf, 12) - readInt16(wmf, 8);
    // Taken as unsigned, so that a value above 32767 does not turn negative.
    const int inch = static_cast<std::uint16_t>(readInt16(wmf, 14));
    if (inch == 0) return std::nullopt;
    const HMETAFILE handle = SetMetaFileBitsEx(static_cast<UINT>(wmf.size() - header),
                                               reinterpret_cast<const std::uint8_t*>(wmf.constData()) + header);
    if (!handle) return std::nullopt;
    // Adding half the divisor rounds to the nearest: 1000 units at 1440 per inch are (2540000 +
    // 720) / 1440 = 1764, where plain division gives 1763. The widest box, 65535 units, times 2540
    // still fits an int.
    const auto hundredthsMM = [inch](int units) { return (units * 2540 + inch / 2) / inch; };
    return METAFILEPICT{MM_ANISOTROPIC, hundredthsMM(width), hundredthsMM(height), handle};
}

} // namespace

TQtClipboard::TQtClipboard(QClipboard* clipboard)
    : clipboard_(clipboard ? clipboard : QGuiApplication::clipboard())
{
    connect(clipboard_, &QClipboard::dataChanged, this, &TQtClipboard::changed);
}

TQtClipboard::~TQtClipboard()
{
    release();
}

// After a change of ours the caches already describe the new content; after
// anyone else's they describe content that is gone. The chain hears of both.
void TQtClipboard::changed()
{
    if (!ours()) release();
    NotifyClipboardChanged();
}

void TQtClipboard::release() const
{
    // Handles from GetAsHandle and pointers from Graphic end here, so callers must not keep them
    // across a change.
    for (const auto& [format, block] : blocks_) freeBlock(format, block);
    blocks_.clear();
    graphic_.reset();
    graphicFormats_.clear();
}

bool TQtClipboard::ours() const
{
    // The QPointer turns null once Qt deletes our data. Testing it first keeps an absent
    // mimeData() from comparing equal to it.
    return ours_ && clipboard_->mimeData() == ours_.data();
}

const QMimeData* TQtClipboard::content() const
{
    return clipboard_->mimeData();
}

// The caches must already describe mime: the change notice goes out from inside
// setMimeData, and the chain may read the clipboard at once.
void TQtClipboard::publish(QMimeData* mime)
{
    // Set before the call because changed() runs inside it and asks ours(). Set afterwards, the
    // new content would look foreign and its fresh caches would be released.
    ours_ = mime;
    clipboard_->setMimeData(mime);
}

bool TQtClipboard::HasFormat(TClipFormat format) const
{
    if (blocks_.contains(format)) return true;
    if (graphic_ && std::ranges::find(graphicFormats_, format) != graphicFormats_.end()) return true;
    const QMimeData* mime = content();
    if (!mime) return false;
    switch (format) {
    case CF_TEXT: return mime->hasText();
    case CF_BITMAP: return mime->hasImage();
    case CF_PALETTE: return false; // only a bitmap of ours with a palette, found above
    case CF_ENHMETAFILE: return mime->hasFormat(emfType);
    case CF_METAFILEPICT: return mime->hasFormat(wmfType);
    default: return mime->hasFormat(otherType(format));
    }
}

std::string TQtClipboard::AsText() const
{
    const QMimeData* mime = content();
    if (!mime || !mime->hasText()) return {};
    const std::string ansi = ToAnsi(mime->text().toStdString());
    return std::string(ansi.c_str()); // cut at the first NUL, as CF_TEXT is
}

void TQtClipboard::SetAsText(const std::string& text)
{
    auto* mime = new QMimeData;
    // c_str() ends the text at its first NUL, the same cut that AsText makes when reading.
    mime->setText(QString::fromStdString(FromAnsi(text.c_str())));
    // changed() keeps the caches when the content is ours, so each setter has to drop the old ones
    // itself before it publishes.
    release();
    publish(mime);
}

void TQtClipboard::Assign(const TGraphic& graphic)
{
    auto* mime = new QMimeData;
    if (const auto* metafile = dynamic_cast<const TMetafile*>(&graphic)) {
        mime->setData(emfType, bytesOf(EmfBytes(*metafile)));
        mime->setData(svgType, QByteArray::fromStdString(SvgText(*metafile)));
    } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
        mime->setImageData(ImageFromBitmap(*bitmap));
    }
    release();
    graphic_ = graphic.Clone();
    graphicFormats_ = ClipboardFormatsOf(graphic);
    publish(mime);
}

const TGraphic* TQtClipboard::Graphic(TClipFormat format) const
{
    if (graphic_ && std::ranges::find(graphicFormats_, format) != graphicFormats_.end()) return graphic_.get();
    // Only an image from another program is decoded below. A cached graphic without this format,
    // or content of ours without a graphic, already means there is none.
    if (format != CF_BITMAP || graphic_ || ours()) return nullptr;
    const QMimeData* mime = content();
    if (!mime || !mime->hasImage()) return nullptr;
    // Decoded on the first request and kept, so later calls return the same pointer until the
    // content changes.
    graphic_ = std::make_shared<const TBitmap>(BitmapFromImage(qvariant_cast<QImage>(mime->imageData())));
    graphicFormats_ = {CF_BITMAP};
    return graphic_.get();
}

// The checks and conversions come before anything is changed: when one of them throws, the block
// still belongs to the caller and the clipboard keeps its content. Ownership passes where the
// block enters blocks_.
void TQtClipboard::SetAsHandle(TClipFormat format, HGLOBAL block)
{
    if (format == CF_BITMAP || format == CF_PALETTE || format == CF_ENHMETAFILE)
        throw Exception("Clipboard format " + std::to_string(format) + " is not carried in global memory");
    if (GlobalSize(block) == 0) throw Exception("Invalid global memory block for the clipboard");

    auto mime = std::make_unique<QMimeData>();
    if (format == CF_TEXT) {
        // The byte array ends in a NUL of its own, so a block without a terminator is read just to
        // its end.
        mime->setText(QString::fromStdString(FromAnsi(blockBytes(block).constData())));
    } else if (format == CF_METAFILEPICT) {
        const std::vector<std::uint8_t> wmf = PlaceableWmf(readPicture(block));
        if (wmf.empty()) throw Exception("The clipboard's metafile picture holds no valid Windows metafile");
        mime->setData(wmfType, bytesOf(wmf));
    } else {
        mime->setData(otherType(format), blockBytes(block));
    }
    release();
    blocks_[format] = block;
    publish(mime.release());
}

HGLOBAL TQtClipboard::GetAsHandle(TClipFormat format) const
{
    // A block put or made earlier is returned again, so repeated calls give one handle and do not
    // pile up copies.
    if (const auto it = blocks_.find(format); it != blocks_.end()) return it->second;
    switch (format) {
    case CF_TEXT: return textBlock();
    case CF_METAFILEPICT: return metafilePictBlock();
    default: return nullptr;
    }
}

HGLOBAL TQtClipboard::textBlock() const
{
    if (!HasFormat(CF_TEXT)) return nullptr;
    const std::string text = AsText();
    // One byte more for the terminating NUL: "AB" takes 3 bytes, and an empty text still makes a
    // block of 1.
    const HGLOBAL block = newBlock(text.c_str(), text.size() + 1);
    if (block) blocks_[CF_TEXT] = block;
    return block;
}

HGLOBAL TQtClipboard::metafilePictBlock() const
{
    const QMimeData* mime = content();
    if (!mime || !mime->hasFormat(wmfType)) return nullptr;
    const std::optional<METAFILEPICT> picture = pictureFromPlaceable(mime->data(wmfType));
    if (!picture) return nullptr;
    const HGLOBAL block = newBlock(&*picture, sizeof *picture);
    if (!block) {
        // No block names the metafile yet, so freeBlock would never reach it. Once the block is in
        // blocks_, release() deletes both.
        DeleteMetaFile(picture->hMF);
        return nullptr;
    }
    blocks_[CF_METAFILEPICT] = block;
    return block;
}

void TQtClipboard::Clear()
{
    release();
    // With no content of ours left, the notice that clear() causes counts as foreign; changed()
    // then releases again and finds the caches already empty.
    ours_ = nullptr;
    clipboard_->clear();
}

} // namespace tessmaru
