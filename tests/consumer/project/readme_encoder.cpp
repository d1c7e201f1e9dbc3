// SPDX-License-Identifier: MIT
// The README's encoder examples: the module matrix alone, drawn as text, then an
// rMQR symbol's name and size. The README's lines stand as they are written there.
#include <tessmaru/Encoder.h>
#include <tessmaru/FamilyVersions.h>

#include <cstdio>

// clang-format off
static int rmqrExample(tessmaru::TQREncoder& e, tessmaru::TQRRequest q)
{
    q.symbology = tessmaru::TQRSymbology::rmqr;      // or ::micro; ::qr is the default
    q.version = tessmaru::FamilyVersionOf(q.symbology, "R13x43");   // <tessmaru/FamilyVersions.h>; 0: the smallest
    q.level = 1;                                     // M
    tessmaru::TQRResult r = e.Encode(q);             // r.width x r.height modules, r.symbology, r.version
    if (!r.ok) return 1;
    std::printf("%s, %d x %d modules\n", tessmaru::FamilyVersionName(r.symbology, r.version), int(r.width), int(r.height));
    return 0;
}

int main()
{
    tessmaru::TQREncoder e;                          // reusable; keeps its per-version plans
    tessmaru::TQRRequest q;
    q.data = "HELLO WORLD"; q.size = 11;
    q.version = 0; q.level = 1;                      // the smallest version, level M
    q.mode = -1; q.mask = -1;                        // segments and mask chosen by the encoder
    tessmaru::TQRResult r = e.Encode(q);             // r.ok, or r.code and r.reason
    if (!r.ok) return 1;
    const int side = e.Modules();
    std::printf("version %d, mask %d, %d modules\n", int(r.version), int(r.mask), side);
    for (int row = 0; row < side; ++row, std::putchar('\n'))
        for (int column = 0; column < side; ++column) std::fputs(e.IsDark(row, column) ? "##" : "  ", stdout);
    return rmqrExample(e, q);
}
// clang-format on
