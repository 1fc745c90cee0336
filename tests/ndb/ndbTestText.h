// Small NDB texts and map data images for the parser and writer tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mapdata.h"

namespace ndbtest {

inline const std::string kVersion = "V TORVEKNAV4\n";

inline std::string HeaderLine(const std::string& home = "\"HOME\"") {
    return "H \"Test site\", Timezone 1:00, Magvar 2.5, Home " + home + "\n";
}

inline std::string PointLine(const std::string& name, const std::string& lat = "48:00.000N",
                             const std::string& lon = "010:00.000E",
                             const std::string& rest = "500M,L") {
    return "P \"" + name + "\"," + lat + "," + lon + (rest.empty() ? "" : "," + rest) + "\n";
}

// A file with a landable home point HOME at 48N 10E and the given further lines.
inline std::string File(const std::string& body) {
    return kVersion + HeaderLine() + PointLine("HOME") + body;
}

// A valid image without airspaces whose home point is at lat, lon (1/100 arc-second).
inline std::vector<std::uint8_t> EmptyMapImage(std::int32_t lat, std::int32_t lon) {
    NAVmapHeaderT hdr;
    hdr.aggregateLength = sizeof hdr;
    hdr.mapHomePoint.latitude = lat;
    hdr.mapHomePoint.longitude = lon;
    hdr.ASarrayOffset = sizeof hdr;
    hdr.AScnt = 0;
    hdr.shapeArrayOffset = sizeof hdr;
    hdr.setCheckSum(sizeof hdr);
    std::vector<std::uint8_t> image(sizeof hdr);
    std::memcpy(image.data(), &hdr, sizeof hdr);
    return image;
}

// "A" lines as the converters write them: 20 values a line, each followed by a comma.
inline std::string MapLines(const std::vector<std::uint8_t>& image) {
    std::string text;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i % 20 == 0) text += i ? "\nA " : "A ";
        text += std::to_string(image[i]) + ",";
    }
    return image.empty() ? text : text + "\n";
}

constexpr std::int32_t kHomeLat = 48 * 360000;
constexpr std::int32_t kHomeLon = 10 * 360000;

}  // namespace ndbtest

namespace ndbtest {

// A valid image of one airspace "ZONE" with one polygon of n points:
// 90 + 32 + 2 + 4n bytes.
inline std::vector<std::uint8_t> PolygonMapImage(std::int32_t lat, std::int32_t lon, int n) {
    const std::size_t length = sizeof(NAVmapHeaderT) + sizeof(AirSpaceSummary) + 2 + 4 * n;
    std::vector<std::uint8_t> image(length);
    NAVmapHeaderT hdr;
    hdr.aggregateLength = static_cast<std::uint32_t>(length);
    hdr.mapHomePoint.latitude = lat;
    hdr.mapHomePoint.longitude = lon;
    hdr.ASarrayOffset = sizeof hdr;
    hdr.AScnt = 1;
    hdr.shapeArrayOffset = sizeof hdr + sizeof(AirSpaceSummary);
    AirSpaceSummary summary;
    std::memcpy(summary.name, "ZONE", 4);
    summary.floor = MapAltitudeT(MapAltitudeT::AGL, 0);
    summary.ceiling = MapAltitudeT(MapAltitudeT::MSL, 2500);
    summary.boundingBox = Map_XY_BoundingBox(MapXYpoint(0, 0), MapXYpoint(n, n));
    summary.shapeCnt = 1;
    summary.setType(Class_D);
    std::memcpy(image.data() + sizeof hdr, &summary, sizeof summary);
    auto* poly = new (image.data() + hdr.shapeArrayOffset) PolygonStorage(std::uint16_t(n));
    for (int i = 0; i < n; ++i) poly->SetPoint(i, MapXYpoint(std::int16_t(i), std::int16_t(i % 7)));
    std::memcpy(image.data(), &hdr, sizeof hdr);
    reinterpret_cast<NAVmapHeaderT*>(image.data())->setCheckSum(length);
    return image;
}

}  // namespace ndbtest
