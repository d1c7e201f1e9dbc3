// SPDX-License-Identifier: MIT
// Our raster bitmap and Qt's image, one into the other: the main window shows the
// component's bitmap through Qt, and the desktop clipboard carries it as an image.
#pragma once

#include <QImage>

namespace tessmaru {

class TBitmap;

// A copy of bitmap as an opaque 32-bit image (QImage::Format_RGB32). Bitmaps of
// every pixel format are taken; an empty bitmap gives a null image.
QImage ImageFromBitmap(const TBitmap& bitmap);

// A copy of image as a 32-bit bitmap (rows of B, G, R, A bytes). Transparency is
// dropped as Qt drops it when it makes an image opaque. A null image gives an
// empty bitmap.
TBitmap BitmapFromImage(const QImage& image);

} // namespace tessmaru
