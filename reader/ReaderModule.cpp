// SPDX-License-Identifier: MIT
// The reader module's table: the reading and the check of SymbolReader.h and the
// JPEG decoder, each keeping its exceptions to itself.
#include <exception>

#include "ReaderParts.h"
#include "ReaderTable.h"

namespace tessmaru {
namespace {

template <class F>
bool guarded(std::string& error, F&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "the reader failed";
    }
    return false;
}

const TReaderTable table = {
    sizeof(TReaderTable),
    [](const TGrayPicture& picture, const std::vector<TBytes>& expected, TCheckResult& result, std::string& error) {
        return guarded(error, [&] { result = CheckSymbols(picture, expected); });
    },
    [](const TGrayPicture& picture, std::int32_t number, std::vector<TReadSymbol>& symbols, std::string& error) {
        return guarded(error, [&] { symbols = ReadSymbols(picture, number); });
    },
    [](const TBytes& file, TGrayPicture& picture, std::string& error) {
        return guarded(error, [&] { picture = DecodeJpeg(file); });
    },
};

} // namespace
} // namespace tessmaru

extern "C" __attribute__((visibility("default"))) const tessmaru::TReaderTable* tessmaru_reader_table()
{
    return &tessmaru::table;
}
