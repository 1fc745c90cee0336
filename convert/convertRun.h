// The run of a conversion program once its driver stands: read the airspace file with
// the format's reader, report its errors, write the map data, and grade the result.
// Also the one place where the readers grade the exceptions that abandon an airspace.
#pragma once

#include <string>

#include "ParsTool.h"
#include "asMain.h"
#include "mapBuild.h"

// Exit codes: 0 no errors, 1 warnings, 2 serious errors (output incomplete), 3 fatal.
int GradeErrorReport(const ErrorReport& r);

// The closing lines on standard output after the map data has been written.
void PrintClosingMessage(const asMain& driver);

// A run ended by an exception: "<errText>" on standard error and "! <errText>" in the
// output file; the reader's report also goes to the screen when reading was cut short.
void ReportFatalEnd(asMain& driver, const std::string& errText, const ErrorReport* pReport);

// The text of the exception being handled (call only inside a catch block): the message of
// a standard exception or a thrown text, else otherwiseText.
std::string CaughtExceptionText(const char* otherwiseText);

// ---- Errors that abandon an airspace ---------------------------------------------------

struct AbandonedAirspaceError {
    std::string text;
    KindOfErrorT kind;
};

// The error that the exception being handled makes of the airspace it abandoned (call
// only inside a catch block), alike for both readers: a standard exception (the parsing
// primitives throw std::invalid_argument) or a message text or string the reader threw
// is serious with its text; anything else is fatal as "Unknown exception". The error
// report's overflow is rethrown: it ends the run.
AbandonedAirspaceError CaughtAirspaceError();

// ---- The run -----------------------------------------------------------------------

// What a program shows on the screen between the steps of a run, besides the report
// that the run writes; this one shows nothing.
class ConversionScreen {
  public:
    virtual ~ConversionScreen() = default;
    virtual void BeforeReading() {}
    virtual void AfterReading() {}                    // before the report
    virtual void AfterReport(const AirSpaceSite&) {}  // the site as read
    virtual void AfterOutput() {}                     // before the closing message
};

// Reader: with Process() and errReport, reading into `site`. Returns the exit code;
// never throws. An exception that ends the run is reported with abnormalEndText when it
// has no text of its own; the reader's report goes to the screen when the exception
// came out of reading or out of the screen's steps before the report was written.
template <class Reader>
int RunConversion(asMain& driver, AirSpaceSite& site, Reader& parser, const char* abnormalEndText,
                  ConversionScreen& screen) {
    std::string errText = "Fatal Error: ";
    bool reading = true;
    try {
        screen.BeforeReading();
        parser.Process();
        screen.AfterReading();
        driver.diagOut << parser.errReport << "\n";
        reading = false;
        screen.AfterReport(site);
        site.OutputNDB();
        screen.AfterOutput();
        PrintClosingMessage(driver);
        return GradeErrorReport(parser.errReport);
    } catch (...) {
        errText += CaughtExceptionText(abnormalEndText);
    }
    ReportFatalEnd(driver, errText, reading ? &parser.errReport : nullptr);
    return 3;
}

// The plain run: Reader constructed from (istream&, AirSpaceSite&), nothing on the
// screen but the report.
template <class Reader>
int RunConversion(asMain& driver, const char* abnormalEndText) {
    AirSpaceSite site(driver.OutputContext());
    Reader parser(driver.ins, site);
    ConversionScreen plain;
    return RunConversion(driver, site, parser, abnormalEndText, plain);
}
