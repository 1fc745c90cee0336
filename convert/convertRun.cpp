/*
 * Grades a run by its fatal, serious and warning counts and finishes a conversion: the totals
 * line, the screen's step, then either committed outputs with a closing message or a fatal
 * refusal. Fatal ends print the reader's report and totals on standard output and the error text
 * on standard error. The two exception helpers rethrow the exception being handled, so they work
 * only when called from inside a catch block.
 */
#include "convertRun.h"

#include <exception>
#include <iostream>
#include <stdexcept>

int GradeErrorReport(const ErrorReport& r) {
    return GradeTotals(TotalsOf(r));
}

RunTotals TotalsOf(const ErrorReport& r) {
    return RunTotals{r.fatalErrorCnt, r.seriousErrorCnt, r.warningCnt};
}

// The worst kind present decides the grade: totals of 0 fatal, 2 serious and 5 warnings give 2,
// because serious is tested before warnings.
int GradeTotals(const RunTotals& t) {
    if (t.fatal) return 3;
    if (t.serious) return 2;
    if (t.warnings) return 1;
    return 0;
}

std::string TotalsLine(const RunTotals& t) {
    return "In all: Fatal Errors: " + std::to_string(t.fatal) +
           ", Serious Errors: " + std::to_string(t.serious) +
           ", Warnings: " + std::to_string(t.warnings);
}

int FinishConversion(asMain& driver, const ErrorReport& report, const MapDataFindings& findings,
                     ConversionScreen& screen) {
    // Example: the report has 1 warning and the findings add 2 serious errors, so the totals are
    // {0, 2, 1}, the line is printed, the grade is 2 and the outputs are still committed.
    RunTotals totals = TotalsOf(report);
    totals.serious += findings.seriousErrors;
    totals.warnings += findings.warnings;
    // The reader's report stands above the map data's size report and cannot count what
    // the map data adds.
    if (findings.seriousErrors || findings.warnings) driver.diagOut << TotalsLine(totals) << "\n";
    screen.AfterOutput();
    const int exitCode = GradeTotals(totals);
    if (exitCode == 3) {
        // Flushing standard output first keeps the earlier report ahead of the standard error
        // message when both go to one console.
        std::cout.flush();
        std::cerr << "Fatal Error: the input has fatal errors; " << driver.outputFileName
                  << " was not written\n"
                  << std::flush;
        return exitCode;
    }
    driver.CommitOutputs();
    PrintClosingMessage(driver);
    return exitCode;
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

void ReportFatalEnd(const std::string& errText, const ErrorReport& report, bool showReport,
                    bool reportShown) {
    if (showReport) std::cout << report;
    if (showReport || reportShown) {
        RunTotals totals = TotalsOf(report);
        // The report holds no error for the exception that ended the run, so that end is counted
        // here.
        ++totals.fatal;
        std::cout << TotalsLine(totals) << "\n";
    }
    std::cout.flush();
    std::cerr << errText << "\n" << std::flush;
}

std::string NoAirspaceText(const asMain& driver) {
    return driver.inputFileName + " holds no airspace";
}

void NoAirspace(const asMain& driver) {
    throw ConversionFileError(driver.programName + ": " + NoAirspaceText(driver));
}

std::string CaughtExceptionText(const char* otherwiseText) {
    try {
        // A bare rethrow with no exception being handled calls std::terminate.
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
        // This must come before the std::exception handler, because overflow_error derives from it
        // and would otherwise be graded serious.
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
