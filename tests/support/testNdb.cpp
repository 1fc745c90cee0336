/*
 * Generates NDB text from a deterministic pattern, so every call with the same arguments gives the
 * same file. makeNdb writes the header, then one line per point, then optional map-data lines
 * built from a synthetic image. writeNdb saves that text. parsedImage runs the real NDB parser on
 * a file and returns the upload image, so a test can compare what the host sends against what the
 * parser makes of the same file.
 */
#include "testNdb.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "dbxfer.h"
#include "mapdata.h"
#include "ndbParse.h"
#include "strprintf.h"

namespace testndb {

namespace {

// Angles are in 1/100 arc-seconds (360000 per degree). One thousandth of a minute is 6 units, so
// 12.400 minutes is 12400 * 6 = 74400 units.
constexpr std::int32_t kHomeLatitude = 50 * 360000 + 12400 * 6;   // 50:12.400 N
constexpr std::int32_t kHomeLongitude = 10 * 360000 + 48600 * 6;  // 010:48.600 E

// "DD:MM.mmmN" from 1/100 arc-seconds (north and east only).
std::string angle(std::int32_t lls, int degreeDigits, char hemisphere) {
    // The division truncates toward zero, which is why only north and east are handled. The home
    // latitude 18074400 gives 3012400 thousandths, which prints as degrees 3012400 / 60000 = 50,
    // minutes 3012 % 60 = 12 and fraction 400, i.e. "50:12.400N".
    const int thousandths = lls / 6;  // thousandths of a minute
    return strprintf("%0*d:%02d.%03d%c", degreeDigits, thousandths / 60000, thousandths / 1000 % 60,
                     thousandths % 1000, hemisphere);
}

std::string pointLine(int i) {
    static const char* const kAttributes[] = {"T", "LT", "L", "TS", "AL", "TF", "M", "S"};
    // Points form rows of 30. The column index moves a point north by 1200 units and east by 41,
    // and the row index moves it east by 1500 and north by 37, so no two of the 900 points share a
    // position.
    const std::int32_t lat = kHomeLatitude + (i % 30) * 1200 + (i / 30) * 37;
    const std::int32_t lon = kHomeLongitude + (i / 30) * 1500 + (i % 30) * 41;
    // Point 0 is the NDB's home point and gets its own attribute string. The other points cycle
    // through the eight strings.
    const char* attributes = i == 0 ? "LAT" : kAttributes[i % 8];
    // Every seventh point starting at 3 gets an identifier: for i = 3 this is "ED" + 'D' + 'A',
    // i.e. "EDDA". All other points leave the field empty.
    const std::string icao = i % 7 == 3 ? strprintf("ED%c%c", 'A' + i % 26, 'A' + i / 26 % 26) : "";
    // The elevation runs from 100 to 999 metres, since i % 900 stays below 900.
    return strprintf("P \"PT%05d\",%s,%s,%dM,%s,%s,\"Generated point %d of the test area\"\r\n", i,
                     angle(lat, 2, 'N').c_str(), angle(lon, 3, 'E').c_str(), 100 + i % 900,
                     attributes, icao.c_str(), i);
}

// The filler pattern is written first and the header is then copied over the front. setCheckSum is
// called last, on the image itself, so that it sees the final header and data.
std::vector<std::uint8_t> mapImage(std::size_t bytes) {
    std::vector<std::uint8_t> image(bytes);
    for (std::size_t i = sizeof(NAVmapHeaderT); i < bytes; ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    NAVmapHeaderT header;
    header.aggregateLength = static_cast<std::uint32_t>(bytes);
    header.mapHomePoint.latitude = kHomeLatitude;
    header.mapHomePoint.longitude = kHomeLongitude;
    // With no airspaces, both the airspace array and the shape array start right after the header.
    header.ASarrayOffset = sizeof(NAVmapHeaderT);
    header.AScnt = 0;
    header.shapeArrayOffset = sizeof(NAVmapHeaderT);
    std::strncpy(header.airspaceFileComment, "generated test map data",
                 sizeof header.airspaceFileComment - 1);
    std::memcpy(image.data(), &header, sizeof header);
    reinterpret_cast<NAVmapHeaderT*>(image.data())->setCheckSum(bytes);
    return image;
}

}  // namespace

std::string makeNdb(int points, std::size_t mapBytes, const std::string& description) {
    // A zero mapBytes means no map data. Any other size must hold at least a header and must not
    // exceed kMaxImageBytes.
    if (points < 0 || points > 900 ||
        (mapBytes != 0 &&
         (mapBytes < sizeof(NAVmapHeaderT) || mapBytes > NAVmapHeaderT::kMaxImageBytes)))
        throw std::runtime_error("testndb: no such database");
    std::string text = "! Generated test database\r\nV TORVEKNAV4\r\n\r\n";
    text += strprintf("H \"%s\", Timezone 1:00, \\\r\n  Magvar 2.5, Home \"PT00000\"\r\n\r\n",
                      description.c_str());
    for (int i = 0; i < points; ++i) text += pointLine(i);
    if (mapBytes != 0) {
        const std::vector<std::uint8_t> image = mapImage(mapBytes);
        // The map-data lines end in LF alone. A CR is inserted before each LF so that the whole
        // file keeps CR LF line ends.
        for (char c : MapDataLines(image.data(), image.size())) {
            if (c == '\n') text += '\r';
            text += c;
        }
    }
    return text;
}

void writeNdb(const std::string& path, int points, std::size_t mapBytes,
              const std::string& description) {
    const std::string text = makeNdb(points, mapBytes, description);
    // Binary mode keeps the CR LF pairs unchanged. Testing the stream after flush also catches a
    // failed open, since a stream that never opened stays failed.
    std::ofstream f(path, std::ios::out | std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!f.flush()) throw std::runtime_error("testndb: cannot write " + path);
}

std::vector<std::uint8_t> parsedImage(const std::string& path) {
    std::vector<std::uint8_t> image(kDatabaseBufferSize);
    // The parser fills the buffer behind the space reserved for the header. The header is then
    // copied in from parsed.site, and the image is cut to the size the site reports as used.
    ParseDBfile parsed(path.c_str(), image.data() + kNAVdbHeaderBytes,
                       image.size() - kNAVdbHeaderBytes, true);
    if (parsed.errorCount != 0)
        throw std::runtime_error(path + ": " + std::to_string(parsed.errorCount) + " errors");
    std::memcpy(image.data(), &parsed.site, kNAVdbHeaderBytes);
    image.resize(parsed.site.TotalBytesUsed());
    return image;
}

}  // namespace testndb
