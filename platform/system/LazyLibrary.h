// SPDX-License-Identifier: MIT
// Shared libraries opened at their first use (dlopen), for what most runs never
// call: the font stack, libUEMF, zlib and libpng. Loading a shared library at start
// is a good part of a short run; a program that writes one PNG needs none of them.
//
// A library is a table: a struct with one typed member per function, each of the
// type of the function its header declares, filled by name once for the process
// and handed out as a const reference. A table is declared by listing its
// functions:
//
//   #define TESSMARU_ZLIB_FUNCTIONS(X) X(deflateInit2_) X(deflate) X(deflateEnd)
//   TESSMARU_LAZY_TABLE(ZlibTable, "libz.so.1", "PNG files", TESSMARU_ZLIB_FUNCTIONS)
//
// and used as LibraryTable<ZlibTable>().deflate(...). The first call opens the
// library and binds every function; when the library or one of the functions
// cannot be found it throws Exception naming the library, what it is for and the
// loader's reason, and the next call tries again. Safe from several threads.
//
// The tables are trivially destructible statics of a function: nothing is made
// before main and nothing registered to run at exit. The libraries stay loaded.
#pragma once

#include "Errors.h"

namespace tessmaru {

// The handle of the library, opened now (RTLD_NOW | RTLD_LOCAL) or before;
// Exception when the loader cannot open it.
void* OpenLibrary(const char* soname, const char* purpose);
// The address of the function; Exception when the library lacks it.
void* LibraryFunction(void* library, const char* soname, const char* purpose, const char* name);

template <class Table>
const Table& LibraryTable()
{
    static const Table table = [] {
        Table t;
        t.Bind(OpenLibrary(Table::soname, Table::purpose));
        return t;
    }();
    return table;
}

} // namespace tessmaru

#define TESSMARU_LAZY_MEMBER(name) decltype(&::name) name = nullptr;
#define TESSMARU_LAZY_BIND(name)                                                                                            \
    name = reinterpret_cast<decltype(&::name)>(::tessmaru::LibraryFunction(library, soname, purpose, #name));

#define TESSMARU_LAZY_TABLE(Name, Soname, Purpose, FUNCTIONS)                                                               \
    struct Name {                                                                                                           \
        static constexpr const char* soname = Soname;                                                                       \
        static constexpr const char* purpose = Purpose;                                                                     \
        FUNCTIONS(TESSMARU_LAZY_MEMBER)                                                                                     \
        void Bind(void* library) { FUNCTIONS(TESSMARU_LAZY_BIND) }                                                          \
    };
