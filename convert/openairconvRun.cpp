#include "openairconvRun.h"

#include <iostream>

#include "convertRun.h"
#include "openairReader.h"

namespace {

const char* const kRuler = "==============================";

// The Linux program's screen: rulers between the steps and the airspaces as read.
class OpenAirScreen : public ConversionScreen {
  public:
    void BeforeReading() override {
        std::cout << "*******  try to process airspace file  *******\n" << std::flush;
    }
    void AfterReading() override { std::cout << "\n\n" << kRuler << "\n"; }
    void AfterReport(const AirSpaceSite& site) override {
        std::cout << site << "\n\n" << kRuler << "\n";
    }
    // The closing message begins with a line end of its own.
    void AfterOutput() override { std::cout << "\n" << kRuler << "\n"; }
};

}  // namespace

int RunOpenAirConversion(asMain& driver, bool consoleReport) {
    AirSpaceSite site(driver.OutputContext());
    OAfileParse parser(driver.ins, site, consoleReport ? &std::cout : nullptr);
    OpenAirScreen console;
    ConversionScreen plain;
    return RunConversion(driver, site, parser, "openairconv Processing Terminated Abnormally !",
                         consoleReport ? static_cast<ConversionScreen&>(console) : plain);
}
