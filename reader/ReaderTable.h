// SPDX-License-Identifier: MIT
// The reader module (libtessmaru-read.so): what of the reader needs zxing-cpp and
// libjpeg, behind one table of functions, so that the tool loads those libraries
// only for the runs that read symbols back. Nothing is thrown across the table:
// each function returns false with the reason in error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SymbolReader.h"

namespace tessmaru {

struct TReaderTable {
    std::uint32_t size; // sizeof(TReaderTable) as the module was built
    bool (*check)(const TGrayPicture& picture, const std::vector<TBytes>& expected, TCheckResult& result,
                  std::string& error);
    bool (*read)(const TGrayPicture& picture, std::int32_t pictureNumber, std::vector<TReadSymbol>& symbols,
                 std::string& error);
    bool (*jpeg)(const TBytes& file, TGrayPicture& picture, std::string& error);
};

} // namespace tessmaru

// The module's one entry.
extern "C" const tessmaru::TReaderTable* tessmaru_reader_table();
