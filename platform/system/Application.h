// SPDX-License-Identifier: MIT
// The application object's standard exception report: standard error unless the
// program (the main window) installs its own, a message box.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace tessmaru {

using TExceptionReport = std::function<void(const std::string& message)>;

// Installs the report; an empty function restores the default (standard error).
void SetExceptionReport(TExceptionReport report);
// Hands the exception's message to the report. Never throws.
void HandleException(const std::exception& e) noexcept;
void HandleException(const std::exception_ptr& e) noexcept;

} // namespace tessmaru
