// SPDX-License-Identifier: MIT
// The README's encoder example: the module matrix alone, drawn as text.
#include <tessmaru/Encoder.h>

#include <cstdio>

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
    return 0;
}
