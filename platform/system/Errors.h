// SPDX-License-Identifier: MIT
// The platform's exceptions: the general one with a message, the range error of
// indexed properties, and the file error.
#pragma once

#include <stdexcept>
#include <string>

namespace tessmaru {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A file that exists but cannot be read, or cannot be written; the message names
// the file and the reason.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

} // namespace tessmaru
