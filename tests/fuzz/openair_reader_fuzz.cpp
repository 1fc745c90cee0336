// Any bytes as an OpenAir file: reading (with the trace) and converting must end in a
// report or an exception, never in a crash, an assertion, an overrun or a hang.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "mapBuild.h"
#include "openairconv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream ndb, diag, trace;
    MapOutputContext context;
    context.mapReferencePoint = NavLatLongPoint(18000000, 3600000);
    context.clipKM = 300;
    context.ndbDat = &ndb;
    context.diagOut = &diag;
    AirSpaceSite site(context);
    OAfileParse parser(in, site, &trace);
    try {
        parser.Process();
        diag << parser.errReport << site;
        site.OutputNDB();
    } catch (...) {
    }
    return 0;
}
