// SPDX-License-Identifier: MIT
// The README's component example, as written there.
#include <tessmaru/QRCode.h>
#include <iostream>

int main()
{
    tessmaru::TQRCode qr;
    qr.SetSymbolEnabled(false);          // set everything, then paint once
    qr.SetMatch(true);
    qr.SetPxmag(4);
    qr.SetEclevel(1);                    // M
    qr.SetCode("HELLO WORLD");           // bytes in the ANSI code page
    if (qr.SetVersion(qr.FindSmallestVersion()))  // 0, which it refuses: no version holds them
        qr.SetSymbolEnabled(true);       // the one paint
    if (qr.SymbolDisped()) tessmaru::SavePng(qr.Picture.Bitmap(), "hello.png");
    else std::cerr << qr.FailReason().message << "\n";  // "the symbol needs 24020 bits, 40-M holds 18672"
    return qr.SymbolDisped() ? 0 : 1;
}
