// The point records of an NDB file, counted for the converters' site check (option -P),
// by the line rules of the NDB text format without reading the records' fields: the
// converters need only how many points share the site with their map data.
#pragma once

#include <istream>

struct NdbPointCount {
    bool versionRecord = false;  // the first record is "V TORVEKNAV4"
    int points = 0;              // "P" records
};

// Reads the whole stream as the NDB parser does. Physical lines end with LF, the last
// one also without; CR, DLE and SUB are dropped, and so are blanks and tabs at the end
// of a line; lines starting with "!" and lines left empty are skipped; a line ending in
// a backslash continues on the next line that is not skipped, or ends with the file. A
// point record is a logical line of at least 3 characters that starts with "P".
NdbPointCount CountNdbPoints(std::istream& in);
