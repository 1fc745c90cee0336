// The CUP reader on any bytes: a file it reads gives points that hold (waypointChecks.h),
// any other ends in WaypointFileError with a message in UTF-8; nothing else leaves it. The file
// kind is told from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "waypointChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)waypoints::sniffKind(bytes, "fuzz.cup");
    try {
        checkWaypoints(waypoints::readCup(bytes), size);
    } catch (const waypoints::WaypointFileError& e) {
        // A message for the user, in text the console shows.
        if (std::string_view(e.what()).empty()) std::abort();
        checkText(e.what());
    }
    return 0;
}
