// SPDX-License-Identifier: MIT
// What the window and clipboard tests share: one application object for the whole
// program (Qt allows no second), exception reports that fail the test instead of
// opening a message box, and pictures handed to the independent reader.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "Application.h"
#include "Bitmap.h"
#include "GrayImage.h"
#include "GuiApplication.h"
#include "SymbolReaders.h"

namespace tessmaru::testing {

// Registered before main() runs; gtest sets it up after listing, so listing the
// tests needs no display.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // ctest sets it as well; this keeps a direct run of the binary off the desktop.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "app_test";
        static char* argv[] = {name, nullptr};
        app_ = new TApplication(argc, argv);
        // A message box would wait for a click that never comes.
        SetExceptionReport([](const std::string& message) { ADD_FAILURE() << "exception reported: " << message; });
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }
    static TApplication& App() { return *app_; }

private:
    static inline TApplication* app_ = nullptr;
};

inline const ::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline oracle::GrayImage GrayOf(const TBitmap& bitmap)
{
    if (bitmap.BitsPerPixel() == 32) return oracle::GrayFromBgra(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(), bitmap.RowBytes());
    TBitmap copy = bitmap;
    copy.SetPixelFormat(pf32bit);
    return oracle::GrayFromBgra(copy.ScanLine(0), copy.Width(), copy.Height(), copy.RowBytes());
}

inline oracle::GrayImage GrayOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return oracle::GrayFromBgra(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()));
}

// The one symbol zxing-cpp finds in the picture; a failure when it finds another count.
inline oracle::ZXingSymbol ReadOne(const oracle::GrayImage& image)
{
    const std::vector<oracle::ZXingSymbol> found = oracle::ReadWithZXing(image);
    EXPECT_EQ(found.size(), 1u) << "symbols in a " << image.width << " x " << image.height << " picture";
    return found.empty() ? oracle::ZXingSymbol{} : found.front();
}

inline bool AllWhite(const oracle::GrayImage& image)
{
    for (std::uint8_t p : image.pixels)
        if (p != 255) return false;
    return true;
}

// The side in pixels of a symbol of version v at 8 pixels per module with its
// quiet zone of 4 modules on each side.
constexpr int SideOf(int version)
{
    return (4 * version + 17 + 8) * 8;
}

} // namespace tessmaru::testing
