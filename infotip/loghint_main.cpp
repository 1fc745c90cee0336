// loghint FILE...: prints the info tip of IGC flight logs, one line per file, for file
// manager scripts and previewers. With several files each line starts with "FILE: ".
// A file that cannot be read, or holds no header record of the tip, gets one line on
// standard error instead. Exit status: 0; 1 when a file could not be opened, holds
// nothing of the tip (empty, another format) or holds no flight date (its tip shows
// "File Error" as the date); 2 for a usage error.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "files.h"
#include "igctip.h"

namespace {

const char kUsage[] =
    "Usage: loghint FILE...\n"
    "Prints the competition or glider identifier, the pilot and the date of IGC files.\n"
    "  -h, --help, -?  print this text and exit\n";

// A control character from the file must not move the cursor or end the line early.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

int usage(std::FILE* to, int status) {
    std::fputs(kUsage, to);
    return status;
}

// Why a file gives no tip, in one line; empty when it gives one.
std::string noTip(const std::string& path, infotip::IgcTipValuesT& values) {
    const std::string reason = platform::unreadableReason(path);
    if (!reason.empty()) return "Can't open IGC file " + path + ": " + reason;
    infotip::StdioByteSource file(path.c_str());
    if (!file.isOpen()) return "Can't open IGC file " + path;
    values = infotip::readIgcTipValues(file);
    if (values.anyRecordFound) return "";
    const auto info = platform::fileInfo(path);
    return path + " holds no IGC header (" +
           (info && info->size == 0 ? "the file is empty"
                                    : "no HFDTE, HFPLT, HFCID or HFGID record") +
           ")";
}

int showTips(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& path : files) {
        infotip::IgcTipValuesT values;
        const std::string problem = noTip(path, values);
        if (!problem.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "loghint: %s\n", problem.c_str());
            status = 1;
            continue;
        }
        if (values.dateText == infotip::kFileError) status = 1;
        const std::string tip = printable(infotip::formatIgcTip(values));
        if (files.size() > 1)
            std::printf("%s: %s\n", path.c_str(), tip.c_str());
        else
            std::printf("%s\n", tip.c_str());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0].find('?') < 2) return usage(stdout, 2);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") return usage(stdout, 0);
    }
    for (const std::string& arg : args) {
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "loghint: Unknown option %s\n", arg.c_str());
            return usage(stderr, 2);
        }
    }
    try {
        return showTips(args);
    } catch (const std::exception& e) {
        std::printf("loghint: Fatal error: %s\n", e.what());
        return 3;
    }
}
