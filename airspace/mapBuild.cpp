/*
 * Carries airspace definitions to three outputs: geographic bounding boxes, readable text, and the
 * binary shape records of the map image. AirSpaceDef::TranslateToVK40 fills a summary and walks
 * its components. Each component writes records in place at a shared shape-space pointer, lowers
 * the shared space count, counts shapeCnt, and widens one map bounding box whose first point is
 * set through a shared firstPoint flag. A component returns the bytes it needed, and a need above
 * what it wrote means that the space ran out. Positions go from 1/100 arc-seconds to 16-bit map
 * units through MapXY_from_NavLatLongPoint.
 */
#include "mapBuild.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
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
    // NaN fails this test and gives the minimum.
    if (!(v > std::numeric_limits<NAVLatLongT>::min()))
        return std::numeric_limits<NAVLatLongT>::min();
    if (v > std::numeric_limits<NAVLatLongT>::max()) return std::numeric_limits<NAVLatLongT>::max();
    return static_cast<NAVLatLongT>(v);
}

// Adds the two opposite corners of a box 2 dLat by 2 dLon about c.
void widen(NavLatLong_BoundingBox& box, const NavLatLongPoint& c, double dLat, double dLon) {
    box.UpdateBoundingBox(NavLatLongPoint(clampLL(c.latitude - dLat), clampLL(c.longitude - dLon)));
    box.UpdateBoundingBox(NavLatLongPoint(clampLL(c.latitude + dLat), clampLL(c.longitude + dLon)));
}

// The trace prints the angles of every arc: std::to_string would build a string each.
void appendInt(std::string& out, int v) {
    // Holds "-2147483648", eleven characters; to_chars writes no terminator, and only the written
    // length is appended.
    char text[12];
    const char* const end = std::to_chars(text, text + sizeof text, v).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

std::int16_t keep16(std::int64_t v) {
    // Keeps the low 16 bits: 70000 becomes 4464, and -1 stays -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
}  // namespace

double LongitudeScaleFactor = getLongitudeScaleFactor(17994402);
// AirwayPolygon::TranslateToVK40 prints its points only when both of these are set.
bool g_enableASPolygonOutput = false;
std::ostream* g_polygonOutput = nullptr;

namespace {

// Bytes of the polygon records of an outline of n points (n >= 1) and their count.
std::uint64_t outlineRecordBytes(std::uint64_t n, std::uint64_t& records) {
    // P below: the most points that one record holds.
    const std::uint64_t perRecord = PolygonStorage::MaxAllowedPoints();
    // The first record takes perRecord points, every further one perRecord - 1 new ones.
    records = n <= perRecord ? 1 : 1 + (n - perRecord + perRecord - 2) / (perRecord - 1);
    // Each record has a fixed header and 4 bytes per stored point. The shared points are stored
    // twice, n + records - 1 in all: 27 in the example.
    return records * PolygonStorage::sizeRequired(0) + 4 * (n + records - 1);
}

}  // namespace

const char* const kOutOfShapeSpaceText = "Out of Shape Space !";

std::string OutOfShapeSpaceText(const AirSpaceDef& def) {
    std::string text = std::string("Error (") + kOutOfShapeSpaceText + ") translating airspace \"" +
                       def.name + "\"";
    if (def.lineNumber > 0) text += " (line " + std::to_string(def.lineNumber) + ")";
    return text;
}

std::size_t MaxOutlinePoints() {
    static const std::size_t n = [] {
        // The shape space of an image with a single airspace.
        const std::uint64_t space =
            NAVmapHeaderT::kMaxImageBytes - sizeof(NAVmapHeaderT) - sizeof(AirSpaceSummary);
        // Starting at 1, k grows while one more point still fits, so it ends at the largest
        // outline that fits. The value is computed on the first call only.
        std::uint64_t records = 0, k = 1;
        while (outlineRecordBytes(k + 1, records) <= space) ++k;
        return static_cast<std::size_t>(k);
    }();
    return n;
}

const std::string& TooManyPointsText() {
    static const std::string text = "Exceeded maximum number of points (" +
                                    std::to_string(MaxOutlinePoints()) +
                                    ") listed sequentially in one airspace";
    return text;
}

void MapXY_from_NavLatLongPoint(MapXYpoint& map, const NavLatLongPoint& p) {
    // Offsets can saturate at 2^31 - 1 cm: round in 64 bits.
    const std::int64_t dx = dx_from_longitude(p.longitude, p.latitude);
    const std::int64_t dy = dy_from_latitude(p.latitude);
    // Adding 2048 before shifting by 12 divides the centimetre offsets by 4096 with halves rounded
    // up: 6143 gives 1, 6144 gives 2 and -2048 gives 0. keep16 then keeps the low 16 bits.
    map.Set_X(keep16((dx + 2048) >> 12));
    map.Set_Y(keep16((dy + 2048) >> 12));
}

void AirspaceComponentBase::PrintMe(std::ostream& os) const {
    std::string text;
    AppendText(text);
    os << text;
}

std::ostream& operator<<(std::ostream& os, const AirspaceComponentBase& c) {
    c.PrintMe(os);
    return os;
}

// ---- point lists

void AirspacePointList::AddOutlinePoint(const NavLatLongPoint& p) {
    // Thrown as a std::string, not as a message text.
    if (ptList.size() >= MaxOutlinePoints()) throw TooManyPointsText();
    ptList.push_back(p);
}

void AirspacePointList::EraseLastPoint() {
    if (!ptList.empty()) ptList.pop_back();
}

void AirspacePointList::EraseFirstPoint() {
    // Every later point moves down one place.
    if (!ptList.empty()) ptList.erase(ptList.begin());
}

void AirspacePointList::AppendPoints(std::string& out) const {
    out += "PointList: ";
    // Written in place: the Linux openairconv lists every point of a file.
    const std::size_t start = out.size();
    // Leaves room for the longest text of every point: two coordinates, a space and the ", "
    // separator. The unused part is trimmed afterwards.
    out.resize(start + ptList.size() * (2 * kMaxLatLongText + 3));
    char* const begin = &out[0];
    char* p = begin + start;
    for (std::size_t i = 0; i < ptList.size(); ++i) {
        if (i > 0) {
            *p++ = ',';
            *p++ = ' ';
        }
        // PutLatLongText returns the end of what it wrote, where the next text starts.
        p = PutLatLongText(p, ptList[i].latitude.ll, 'N', 'S', LatitudeT::maxDegrees);
        *p++ = ' ';
        p = PutLatLongText(p, ptList[i].longitude.ll, 'E', 'W', LongitudeT::maxDegrees);
    }
    out.resize(static_cast<std::size_t>(p - begin));
}

void AirspacePointList::AppendText(std::string& out) const {
    AppendPoints(out);
}

void AirspacePointList::UpdateBoundingBox(NavLatLong_BoundingBox& box) const {
    for (const auto& p : ptList) box.UpdateBoundingBox(p);
}

int AirspacePointList::WritePolygon(bool pointsAreMapXY, bool& firstPoint, Map_XY_BoundingBox& box,
                                    std::uint8_t& shapeCnt, char*& pShapeSpace,
                                    std::uint32_t& spaceAvail) const {
    const std::size_t n = ptList.size();
    // An empty list writes nothing and needs nothing.
    if (n == 0) return 0;
    std::uint64_t records = 0;
    const std::uint64_t length = outlineRecordBytes(n, records);
    // The whole outline is checked before any record is written. On a shortage nothing is written
    // and the need is returned, which the caller then reports.
    if (spaceAvail < length) return static_cast<int>(std::min<std::uint64_t>(length, INT_MAX));

    const std::size_t perRecord = PolygonStorage::MaxAllowedPoints();
    for (std::size_t first = 0;;) {
        const std::size_t count = std::min(perRecord, n - first);
        countShapeRecord(shapeCnt);
        // The header goes at the current position; its points are set through `record` after the
        // pointer has moved past it.
        auto* record = new (pShapeSpace) PolygonStorage(static_cast<std::uint16_t>(count));
        const std::uint16_t recordLength = record->GetLength();
        pShapeSpace += recordLength;
        spaceAvail -= recordLength;
        for (std::size_t i = 0; i < count; ++i) {
            const NavLatLongPoint& p = ptList[first + i];
            MapXYpoint m;
            // AirwayPolygon keeps map coordinates in the point fields, x in longitude and y in
            // latitude.
            if (pointsAreMapXY)
                m = MapXYpoint(keep16(p.longitude), keep16(p.latitude));
            else
                MapXY_from_NavLatLongPoint(m, p);
            record->SetPoint(i, m);
            if (firstPoint) {
                box.Initialize(m);
                firstPoint = false;
            } else {
                box.UpdateBoundingBox(m);
            }
        }
        if (first + count >= n) break;
        // With P = 10, the records start at points 0, 9 and 18.
        first += count - 1;  // the next record starts at this one's last point
    }
    return static_cast<int>(length);
}

int AirspacePointList::TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box,
                                       std::uint8_t& shapeCnt, char*& pShapeSpace,
                                       std::uint32_t& spaceAvail) const {
    return WritePolygon(false, firstPoint, box, shapeCnt, pShapeSpace, spaceAvail);
}

void AirwayPolygon::AppendText(std::string& out) const {
    out += "AirwayPolygon (points are in map coords): ";
    AppendPoints(out);
}

int AirwayPolygon::TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box,
                                   std::uint8_t& shapeCnt, char*& pShapeSpace,
                                   std::uint32_t& spaceAvail) const {
    const int length = WritePolygon(true, firstPoint, box, shapeCnt, pShapeSpace, spaceAvail);
    if (g_enableASPolygonOutput && g_polygonOutput) {
        std::ostream& os = *g_polygonOutput;
        // Prints the count, then one "x y" line per point, with the same 16-bit values that were
        // written.
        os << ptList.size() << '\n';
        for (const auto& p : ptList)
            os << static_cast<int>(keep16(p.longitude)) << ' '
               << static_cast<int>(keep16(p.latitude)) << '\n';
    }
    return length;
}

void AirwaySegmentPoints::AppendText(std::string& out) const {
    out += "AirwaySegmentPoints: ";
    for (std::size_t i = 0; i < ptList.size(); ++i) {
        if (i > 0) out += ", ";
        AppendPointText(out, ptList[i]);
        out += " width=";
        AppendNumberText(out, width);
        out += " floor=";
        out += FormatMapAltitude(floor).c_str();
        out += " ceil=";
        out += FormatMapAltitude(ceiling).c_str();
    }
}

int AirwaySegmentPoints::TranslateToVK40(bool&, Map_XY_BoundingBox&, std::uint8_t&, char*&,
                                         std::uint32_t&) const {
    // Writes no records and needs none, so the caller sees no shortage.
    return 0;
}

// ---- arcs: geographic extent and text (their translation is in ArcBuild)

void AirspaceArcAngle::UpdateBoundingBox(NavLatLong_BoundingBox& box) const {
    // The radius in 1/100 arc-seconds of latitude: 1 NM gives 1.852 times 3237.56, about 5995.96,
    // cut to 5995. The longitude half-width is that divided by LongitudeScaleFactor.
    const double r = std::trunc(radiusNM * kKMperNM * kLLSperKM);
    const double lonHalf = std::trunc(r / LongitudeScaleFactor);
    widen(box, center, r, lonHalf);
}

void AirspaceArcAngle::AppendText(std::string& out) const {
    out += "ArcAngle: center=";
    AppendPointText(out, center);
    out += ", radius=";
    AppendNumberText(out, radiusNM);
    out += ", start=";
    appendInt(out, startAngleDeg);
    out += ", end=";
    appendInt(out, endAngleDeg);
}

void AirspaceArcEndpoint::UpdateBoundingBox(NavLatLong_BoundingBox& box) const {
    // Raw angle differences, without the longitude scale.
    const double dLat = static_cast<double>(center.latitude) - start.latitude;
    const double dLon = static_cast<double>(center.longitude) - start.longitude;
    // Only the start point's distance sets the square about the centre.
    const double r = std::trunc(std::sqrt(dLat * dLat + dLon * dLon));
    widen(box, center, r, r);
}

void AirspaceArcEndpoint::AppendText(std::string& out) const {
    out += "ArcEndpoint: center=";
    AppendPointText(out, center);
    out += ", start=";
    AppendPointText(out, start);
    out += ", end=";
    AppendPointText(out, end);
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

    // The name is converted into a field limited to kNameLength.
    cu_cvtStringIBMPCtoNAV(pResultASS->name, name.c_str(), AirSpaceSummary::kNameLength);
    pResultASS->setType(type);
    pResultASS->floor = floor;
    pResultASS->ceiling = ceiling;
    // Counted afresh from the records that the components write.
    pResultASS->shapeCnt = 0;
    pResultASS->setNonClosedAirspace(openFigure);

    // Shared by all components, so the box starts at whichever component writes a point first.
    bool firstPoint = true;
    int total = 0;
    for (const auto& c : airspaceComponentBaseList) {
        try {
            const std::uint32_t before = spaceAvail;
            const auto needed = static_cast<std::uint32_t>(
                c->TranslateToVK40(firstPoint, pResultASS->boundingBox, pResultASS->shapeCnt,
                                   pShapeSpace, spaceAvail));
            // A component that needs more than it wrote has met the end of the image.
            const std::uint32_t written = before - spaceAvail;
            // With 10 bytes left, an arc of two conics skips both and returns their length, so
            // written is 0 and needed is larger. The std::string thrown here is not caught by the
            // handler below.
            if (needed > written) throw OutOfShapeSpaceText(*this);
            // Sums the bytes actually written.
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

namespace {

void appendDefinition(std::string& out, const AirSpaceDef& def) {
    out += "Airspace name: ";
    out += def.name;
    out += '\n';
    for (const auto& c : def.airspaceComponentBaseList) {
        out += "  ";
        c->AppendText(out);
        out += '\n';
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const AirSpaceDef& def) {
    std::string text;
    appendDefinition(text, def);
    return os << text;
}

// The Linux openairconv lists every airspace it read: the text goes out in large blocks.
std::ostream& operator<<(std::ostream& os, const AirSpaceSite& site) {
    std::string text = "Site comment: " + site.comment + "\n";
    for (const auto& def : site.airspaceList) {
        appendDefinition(text, *def);
        // Writes in blocks of at least 16384 characters, not once per airspace.
        if (text.size() >= 16384) {
            os << text;
            text.clear();
        }
    }
    return os << text;
}

std::ostream& operator<<(std::ostream& os, const NavLatLong_BoundingBox& box) {
    return os << "lowerLeft = " << box.lowerLeft << ", upperRight = " << box.upperRight << "\n";
}
