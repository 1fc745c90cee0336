// Helpers shared by the parts of the check program.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ostream>
#include <string>

#include "strprintf.h"

// printf-style output on a stream; texts of any length are printed whole.
VK_PRINTF_LIKE(2, 3) inline void Printf(std::ostream& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    out << vstrprintf(format, args);
    va_end(args);
}

struct PtcheckOptions {
    bool verbose = false;
    bool warnUnknownTypes = false;
    bool warnBadKeywordTypes = false;
    bool dumpMap = false;
    bool incremental = false;
    bool batchLine = false;
    bool pointList = false;
    bool help = false;
    const char* fileName = nullptr;
    const char* dumpFileName = nullptr;
};

class ParseDBfile;

// The report parts of the normal mode; each returns false when it could not do its
// job (a message has been printed).
void PrintTrialOutput(const ParseDBfile& db, std::ostream& out);
int PrintDuplicateTextWarnings(const ParseDBfile& db, std::ostream& out);
bool WriteBatchLine(const ParseDBfile& db, const char* ndbFileName, std::ostream& out);
bool WritePointList(const ParseDBfile& db, std::ostream& out);

// The database of `points` points and `mapBytes` bytes of map data against the two
// sites of the instrument, after the notes: an error line when it fits neither, a
// warning line when it fits site 2 only. `atLeast`: the file holds more map data than
// was counted. Returns what it printed.
struct SiteCheck {
    int errors = 0;
    int warnings = 0;
};
SiteCheck PrintSiteCapacity(const char* fileName, int points, std::uint64_t mapBytes, bool atLeast,
                            std::ostream& out);
