// tnpconv: a TNP airspace file becomes VK40 map data, written as NDB "A" lines with a
// commented report, to be appended to the NDB file of the area.
#include "asMain.h"
#include "convertRun.h"
#include "tnpReader.h"

namespace {

const ProgramTexts kTexts = {
    "TNP Airspace Parse Utility Version 2.10 (includes 2019 special character, MOA "
    "improvements)",
    "  bayreuth.TNP \"49:59.067 N 011:38.317 E\"\n"
    "  bayreuth.TNP \"49:59.067 N 011:38.317 E\" -C 150\n"
    "  bga_03.sua \"52:51:41 N 002:14:35 W\" -A\n",
};

// No option sets it: a build-time switch for the self-test and the origin echo.
const bool tnpconvVerbose = false;
}  // namespace

int main(int argc, char** argv) {
    asMain driver(argc, argv, tnpconvVerbose, kTexts);
    if (driver.finished) return driver.retCode;
    return RunConversion<AirFileParse>(driver, "tnpconv Processing Terminated Abnormally !");
}
