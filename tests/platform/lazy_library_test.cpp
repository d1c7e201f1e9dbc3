// SPDX-License-Identifier: MIT
// Libraries opened at first use: a table is bound once and its functions are the
// library's; a library or a function that is not there is an Exception naming it
// and what it is for, raised again at the next use.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "LazyLibrary.h"

// Declared only: no library has it, and the table takes its type.
extern "C" int tessmaru_no_such_function(int);

namespace {

#define ZLIB_VERSION_ONLY(X) X(zlibVersion)
TESSMARU_LAZY_TABLE(ZlibVersion, "libz.so.1", "the test", ZLIB_VERSION_ONLY)
#define MISSING_LIBRARY(X) X(zlibVersion)
TESSMARU_LAZY_TABLE(MissingLibrary, "libtessmaru-absent.so.0", "nothing at all", MISSING_LIBRARY)
#define MISSING_FUNCTION(X) X(zlibVersion) X(tessmaru_no_such_function)
TESSMARU_LAZY_TABLE(MissingFunction, "libz.so.1", "a function zlib lacks", MISSING_FUNCTION)

std::string messageOf(void (*use)())
{
    try {
        use();
    } catch (const tessmaru::Exception& e) {
        return e.Message();
    }
    return "";
}

} // namespace

TEST(LazyLibrary, ATableIsBoundOnceToTheLibrarysFunctions)
{
    const ZlibVersion& table = tessmaru::LibraryTable<ZlibVersion>();
    EXPECT_STREQ(table.zlibVersion(), ZLIB_VERSION);
    EXPECT_EQ(&tessmaru::LibraryTable<ZlibVersion>(), &table);
}

TEST(LazyLibrary, WhatCannotBeFoundIsNamedAtEveryUse)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string library = messageOf([] { tessmaru::LibraryTable<MissingLibrary>(); });
        EXPECT_NE(library.find("libtessmaru-absent.so.0"), std::string::npos) << library;
        EXPECT_NE(library.find("nothing at all"), std::string::npos) << library;
        const std::string function = messageOf([] { tessmaru::LibraryTable<MissingFunction>(); });
        EXPECT_NE(function.find("tessmaru_no_such_function"), std::string::npos) << function;
        EXPECT_NE(function.find("a function zlib lacks"), std::string::npos) << function;
    }
}
