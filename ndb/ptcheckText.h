// Helpers shared by the parts of the check program.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>

// printf-style output on a stream; texts longer than the buffer are printed whole.
[[gnu::format(printf, 2, 3)]] inline void Printf(std::ostream& out, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n >= 0 && std::size_t(n) < sizeof buf) {
        out << buf;
    } else if (n > 0) {
        std::string big(std::size_t(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        out << big.c_str();
    }
    va_end(again);
}

struct PtcheckOptions {
    bool verbose = false;
    bool warnUnknownTypes = false;
    bool warnBadKeywordTypes = false;
    bool dumpMap = false;
    bool incremental = false;
    bool batchLine = false;
    bool pointList = false;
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
