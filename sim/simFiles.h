// The files a run of vk40sim reads and writes, checked before the run starts, so that a
// mistyped name is reported in one line before the line opens or any file is written.
#pragma once

#include <string>
#include <vector>

struct SimFile {
    const char* role;   // as messages name the file: "NDB", "port" ("NDB file x.ndb")
    std::string path;   // as the user typed it; "" when the option was not given
    bool output;        // written by the run; else read
    const char* holds;  // what an input file must hold: "database", "flight log"
};

// Throws std::runtime_error, without prefix, for the first file that cannot be used:
// "Can't open NDB file x.ndb: No such file or directory" (an input that cannot be read,
// a folder included), "x.ndb holds no database (the file is empty)", "Can't write port
// file p: Is a directory" (an output whose folder is missing or refuses files, or that
// names a folder).
void checkSimFiles(const std::vector<SimFile>& files);

// Writes `bytes` to path whole or not at all; throws std::runtime_error "Can't write
// <role> file <path>: <reason>", the old file then as it was.
void writeSimFile(const char* role, const std::string& path, const std::string& bytes);
