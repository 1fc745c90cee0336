// loghint FILE...: prints the info tip of IGC flight logs, one line per file, for file
// manager scripts and previewers. With several files each line starts with "FILE: ".
// Exit status: 0, 1 when a file could not be opened or holds no flight date (an empty
// file, binary data: its tip still comes, showing "File Error"), 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "igctip.h"

namespace {

const char kUsage[] =
    "Usage: loghint FILE...\n"
    "Prints the competition or glider identifier, the pilot and the date of IGC files.\n";

// A control character from the file must not move the cursor or end the line early.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '?' || (argv[1][0] != '\0' && argv[1][1] == '?')) {
        std::fputs(kUsage, stdout);
        return 2;
    }
    try {
        int status = 0;
        for (int i = 1; i < argc; ++i) {
            infotip::StdioByteSource file(argv[i]);
            infotip::IgcTipValuesT values;
            if (file.isOpen()) {
                values = infotip::readIgcTipValues(file);
                if (values.dateText == infotip::kFileError) status = 1;
            } else {
                values = infotip::unreadableFileTipValues();
                status = 1;
            }
            std::string tip = printable(infotip::formatIgcTip(values));
            if (argc > 2)
                std::printf("%s: %s\n", argv[i], tip.c_str());
            else
                std::printf("%s\n", tip.c_str());
        }
        return status;
    } catch (const std::exception& e) {
        std::printf("loghint: Fatal error: %s\n", e.what());
        return 3;
    }
}
