// The converters' count of the points of an NDB file (option -P) against the NDB parser
// that ptchk32 and the upload use: on a file the parser reads without an error, both
// must see the same points, or the converters would check the site against another
// database than the one the instrument gets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata.h"
#include "ndbParse.h"
#include "ndbPoints.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream counted(text);
    const NdbPointCount count = CountNdbPoints(counted);
    if (count.points < 0) std::abort();

    ParseDBfile_base::ResetProcessNotices();
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    // As ptchk32: room for 900 points and the map data after them.
    static std::vector<std::uint8_t> buffer(98203);
    std::istringstream parsed(text);
    try {
        ParseDBfile db(parsed, "fuzz.ndb", buffer.data(), buffer.size(), false);
        if (db.errorCount == 0 && (!count.versionRecord || count.points != db.site.pointCount))
            std::abort();
    } catch (const ParseException&) {
    }
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    return 0;
}
