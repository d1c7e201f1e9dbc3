// SPDX-License-Identifier: MIT
// The README's component example, as written there.
#include <tessmaru/QRCode.h>

int main()
{
    tessmaru::TQRCode qr;
    qr.SetSymbolEnabled(false);          // set everything, then paint once
    qr.SetMatch(true);
    qr.SetPxmag(4);
    qr.SetEclevel(1);                    // M
    qr.SetCode("HELLO WORLD");           // bytes in the ANSI code page
    qr.SetSymbolEnabled(true);
    if (qr.SymbolDisped()) tessmaru::SavePng(qr.Picture.Bitmap(), "hello.png");
    return qr.SymbolDisped() ? 0 : 1;
}
