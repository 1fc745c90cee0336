/*
 * Windows side of the system error helpers: codes come from GetLastError, and texts come from
 * FormatMessageA's system message table with its trailing line end removed.
 */
#include <windows.h>

#include "system_error.h"

namespace platform {

int lastErrorCode() {
    return static_cast<int>(GetLastError());
}

int invalidParameterCode() {
    return ERROR_INVALID_PARAMETER;
}

std::string errorText(int code) {
    char buffer[1024] = {};
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
                       sizeof buffer, nullptr);
    // The system's texts end with CR LF; callers add their own line ends.
    while (length > 0 &&
           (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' || buffer[length - 1] == ' '))
        --length;
    // FormatMessageA returns 0 when it fails or has no text for the code, and a text of only line
    // ends trims to 0 too; both give "error <code>".
    if (length == 0) return "error " + std::to_string(code);
    return std::string(buffer, length);
}

}  // namespace platform
