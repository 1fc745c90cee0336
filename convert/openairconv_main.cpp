// openairconv: an OpenAir airspace file becomes VK40 map data, written as NDB "A" lines
// with a commented report, to be appended to the NDB file of the area.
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
    asMain driver(argc, argv, openairconvVerbose, kTexts);
    if (driver.retCode != 0) return driver.retCode;
    return RunOpenAirConversion(driver, openairconvConsoleReport);
}
