// Writes the CUP and GPX files of an NDB file's points, for other programs to read, and
// prints what we wrote, one line per point and tab-separated: code, name, latitude and
// longitude as the GPX file has them, the same as the CUP file has them (to the thousandth
// of a minute), and the elevation in metres (empty when unknown). Degrees with 7 decimals.
//
// Usage: wptWriteFiles POINTS.NDB OUT.CUP OUT.GPX
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "files.h"
#include "waypointFiles.h"
#include "writerFormat.h"

namespace {

// The units of the nearest thousandth of a minute (6 units), as the CUP file has them.
std::int32_t toThousandths(std::int32_t units) {
    const std::int32_t magnitude = (std::abs(units) + 3) / 6 * 6;
    return units < 0 ? -magnitude : magnitude;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: wptWriteFiles POINTS.NDB OUT.CUP OUT.GPX\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in) {
        std::cerr << "wptWriteFiles: can't read " << argv[1] << "\n";
        return 1;
    }
    try {
        const waypoints::WaypointFile file = waypoints::readNdbPoints(bytes);
        platform::writeWholeFile(argv[2], waypoints::writeCup(file.points));
        platform::writeWholeFile(argv[3], waypoints::writeGpx(file.points));
        for (const waypoints::Waypoint& w : file.points) {
            std::cout << w.code << '\t' << w.name << '\t'
                      << waypoints::decimalDegrees(w.latitudeLLS) << '\t'
                      << waypoints::decimalDegrees(w.longitudeLLS) << '\t'
                      << waypoints::decimalDegrees(toThousandths(w.latitudeLLS)) << '\t'
                      << waypoints::decimalDegrees(toThousandths(w.longitudeLLS)) << '\t';
            if (w.elevation) std::cout << w.elevation->metres();
            std::cout << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "wptWriteFiles: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
