// printf into a std::string, with the compiler checking the format against the
// arguments (a wrong conversion in a message is a fault found at build time).
#pragma once

#include <cstdarg>
#include <string>

#if defined(__clang__)
#define VK_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#elif defined(__GNUC__)
#define VK_PRINTF_LIKE(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define VK_PRINTF_LIKE(f, a)
#endif

// The formatted text, whatever its length.
std::string strprintf(const char* format, ...) VK_PRINTF_LIKE(1, 2);
std::string vstrprintf(const char* format, va_list args);
