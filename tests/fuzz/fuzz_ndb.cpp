// The NDB parser in both forms on one input: the whole-file parse as ptchk32 runs it
// (sorted, with the dump of map data it accepts, the type warnings and the NDB text of
// the records read), then the incremental parse in the chunks ptchk32 asks for and in
// point-sized ones.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata.h"
#include "mapdataD.h"
#include "ndbFormat.h"
#include "ndbParse.h"

namespace {

// The text of any record must fit the buffer that the format promises to suffice.
void formatted(int length) {
    if (length < 0 || static_cast<std::size_t>(length) >= kNdbTextBufferSize) std::abort();
}

// As ptchk32: room for 900 points and the map data after them.
constexpr std::size_t kParseBytes = 98203;

void wholeFile(const std::string& text) {
    std::istringstream in(text);
    // Zeroed for every input, as the program's buffer is at its start.
    static std::vector<std::uint8_t> buffer(kParseBytes);
    std::fill(buffer.begin(), buffer.end(), 0);
    try {
        ParseDBfile db(in, "fuzz.ndb", buffer.data(), buffer.size(), true);
        std::ostringstream out;
        DumpCompleteMapData(out);
        DumpWarnOnUnknownAirspaceTypes(out);
        DumpWarnOnBadKeywordAirspaceTypes(out);
        char text[kNdbTextBufferSize];
        formatted(FormatHeader(db.site, text, sizeof text));
        for (int i = 0; i < db.site.pointCount; ++i)
            formatted(FormatPoint(db.Points()[i], text, sizeof text));
    } catch (const ParseException&) {
    }
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
}

void incremental(const std::string& text, int room) {
    std::istringstream in(text);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(room));
    try {
        ParseDBfile_incremental inc(in, "fuzz.ndb");
        // A chunk that places nothing but does not end the file asks for more room.
        while (inc.ReadChunk(out.data(), room) > 0) {
        }
        char text[kNdbTextBufferSize];
        formatted(FormatHeader(inc.site, text, sizeof text));
    } catch (const ParseException&) {
    } catch (const char*) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ParseDBfile_base::ResetProcessNotices();
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    const std::string text(reinterpret_cast<const char*>(data), size);
    wholeFile(text);
    incremental(text, 108);
    incremental(text, 103);
    return 0;
}
