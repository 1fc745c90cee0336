// mapview on one input file: its kind told from its content, its map data read and
// checked, and both outputs written for every airspace and for those of one name. A bare
// image (starting with AD DE) is shown once more with its checksum made to match, so that
// the fuzzer reaches the checks and the drawing behind it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "mapPicture.h"
#include "mapSource.h"
#include "mapdata.h"

namespace {

void show(const std::string& bytes) {
    MapSource source;
    try {
        source = ReadMapSource(bytes, "fuzz.map");
    } catch (const MapSourceError&) {
        return;
    }
    MapPicture picture = PictureOf(source, "fuzz.map");
    std::ostringstream out;
    WriteSvg(out, picture);
    WriteGeoJson(out, picture);
    if (picture.airspaces.empty()) return;
    const std::string name = picture.airspaces.back().name;
    std::vector<AirspaceOutline> chosen;
    for (const AirspaceOutline& a : picture.airspaces)
        if (NameMatches(a, name)) chosen.push_back(a);
    picture.airspaces = chosen;
    picture.wholeMap = false;
    WriteSvg(out, picture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    show(bytes);
    if (size >= sizeof(NAVmapHeaderT) && data[0] == 0xAD && data[1] == 0xDE) {
        std::vector<std::uint8_t> image(data, data + size);
        reinterpret_cast<NAVmapHeaderT*>(image.data())->setCheckSum(size);
        show(std::string(image.begin(), image.end()));
    }
    return 0;
}
