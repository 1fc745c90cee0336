// sigchk32: checks the security record of one IGC file written from a VK40 flight log.
// Exit code 0 when the file validates, 1 otherwise (usage, unreadable file, a file not
// signed by a VK40, mismatch); 0 for the usage text asked for with --help or -h.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "files.h"
#include "vali.h"

namespace {

// The first two lines are the usage text of the original program; the others name the
// options it leaves out, in its style.
void printUsage() {
    std::printf("SIGCHK32 This program requires a file name as an argument as follows:\n");
    std::printf("    SIGCHK32 84kq0421.igc\n");
    std::printf("    SIGCHK32 -z 84kq0421.igc   the same: -z, the debug flag, changes nothing\n");
    std::printf("    SIGCHK32 -?                this text (also -h or --help)\n");
}

int fatal(const char* message) {
    std::printf("SIGCHK32 Fatal error: %s\n", message);
    return 1;
}

// "could not open" goes to standard error, as the original program has it; standard
// output keeps its one result line.
int cannotOpen(const std::string& path, const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "SIGCHK32 could not open %s: %s\n", path.c_str(), reason.c_str());
    return fatal(kFileReadError);
}

int run(const SigchkCommandLine& cmd) {
    const std::string reason = platform::unreadableReason(cmd.fileName);
    if (!reason.empty()) return cannotOpen(cmd.fileName, reason);
    try {
        validateIGCFile(cmd.fileName);
    } catch (const IgcOpenFailure& e) {
        return cannotOpen(e.path(), e.reason());
    } catch (const IgcNotSigned& e) {
        std::printf("SIGCHK32 Fatal error: %s is %s (%s)\n", cmd.fileName.c_str(), e.what(),
                    e.detail().c_str());
        return 1;
    } catch (const IgcCheckFailure& e) {
        if (!e.detail().empty()) std::printf("SIGCHK32 %s\n", e.detail().c_str());
        return fatal(e.what());
    }
    std::printf("SIGCHK32 RAVO VK40 log file signature checks AOK\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::printf("SIGCHK32 Version 1.2\n");
        std::printf("SIGCHK32 Copyright (C) RAVO. All rights reserved.\n");
        const SigchkCommandLine cmd =
            parseSigchkCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (cmd.action == SigchkCommandLine::kHelp) {
            printUsage();
            return 0;
        }
        if (cmd.action == SigchkCommandLine::kHelpAtOnce) {
            printUsage();
            return 1;
        }
        std::printf("SIGCHK32 For help, start this program by typing:     SIGCHK32  -?\n");
        switch (cmd.action) {
            case SigchkCommandLine::kUnknownOption:
                std::printf("SIGCHK32 Unknown Option:  %s  -------\n", cmd.badOption.c_str());
                printUsage();
                return 1;
            case SigchkCommandLine::kCheck:
                return run(cmd);
            default:
                printUsage();
                return 1;
        }
    } catch (const std::exception& e) {
        return fatal(e.what());
    } catch (...) {
        std::printf("SIGCHK32 Unknown exception, program terminated\n");
        return 1;
    }
}
