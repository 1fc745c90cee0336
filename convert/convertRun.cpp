#include "convertRun.h"

#include <exception>
#include <iostream>
#include <stdexcept>

int GradeErrorReport(const ErrorReport& r) {
    if (r.fatalErrorCnt) return 3;
    if (r.seriousErrorCnt) return 2;
    if (r.warningCnt) return 1;
    return 0;
}

void PrintClosingMessage(const asMain& driver) {
    const std::string& name = driver.outputFileName;
    std::cout << "\nOutput has been written to the file " << name
              << " -- You must now append the\n"
                 "contents of "
              << name
              << " to the end of the NDB file containing the points for\n"
                 "this area.  Then, you can load the complete NDB file into your VK40.\n\n"
              << std::flush;
}

void ReportFatalEnd(asMain& driver, const std::string& errText, const ErrorReport* pReport) {
    std::cout.flush();
    std::cerr << errText << "\n" << std::flush;
    // A translation error spans two lines; each must stay an NDB comment.
    std::string comment = "! " + errText;
    for (std::string::size_type pos = 0; (pos = comment.find('\n', pos)) != std::string::npos;)
        comment.insert(pos += 1, "! ");
    driver.ndbDat << comment << "\n" << std::flush;
    if (pReport) std::cout << *pReport << std::flush;
}

std::string CaughtExceptionText(const char* otherwiseText) {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const char* text) {
        return text ? text : "";
    } catch (const std::string& text) {
        return text;
    } catch (...) {
        return otherwiseText;
    }
}

AbandonedAirspaceError CaughtAirspaceError() {
    const char* const kUnknownText = "Unknown exception";
    try {
        throw;
    } catch (const std::overflow_error&) {
        throw;  // the error report is full: the run ends
    } catch (const std::exception&) {
        return {CaughtExceptionText(kUnknownText), kErr_Serious};
    } catch (const char*) {
        return {CaughtExceptionText(kUnknownText), kErr_Serious};
    } catch (const std::string&) {
        return {CaughtExceptionText(kUnknownText), kErr_Serious};
    } catch (...) {
        return {kUnknownText, kErr_Fatal};
    }
}
