// The command line of wptconv and its usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ndbBuild.h"
#include "siteSelection.h"

namespace waypoints {

struct Options {
    std::string input;
    std::string output;
    std::string home;  // the home point's CUP code or name; NDB output only
    std::optional<std::string> description;
    NdbHeaderOptions header;  // its description is set from `description` or the input's name
    SelectionOptions selection;
    int site = 2;
    std::string mapFile;
    std::vector<std::string> landable;  // codes or names of points to take as landing places
};

struct ParsedOptions {
    Options options;
    bool help = false;
    std::string error;  // what could not be understood; empty when all was
};

ParsedOptions parseOptions(int argc, char** argv);

const char* usageText();

}  // namespace waypoints
