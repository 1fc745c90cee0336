// Internal consistency checks of the tool set.
//
// A failed check prints "& ASSERT failed: <condition>, file <unit>, line <n>" on
// standard output and ends the program with exit status 1. Only conditions that no
// input file and no peer on the serial line can break may be checked this way; bad
// input is reported as an error instead.
#pragma once

#include <string_view>

extern "C" [[noreturn]] void navASSERTfail(const char* p, const char* file, int line);

// The source unit as the messages name it: the file name without folder or extension
// ("mapBuild", not "/home/build/airspace/mapBuild.cpp").
constexpr const char* n_assert_unit(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

namespace n_assert_detail {
[[noreturn]] void fail(const char* cond, const char* path, int line);
}

#define n_assert(cond) \
    ((cond) ? static_cast<void>(0) : n_assert_detail::fail(#cond, __FILE__, __LINE__))
