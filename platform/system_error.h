// Failures of operating system calls, as exceptions carrying the system's own code and
// message text, alike on Linux (errno, strerror) and on Windows (GetLastError,
// FormatMessage).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class SystemError : public std::runtime_error {
  public:
    // what() is "<context>: <osText>".
    SystemError(const std::string& context, int code, const std::string& osText);

    // The operation that failed, e.g. "open COM3".
    const std::string& context() const { return context_; }
    // errno on POSIX, the GetLastError() value on Windows.
    int code() const { return code_; }
    // The system's message for code(), without a trailing line end.
    const std::string& osText() const { return osText_; }

  private:
    std::string context_;
    int code_;
    std::string osText_;
};

// The error code of the last failed system call of this thread (errno, GetLastError()).
int lastErrorCode();

// The system's message text for an error code, without a trailing line end; a text
// naming the number when the system has none.
std::string errorText(int code);

// SystemError for the last failed system call, or for the given code.
SystemError systemError(const std::string& context);
SystemError systemError(const std::string& context, int code);

// The platform's code for an argument or setting it does not accept (EINVAL,
// ERROR_INVALID_PARAMETER): for failures found before any system call is made.
int invalidParameterCode();

}  // namespace platform
