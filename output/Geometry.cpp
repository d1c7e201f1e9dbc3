// SPDX-License-Identifier: MIT
// Sizes in pixels of the quiet zone, a symbol, a cell and the whole grid.
#include "QRCode.h"

#include "Int32Math.h"

namespace tessmaru {

std::int32_t TQRCode::GetQuietZone() const { return FMargin * FScale; }
std::int32_t TQRCode::GetSymbolWidth() const { return (Modules() + 2 * FMargin) * FScale; }
std::int32_t TQRCode::GetSymbolHeight() const { return (Modules() + 2 * FMargin) * FScale; }
std::int32_t TQRCode::GetSymbolWidthS() const { return Add32(Add32(GetSymbolWidth(), FSymbolSpaceLeft), FSymbolSpaceRight); }
std::int32_t TQRCode::GetSymbolHeightS() const { return Add32(Add32(GetSymbolHeight(), FSymbolSpaceUp), FSymbolSpaceDown); }

std::int32_t TQRCode::GetSymbolWidthA() const { return Mul32(FColumn < FCount ? FColumn : FCount, GetSymbolWidthS()); }

std::int32_t TQRCode::GetSymbolHeightA() const
{
    const std::int32_t rows = FCount / FColumn + (FCount % FColumn != 0 ? 1 : 0);
    return Mul32(rows, GetSymbolHeightS());
}

} // namespace tessmaru
