// The run of a conversion program once its driver stands: read the airspace file with
// the format's reader, report its errors, write the map data, and grade the result.
// Also the one place where the readers grade the exceptions that abandon an airspace.
#pragma once

#include <string>

#include "ParsTool.h"
#include "asMain.h"
#include "mapBuild.h"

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

// Exit codes: 0 no errors, 1 warnings, 2 serious errors (output incomplete), 3 fatal.
int GradeErrorReport(const ErrorReport& r);

// The run's totals, the reader's errors with what came after them.
struct RunTotals {
    int fatal = 0;
    int serious = 0;
    int warnings = 0;
};
RunTotals TotalsOf(const ErrorReport& r);
int GradeTotals(const RunTotals& t);
// "In all: Fatal Errors: <n>, Serious Errors: <n>, Warnings: <n>": the line that counts
// what the reader's report could not, after it.
std::string TotalsLine(const RunTotals& t);

// The end of a run whose map data has been written: the totals line when the map data
// added findings to the reader's report, the screen's step, then the output files put
// in place and the closing message, unless the grade is fatal (the old files then stay,
// and the screen says so). Returns the exit code; throws ConversionFileError.
int FinishConversion(asMain& driver, const ErrorReport& report, const MapDataFindings& findings,
                     ConversionScreen& screen);

// The closing lines on standard output after the map data has been written.
void PrintClosingMessage(const asMain& driver);

// A run ended by an exception: the reader's report on the screen when showReport is
// set (reading was cut short), the totals counting this end when a report is on the
// screen (it counted no such error), then "<errText>" on standard error. The output
// files stay as they were.
void ReportFatalEnd(const std::string& errText, const ErrorReport& report, bool showReport,
                    bool reportShown);

// "<input> holds no airspace".
std::string NoAirspaceText(const asMain& driver);
// The reader found no airspace at all (an empty file, or one of another format): "<program>:
// <input> holds no airspace", thrown as a ConversionFileError.
[[noreturn]] void NoAirspace(const asMain& driver);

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

// Reader: with Process() and errReport, reading into `site`. Returns the exit code;
// never throws. An exception that ends the run is reported with abnormalEndText when it
// has no text of its own; the reader's report goes to the screen when the exception
// came out of reading or out of the screen's steps before the report was written. A
// file error is its own one line. Only a run that is not fatal puts its files in place.
template <class Reader>
int RunConversion(asMain& driver, AirSpaceSite& site, Reader& parser, const char* abnormalEndText,
                  ConversionScreen& screen) {
    std::string errText = "Fatal Error: ";
    bool reading = true;
    bool fileError = false;
    try {
        screen.BeforeReading();
        parser.Process();
        if (site.airspaceList.empty()) NoAirspace(driver);
        screen.AfterReading();
        driver.diagOut << parser.errReport << "\n";
        reading = false;
        screen.AfterReport(site);
        const MapDataFindings findings = site.OutputNDB();
        return FinishConversion(driver, parser.errReport, findings, screen);
    } catch (const ConversionFileError& e) {
        errText = e.what();
        fileError = true;
    } catch (...) {
        errText += CaughtExceptionText(abnormalEndText);
        // Reading a file of another format ends with too many errors before the end.
        if (reading && site.airspaceList.empty()) errText += " (" + NoAirspaceText(driver) + ")";
    }
    // A file that holds nothing to convert needs no report unless it has errors.
    const bool showReport = reading && !(fileError && parser.errReport.errorList.empty());
    ReportFatalEnd(errText, parser.errReport, showReport, !reading);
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
