// The run of a conversion program once its driver stands: read the airspace file with
// the format's reader, report its errors, write the map data, and grade the result.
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

// Reader: constructed from (istream&, AirSpaceSite&), with Process() and errReport.
// Returns the exit code; never throws.
template <class Reader>
int RunConversion(asMain& driver, const char* abnormalEndText) {
    AirSpaceSite site(driver.OutputContext());
    Reader parser(driver.ins, site);
    std::string errText = "Fatal Error: ";
    bool reading = true;
    try {
        parser.Process();
        driver.diagOut << parser.errReport << "\n";
        reading = false;
        site.OutputNDB();
        PrintClosingMessage(driver);
        return GradeErrorReport(parser.errReport);
    } catch (...) {
        errText += CaughtExceptionText(abnormalEndText);
    }
    ReportFatalEnd(driver, errText, reading ? &parser.errReport : nullptr);
    return 3;
}
