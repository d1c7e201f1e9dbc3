// SPDX-License-Identifier: MIT
#include "Application.h"

#include <cstdio>

namespace tessmaru {
namespace {

TExceptionReport& report()
{
    // Built on first use, so a static initialiser elsewhere can already install a report.
    static TExceptionReport r;
    return r;
}

} // namespace

void SetExceptionReport(TExceptionReport r) { report() = std::move(r); }

void HandleException(const std::exception& e) noexcept
{
    try {
        // Calling an empty function would throw.
        if (report()) {
            report()(e.what());
            return;
        }
    } catch (...) {
        // A report that fails falls back to standard error.
    }
    std::fprintf(stderr, "%s\n", e.what());
}

void HandleException(const std::exception_ptr& e) noexcept
{
    try {
        // Rethrowing recovers a type to catch by; e must not be null.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        HandleException(ex);
    } catch (...) {
        // Without a std::exception there is no what() to pass on, so an installed report is not
        // called.
        std::fprintf(stderr, "unknown exception\n");
    }
}

} // namespace tessmaru
