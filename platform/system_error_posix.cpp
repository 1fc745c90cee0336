#include <cerrno>
#include <cstring>

#include "system_error.h"

namespace platform {

int lastErrorCode() {
    return errno;
}

int invalidParameterCode() {
    return EINVAL;
}

std::string errorText(int code) {
    char buffer[256] = {};
    // strerror_r comes in two flavours; the GNU one may return a static text instead of
    // filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* text = strerror_r(code, buffer, sizeof buffer);
#else
    const char* text = strerror_r(code, buffer, sizeof buffer) == 0 ? buffer : "";
#endif
    if (text == nullptr || *text == '\0') return "error " + std::to_string(code);
    return text;
}

}  // namespace platform
