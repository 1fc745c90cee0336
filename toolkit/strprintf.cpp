/*
 * Formats into a 256-byte stack buffer and, only when the text does not fit, formats again
 * straight into a string of the measured length.
 */
#include "strprintf.h"

#include <cstdio>

std::string vstrprintf(const char* format, va_list args) {
    char small[256];
    va_list again;
    // The first vsnprintf consumes args, so the second pass needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    // A count of 0 (empty text) or below 0 (a formatting error) leaves the string empty.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return text;
}

std::string strprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vstrprintf(format, args);
    va_end(args);
    return text;
}
