// openairconv: an OpenAir airspace file becomes VK40 map data, written as NDB "A" lines
// with a commented report, to be appended to the NDB file of the area.
#include <cstdio>

#include "asMain.h"
#include "openairconvRun.h"

namespace {

const ProgramTexts kTexts = {
    "Open-Air Airspace Parse Utility Version 2025",
    "  bayreuth.oa \"49:59.067 N 011:38.317 E\"\n",
};

// No option sets it: a build-time switch for the self-test and the origin echo.
const bool openairconvVerbose = false;
// Set by the build: the 32-bit Windows program (openairconv32) shows the report only,
// without the reader's trace and the airspaces as read.
const bool openairconvConsoleReport = OPENAIRCONV_CONSOLE_REPORT;
}  // namespace

int main(int argc, char** argv) {
    // The trace and the airspaces as read run to megabytes, and standard output writes
    // to the system every 4 KB by default (every line on a terminal): 64 KB blocks
    // instead. The run flushes it at each of its steps and before any error message.
    // Set before anything is written. From the heap, where fresh memory is cheaper than
    // in the program's own data (see the converters' operator new); kept to the end,
    // when the C library writes what is left in it.
    constexpr std::size_t kOutputBufferBytes = 1 << 16;
    static char* const standardOutputBuffer = new char[kOutputBufferBytes];
    std::setvbuf(stdout, standardOutputBuffer, _IOFBF, kOutputBufferBytes);
    asMain driver(argc, argv, openairconvVerbose, kTexts);
    if (driver.finished) return driver.retCode;
    return RunOpenAirConversion(driver, openairconvConsoleReport);
}
