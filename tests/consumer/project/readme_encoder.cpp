// The README's encoder example: the module matrix alone, drawn as text.
#include <tessmaru/Encoder.h>

#include <cstdio>
#include <cstring>

int main()
{
    const char text[] = "HELLO WORLD";
    tessmaru::TQREncoder e;
    e.FVersion = 1;                                  // 1-M
    e.FEclevel = 1;
    e.FMasktype = e.FMasktypeR = -1;                 // the best mask
    std::memcpy(e.source, text, sizeof text - 1);
    e.srclen = sizeof text - 1;
    if (e.MakeSymbol() != 0) return 1;
    const int side = 17 + 4 * e.FVersion;
    std::printf("version %d, mask %d, %d modules\n", int(e.FVersion), int(e.FMasktypeR), side);
    for (int row = 0; row < side; ++row, std::putchar('\n'))
        for (int column = 0; column < side; ++column) std::fputs(e.IsDark(row, column) ? "##" : "  ", stdout);
    return 0;
}
