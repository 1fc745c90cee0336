#include "mapBuild.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <ostream>
#include <sstream>

#include "coordint.h"
#include "custutil.h"

namespace {
// 1/100 arc-seconds of latitude per kilometre: 360000 / 111.1949266967614.
const double kLLSperKM = 3237.5577797874944;
const double kKMperNM = 1.852;

// Keeps a geographic extent computed in wider arithmetic within NAVLatLongT.
NAVLatLongT clampLL(double v) {
    if (!(v > std::numeric_limits<NAVLatLongT>::min()))
        return std::numeric_limits<NAVLatLongT>::min();
    if (v > std::numeric_limits<NAVLatLongT>::max()) return std::numeric_limits<NAVLatLongT>::max();
    return static_cast<NAVLatLongT>(v);
}

void widen(NavLatLong_BoundingBox& box, const NavLatLongPoint& c, double dLat, double dLon) {
    box.UpdateBoundingBox(NavLatLongPoint(clampLL(c.latitude - dLat), clampLL(c.longitude - dLon)));
    box.UpdateBoundingBox(NavLatLongPoint(clampLL(c.latitude + dLat), clampLL(c.longitude + dLon)));
}

std::int16_t keep16(std::int64_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
}  // namespace

double LongitudeScaleFactor = getLongitudeScaleFactor(17994402);
bool g_enableASPolygonOutput = false;
const char* fileMode = "wt";

const char* const kTooManyPointsText =
    "Exceeded maximum number of points (1023) listed sequentially in one airspace";

void MapXY_from_NavLatLongPoint(MapXYpoint& map, const NavLatLongPoint& p) {
    // Offsets can saturate at 2^31 - 1 cm: round in 64 bits.
    const std::int64_t dx = dx_from_longitude(p.longitude, p.latitude);
    const std::int64_t dy = dy_from_latitude(p.latitude);
    map.Set_X(keep16((dx + 2048) >> 12));
    map.Set_Y(keep16((dy + 2048) >> 12));
}

std::ostream& operator<<(std::ostream& os, const AirspaceComponentBase& c) {
    c.PrintMe(os);
    return os;
}

// ---- point lists

void AirspacePointList::EraseLastPoint() {
    if (!ptList.empty()) ptList.pop_back();
}

void AirspacePointList::EraseFirstPoint() {
    if (!ptList.empty()) ptList.erase(ptList.begin());
}

void AirspacePointList::PrintPoints(std::ostream& os) const {
    os << "PointList: ";
    for (std::size_t i = 0; i < ptList.size(); ++i) {
        if (i > 0) os << ", ";
        os << ptList[i];
    }
}

void AirspacePointList::PrintMe(std::ostream& os) const {
    PrintPoints(os);
}

void AirspacePointList::UpdateBoundingBox(NavLatLong_BoundingBox& box) const {
    for (const auto& p : ptList) box.UpdateBoundingBox(p);
}

int AirspacePointList::WritePolygon(bool pointsAreMapXY, bool& firstPoint, Map_XY_BoundingBox& box,
                                    std::uint8_t& shapeCnt, char*& pShapeSpace,
                                    std::uint32_t& spaceAvail) const {
    const std::size_t n = ptList.size();
    if (n == 0) return 0;
    if (n > PolygonStorage::MaxAllowedPoints()) throw kTooManyPointsText;
    const std::uint16_t length = PolygonStorage::sizeRequired(static_cast<std::uint16_t>(n));
    if (spaceAvail < length) return length;

    countShapeRecord(shapeCnt);
    auto* record = new (pShapeSpace) PolygonStorage(static_cast<std::uint16_t>(n));
    pShapeSpace += length;
    spaceAvail -= length;
    for (std::size_t i = 0; i < n; ++i) {
        MapXYpoint m;
        if (pointsAreMapXY)
            m = MapXYpoint(keep16(ptList[i].longitude), keep16(ptList[i].latitude));
        else
            MapXY_from_NavLatLongPoint(m, ptList[i]);
        record->SetPoint(i, m);
        if (firstPoint) {
            box.Initialize(m);
            firstPoint = false;
        } else {
            box.UpdateBoundingBox(m);
        }
    }
    return length;
}

int AirspacePointList::TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box,
                                       std::uint8_t& shapeCnt, char*& pShapeSpace,
                                       std::uint32_t& spaceAvail) const {
    return WritePolygon(false, firstPoint, box, shapeCnt, pShapeSpace, spaceAvail);
}

void AirwayPolygon::PrintMe(std::ostream& os) const {
    os << "AirwayPolygon (points are in map coords): ";
    PrintPoints(os);
}

int AirwayPolygon::TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box,
                                   std::uint8_t& shapeCnt, char*& pShapeSpace,
                                   std::uint32_t& spaceAvail) const {
    const int length = WritePolygon(true, firstPoint, box, shapeCnt, pShapeSpace, spaceAvail);
    if (g_enableASPolygonOutput) {
        if (std::FILE* f = std::fopen("airspace_polygons.txt", fileMode)) {
            std::fprintf(f, "%d\n", static_cast<int>(ptList.size()));
            std::fflush(f);
            for (const auto& p : ptList) {
                std::fprintf(f, "%d %d\n", keep16(p.longitude), keep16(p.latitude));
                std::fflush(f);
            }
            std::fclose(f);
        }
    }
    return length;
}

void AirwaySegmentPoints::PrintMe(std::ostream& os) const {
    os << "AirwaySegmentPoints: ";
    for (std::size_t i = 0; i < ptList.size(); ++i) {
        if (i > 0) os << ", ";
        os << ptList[i] << " width=" << width << " floor=" << floor << " ceil=" << ceiling;
    }
}

int AirwaySegmentPoints::TranslateToVK40(bool&, Map_XY_BoundingBox&, std::uint8_t&, char*&,
                                         std::uint32_t&) const {
    return 0;
}

// ---- arcs: geographic extent and text (their translation is in ArcBuild)

void AirspaceArcAngle::UpdateBoundingBox(NavLatLong_BoundingBox& box) const {
    const double r = std::trunc(radiusNM * kKMperNM * kLLSperKM);
    const double lonHalf = std::trunc(r / LongitudeScaleFactor);
    widen(box, center, r, lonHalf);
}

void AirspaceArcAngle::PrintMe(std::ostream& os) const {
    os << "ArcAngle: center=" << center << ", radius=" << radiusNM << ", start=" << startAngleDeg
       << ", end=" << endAngleDeg;
}

void AirspaceArcEndpoint::UpdateBoundingBox(NavLatLong_BoundingBox& box) const {
    // Raw angle differences, without the longitude scale.
    const double dLat = static_cast<double>(center.latitude) - start.latitude;
    const double dLon = static_cast<double>(center.longitude) - start.longitude;
    const double r = std::trunc(std::sqrt(dLat * dLat + dLon * dLon));
    widen(box, center, r, r);
}

void AirspaceArcEndpoint::PrintMe(std::ostream& os) const {
    os << "ArcEndpoint: center=" << center << ", start=" << start << ", end=" << end;
}

// ---- definitions and site

NavLatLong_BoundingBox AirSpaceDef::GetBoundingBox() const {
    NavLatLong_BoundingBox box;
    for (const auto& c : airspaceComponentBaseList) c->UpdateBoundingBox(box);
    return box;
}

int AirSpaceDef::TranslateToVK40(AirSpaceSummary* pResultASS, char*& pShapeSpace,
                                 std::uint32_t& spaceAvail) const {
    // The type comes from a reader; one outside the stored range is reported
    // rather than silently cut to 7 bits.
    if (type >= AirspaceType_Cnt)
        throw "Airspace type " + std::to_string(type) + " out of range in airspace " + name;

    cu_cvtStringIBMPCtoNAV(pResultASS->name, name.c_str(), AirSpaceSummary::kNameLength);
    pResultASS->setType(type);
    pResultASS->floor = floor;
    pResultASS->ceiling = ceiling;
    pResultASS->shapeCnt = 0;
    pResultASS->setNonClosedAirspace(openFigure);

    bool firstPoint = true;
    int total = 0;
    for (const auto& c : airspaceComponentBaseList) {
        try {
            const std::uint32_t before = spaceAvail;
            const auto needed = static_cast<std::uint16_t>(
                c->TranslateToVK40(firstPoint, pResultASS->boundingBox, pResultASS->shapeCnt,
                                   pShapeSpace, spaceAvail));
            // A component that needs more than it wrote has met the end of the image.
            const std::uint32_t written = before - spaceAvail;
            if (needed > written) throw "Out of Shape Space !";
            total += static_cast<int>(written);
        } catch (const char* message) {
            std::ostringstream text;
            text << "Error (" << message << ") translating airspace component:\n";
            c->PrintMe(text);
            throw text.str();
        }
    }
    return total;
}

std::ostream& operator<<(std::ostream& os, const AirSpaceDef& def) {
    os << "Airspace name: " << def.name << "\n";
    for (const auto& c : def.airspaceComponentBaseList) {
        os << "  ";
        c->PrintMe(os);
        os << "\n";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const AirSpaceSite& site) {
    os << "Site comment: " << site.comment << "\n";
    for (const auto& def : site.airspaceList) os << *def;
    return os;
}

std::ostream& operator<<(std::ostream& os, const NavLatLong_BoundingBox& box) {
    return os << "lowerLeft = " << box.lowerLeft << ", upperRight = " << box.upperRight << "\n";
}
