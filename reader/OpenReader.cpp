// SPDX-License-Identifier: MIT
// Opening the reader module: zxing-cpp and libjpeg are loaded only by the runs that
// read symbols back (--verify, --read, the window's copy), not at every start.
#include "OpenReader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>

#include "Errors.h"

namespace tessmaru {
namespace {

constexpr const char* moduleName = "libtessmaru-read.so";

// The folder of the running program, from the kernel rather than from argv[0].
std::string toolFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

const TReaderTable* open(std::string& why)
{
    // Installed: <prefix>/bin/tessmaru and <prefix>/<libdir>/tessmaru/. Built: the
    // module's own path in the build tree.
    for (const std::string& path :
         {toolFolder() + "../" TESSMARU_LIBDIR "/tessmaru/" + moduleName, std::string(TESSMARU_READER_BUILT)}) {
        void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            why += std::string(why.empty() ? "" : "; ") + ::dlerror();
            continue;
        }
        using Entry = const TReaderTable* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "tessmaru_reader_table"));
        const TReaderTable* table = entry ? entry() : nullptr;
        if (table && table->size == sizeof(TReaderTable)) return table;
        why += std::string(why.empty() ? "" : "; ") + path + ": not the reader module of this tool";
        ::dlclose(handle);
    }
    return nullptr;
}

} // namespace

const TReaderTable& Reader()
{
    static std::once_flag once;
    static const TReaderTable* table = nullptr;
    static std::string why;
    std::call_once(once, [] { table = open(why); });
    if (!table) throw EFileError(std::string("Cannot open the reader module ") + moduleName + " (zxing-cpp): " + why);
    return *table;
}

} // namespace tessmaru
