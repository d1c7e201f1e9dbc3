// SPDX-License-Identifier: MIT
#include "LazyLibrary.h"

#include <dlfcn.h>

#include <string>

namespace tessmaru {
namespace {

[[noreturn]] void cannotLoad(const char* soname, const char* purpose, const char* reason)
{
    // The reason may be null, which must not be appended to a std::string.
    throw Exception(std::string("Cannot load ") + soname + " (for " + purpose + "): " + (reason ? reason : "unknown error"));
}

} // namespace

void* OpenLibrary(const char* soname, const char* purpose)
{
    // RTLD_NOW makes an unresolved symbol fail here, not in a later call.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) cannotLoad(soname, purpose, dlerror());
    return library;
}

void* LibraryFunction(void* library, const char* soname, const char* purpose, const char* name)
{
    // Drops any earlier error: a symbol found at a null address sets none, and would otherwise be
    // reported with a stale reason.
    dlerror();
    void* f = dlsym(library, name);
    if (!f) cannotLoad(soname, purpose, dlerror());
    return f;
}

} // namespace tessmaru
