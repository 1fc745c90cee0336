#include "openairconvRun.h"

#include <iostream>
#include <string>

#include "convertRun.h"
#include "openairReader.h"

namespace {
const char* const kRuler = "==============================";
}  // namespace

int RunOpenAirConversion(asMain& driver, bool consoleReport) {
    AirSpaceSite site(driver.OutputContext());
    OAfileParse parser(driver.ins, site, consoleReport ? &std::cout : nullptr);
    std::string errText = "Fatal Error: ";
    bool reading = true;
    try {
        if (consoleReport)
            std::cout << "*******  try to process airspace file  *******\n" << std::flush;
        parser.Process();
        if (consoleReport) std::cout << "\n\n" << kRuler << "\n";
        driver.diagOut << parser.errReport << "\n";
        reading = false;
        if (consoleReport) std::cout << site << "\n\n" << kRuler << "\n";
        site.OutputNDB();
        // The closing message begins with a line end of its own.
        if (consoleReport) std::cout << "\n" << kRuler << "\n";
        PrintClosingMessage(driver);
        return GradeErrorReport(parser.errReport);
    } catch (...) {
        errText += CaughtExceptionText("openairconv Processing Terminated Abnormally !");
    }
    ReportFatalEnd(driver, errText, reading ? &parser.errReport : nullptr);
    return 3;
}
