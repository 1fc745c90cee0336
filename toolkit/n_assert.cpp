/*
 * Prints the failed condition, the source unit and the line on standard output, then exits with
 * status 1; fail first reduces the path to the unit.
 */
#include "n_assert.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" void navASSERTfail(const char* p, const char* file, int line) {
    std::printf("& ASSERT failed: %s, file %s, line %d\n", p, file, line);
    std::fflush(stdout);
    std::exit(1);
}

namespace n_assert_detail {
void fail(const char* cond, const char* path, int line) {
    std::string unit = n_assert_unit(path);
    // A dot at index 0 is kept, so ".hidden" is not emptied; "mapBuild.cpp" becomes "mapBuild".
    if (auto dot = unit.rfind('.'); dot != std::string::npos && dot > 0) unit.erase(dot);
    navASSERTfail(cond, unit.c_str(), line);
}
}  // namespace n_assert_detail
