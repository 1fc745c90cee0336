// AirSpaceSite::OutputNDB: the last step of a conversion. Fixes the map home point,
// drops airspaces out of reach, turns airway centre lines into corridor polygons,
// translates every airspace into one map data image and writes it as NDB "A" lines
// behind a commented header and size report.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "airway.h"
#include "coordint.h"
#include "mapBuild.h"
#include "mapCapacity.h"
#include "mapdata.h"

namespace {

// Airspaces must lie within this distance of home: map coordinates are 16-bit units of
// 4096 cm, which reach about 1342 km.
const std::int32_t kLimitBoxCM = 125000000;
const double kMapUnitsPerNM = 45.21484375;
// The instrument keeps 103 bytes per navigation point; the map data shares that memory.
const int kBytesPerPoint = 103;
const int kSite1Points = 600;
const int kSite2Points = 900;

typedef Generic_BoundingBox<NavLatLongPoint> GeoBox;

std::int32_t clamp32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The box reaching `cm` centimetres north, south, east and west of the site origin.
GeoBox boxAroundOrigin(std::int64_t cm) {
    const std::int32_t d = clamp32(cm);
    const NavLatLongPoint& home = site_getOrigin();
    const std::int64_t north = site_latitudeFromDY(d);
    const std::int64_t south = 2 * static_cast<std::int64_t>(home.latitude.ll) - north;
    const std::int64_t east = site_longitudeFromDXDY(d, 0);
    const std::int64_t west = 2 * static_cast<std::int64_t>(home.longitude.ll) - east;
    GeoBox box;
    box.lowerLeft = NavLatLongPoint(clamp32(std::min(north, south)), clamp32(std::min(east, west)));
    box.upperRight =
        NavLatLongPoint(clamp32(std::max(north, south)), clamp32(std::max(east, west)));
    return box;
}

// Whether every corner of the box lands on a map coordinate that 16 bits can hold.
// Longitude scales with the mean latitude of point and home, so a box that is inside
// the limit box at home's latitude can still reach beyond the map near its corners.
bool boxFitsMap(const GeoBox& b) {
    const std::int64_t kMaxCM = 32767LL * 4096;
    for (NAVLatLongT lat : {b.lowerLeft.latitude.ll, b.upperRight.latitude.ll})
        for (NAVLatLongT lon : {b.lowerLeft.longitude.ll, b.upperRight.longitude.ll}) {
            const std::int64_t dx = dx_from_longitude(lon, lat), dy = dy_from_latitude(lat);
            if (dx > kMaxCM || dx < -kMaxCM || dy > kMaxCM || dy < -kMaxCM) return false;
        }
    return true;
}

// ---- Airway corridors -------------------------------------------------------------

std::string airwayFailureText(const std::string& name) {
    return "airspace processing failed on AIRWAY \"" + name + "\"!";
}

// To whole map units, halves away from zero. A corridor reaching beyond what 16-bit
// map coordinates hold (an absurd width, or one near the edge of the map) is cut at
// the edge instead of wrapping around to the other side.
std::int32_t roundHalfAway(double v) {
    if (std::isnan(v)) return 0;
    v = std::clamp(v, -32768.0, 32767.0);
    return static_cast<std::int32_t>(v > 0 ? v + 0.5 : v - 0.5);
}

void writeCenterline(std::ostream& os, const Airway& airway, const std::string& name) {
    Airway::point_array_t points;
    airway.get_centerline_points(points);
    os << 'C' << points.size() << "  # " << name << '\n';
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Room for any double in whole units.
        char text[2 * 320];
        std::snprintf(text, sizeof text, "%1.0f %1.0f\n", points[i].x, points[i].y);
        os << text;
    }
}

// The corridor polygons of the airway called `name`, whose first point stands in input
// line `lineNumber`, as AWY definitions. A warning about the airway goes to `report`.
std::vector<std::unique_ptr<AirSpaceDef>> corridorDefinitions(Airway& airway,
                                                              const std::string& name,
                                                              int lineNumber,
                                                              std::ostream& report) {
    ASPolygonList polygons;
    try {
        if (!airway.get_airway_polygons(polygons))
            report << "Warning: truncated AIRWAY \"" << name << "\" - suspicious input data\n";
        polygons.merge();
    } catch (const polygon2D::loop_limit&) {
        throw airwayFailureText(name);
    } catch (const Airway::too_few_points&) {
        // An airway of one point, or two equal points in a row: without these the run
        // would end with no hint at which airway is at fault.
        throw airwayFailureText(name);
    } catch (const AirwaySegment::too_few_airway_segments&) {
        throw airwayFailureText(name);
    } catch (const vector2D::zero_vector&) {
        throw airwayFailureText(name);
    } catch (const Airway::invalid_segment&) {
        throw airwayFailureText(name);
    }
    if (g_enableASPolygonOutput && g_polygonOutput) writeCenterline(*g_polygonOutput, airway, name);

    std::vector<std::unique_ptr<AirSpaceDef>> defs;
    for (auto it = polygons.begin(); it != polygons.end(); ++it) {
        auto def = std::make_unique<AirSpaceDef>();
        def->name = name;
        def->type = AWY;
        def->lineNumber = lineNumber;
        // However many vertices the union has: the translation writes a long outline as
        // polygon records joined end to end.
        auto poly = std::make_unique<AirwayPolygon>();
        for (const auto& vertex : it->m_polygon) {
            // Map coordinates held in the point's fields: latitude = y, longitude = x.
            poly->AddPoint(
                NavLatLongPoint(roundHalfAway(vertex.point.y), roundHalfAway(vertex.point.x)));
        }
        def->airspaceComponentBaseList.push_back(std::move(poly));
        defs.push_back(std::move(def));
    }
    return defs;
}

}  // namespace

// ---- OutputNDB -----------------------------------------------------------------------

namespace {

typedef std::vector<std::unique_ptr<AirSpaceDef>> AirspaceListT;

// The process-wide image: PF_MapDataAccessor keeps pointing at it after the run.
std::vector<std::uint8_t>& imageBuffer() {
    static std::vector<std::uint8_t> blob;
    return blob;
}

// The airway point an AWY_segment definition carries, if any.
const AirwaySegmentPoints* airwayPoint(const AirSpaceDef& def) {
    if (def.airspaceComponentBaseList.empty()) return nullptr;
    auto* p = dynamic_cast<const AirwaySegmentPoints*>(def.airspaceComponentBaseList.front().get());
    return (p && !p->ptList.empty()) ? p : nullptr;
}

AirwaySegment segmentOf(const AirwaySegmentPoints& pts) {
    MapXYpoint origin;
    MapXY_from_NavLatLongPoint(origin, pts.ptList.front());
    AirwaySegment segment;
    segment.m_origin = point2D(origin.Get_X(), origin.Get_Y());
    segment.m_width = 0.5 * pts.width * kMapUnitsPerNM;  // half the corridor
    segment.m_ceiling = pts.ceiling;
    segment.m_floor = pts.floor;
    return segment;
}

// One airspace of the map data: one of the site's own, or a corridor made from an airway.
struct MapEntry {
    AirspaceListT::iterator own;
    std::unique_ptr<AirSpaceDef> corridor;
    const AirSpaceDef& def() const { return corridor ? *corridor : **own; }
};

// The airspaces of the map data at a clip distance, in the order of their records; the
// site's list stays as it is.
// - An airspace beyond the map's reach, or wholly outside the clip box, is left out
//   silently.
// - Every AWY_segment definition goes; each completed airway leaves its corridor
//   polygons, as AWY definitions, where its last point stood. Its points outside the
//   clip box are left out, and an airway that keeps fewer than two of them goes with
//   them; one that never had more than one point fails. The points of an airway whose
//   last point never comes are dropped with it.
std::vector<MapEntry> mapEntries(AirspaceListT& list, int clipKM, std::ostream& report) {
    const GeoBox limitBox = boxAroundOrigin(kLimitBoxCM);
    const GeoBox clipBox = boxAroundOrigin(static_cast<std::int64_t>(clipKM) * 100000);
    std::vector<MapEntry> entries;
    Airway airway;
    bool airwayLostPoints = false;
    int airwayLine = 0;  // where the airway's first point stands
    for (auto it = list.begin(); it != list.end(); ++it) {
        const AirSpaceDef& def = **it;
        const GeoBox box = def.GetBoundingBox();
        const bool inside = box.BoxIsInside(limitBox) && boxFitsMap(box) &&
                            (clipKM <= 0 || clipBox.BoxIntersects(box));
        if (def.type != AWY_segment) {
            if (inside) entries.push_back(MapEntry{it, nullptr});
            continue;
        }
        const AirwaySegmentPoints* pts = airwayPoint(def);
        if (!pts) continue;
        if (airwayLine == 0) airwayLine = def.lineNumber;
        if (inside)
            airway.add_segment(segmentOf(*pts));
        else
            airwayLostPoints = true;
        if (!pts->isLastPt) continue;
        if (airway.size() >= 2 || (airway.size() == 1 && !airwayLostPoints)) {
            for (auto& corridor : corridorDefinitions(airway, def.name, airwayLine, report))
                entries.push_back(MapEntry{list.end(), std::move(corridor)});
        }
        airway.clear();
        airwayLostPoints = false;
        airwayLine = 0;
    }
    return entries;
}

// Translates the entries into the image at pBlob and returns its length. Throws what
// the translation throws; `translated` then counts the airspaces written before.
std::uint32_t translateAll(const std::vector<MapEntry>& entries, std::uint8_t* pBlob,
                           std::size_t& translated) {
    translated = 0;
    const std::size_t AScnt = entries.size();
    if (sizeof(NAVmapHeaderT) + sizeof(AirSpaceSummary) * AScnt > NAVmapHeaderT::kMaxImageBytes)
        throw "Too many airspaces, can't create output !";

    auto* pHdr = new (pBlob) NAVmapHeaderT();
    pHdr->mapHomePoint.latitude = site_getOrigin().latitude.ll;
    pHdr->mapHomePoint.longitude = site_getOrigin().longitude.ll;
    pHdr->ASarrayOffset = sizeof(NAVmapHeaderT);
    pHdr->AScnt = static_cast<std::uint16_t>(AScnt);
    const auto shapeArrayOffset =
        static_cast<std::uint32_t>(sizeof(NAVmapHeaderT) + sizeof(AirSpaceSummary) * AScnt);
    pHdr->shapeArrayOffset = shapeArrayOffset;
    pHdr->aggregateLength = shapeArrayOffset;

    char* pShapebytes = reinterpret_cast<char*>(pBlob + shapeArrayOffset);
    std::uint32_t spaceAvail = NAVmapHeaderT::kMaxImageBytes - shapeArrayOffset;
    std::uint32_t runningShapeOffset = 0;
    auto* pASsummary = reinterpret_cast<AirSpaceSummary*>(pBlob + sizeof(NAVmapHeaderT));
    for (const MapEntry& entry : entries) {
        new (pASsummary) AirSpaceSummary();
        pASsummary->shapeStorageHandle = static_cast<std::uint16_t>(runningShapeOffset);
        runningShapeOffset += static_cast<std::uint32_t>(
            entry.def().TranslateToVK40(pASsummary, pShapebytes, spaceAvail));
        ++pASsummary;
        ++translated;
    }
    pHdr->aggregateLength = shapeArrayOffset + runningShapeOffset;
    pHdr->setCheckSum(pHdr->aggregateLength);
    return pHdr->aggregateLength;
}

bool isOutOfShapeSpace(const std::string& error) {
    static const std::string prefix = std::string("Error (") + kOutOfShapeSpaceText + ")";
    return error.compare(0, prefix.size(), prefix) == 0;
}

// The length of the map data at this clip distance; nothing when it does not fit the
// image.
std::optional<std::uint32_t> mapBytesAt(AirspaceListT& list, int clipKM) {
    std::ostringstream ignored;
    std::vector<std::uint8_t> scratch(NAVmapHeaderT::kMaxImageBytes);
    std::size_t translated = 0;
    try {
        return translateAll(mapEntries(list, clipKM, ignored), scratch.data(), translated);
    } catch (...) {
        // Out of space or too many airspaces; an airway that fails here fails at this
        // distance in a real run too.
        return std::nullopt;
    }
}

// When a hint needs the clip distance for site 2 too.
enum class Site2Hint { kNever, kWithoutSite1, kAlways };

// The clip distances below the run's own at which the map data fits the image and a
// site beside the points: site 1's, and site 2's as asked for.
ClipHint clipHint(AirspaceListT& list, int clipKM, const DatabasePoints& points, Site2Hint site2) {
    // The trial runs must not write the debug file.
    const bool polygonOutput = g_enableASPolygonOutput;
    g_enableASPolygonOutput = false;
    // A smaller clip box never holds more; without one, the map reaches 1250 km.
    const int mostKM = clipKM > 0 ? clipKM - 1 : static_cast<int>(kLimitBoxCM / 100000);
    auto fitsSite = [&](int site) {
        return [&list, &points, site](int km) {
            const std::optional<std::uint32_t> bytes = mapBytesAt(list, km);
            if (!bytes) return false;
            const int holds = siteOfDatabase(points, *bytes);
            return holds != 0 && holds <= site;
        };
    };
    ClipHint hint;
    hint.site1 = largestFittingClip(mostKM, fitsSite(1));
    if (site2 == Site2Hint::kAlways || (site2 == Site2Hint::kWithoutSite1 && hint.site1 == 0))
        hint.site2 = largestFittingClip(mostKM, fitsSite(2));
    g_enableASPolygonOutput = polygonOutput;
    return hint;
}

// The rest of the line on a full image: how many airspaces fitted, and the clip
// distance at which the map data fits beside the points.
std::string outOfSpaceAdvice(AirspaceListT& list, int clipKM, const DatabasePoints& points,
                             std::size_t fitted, std::size_t total) {
    return "; " + std::to_string(fitted) + " of " + std::to_string(total) + " airspaces fitted. " +
           clipHintText(points, clipHint(list, clipKM, points, Site2Hint::kWithoutSite1), false);
}

// The site's list becomes the airspaces of the map, in their order.
void keepOnly(AirspaceListT& list, std::vector<MapEntry>& entries) {
    AirspaceListT kept;
    kept.reserve(entries.size());
    for (MapEntry& entry : entries)
        kept.push_back(entry.corridor ? std::move(entry.corridor) : std::move(*entry.own));
    list.swap(kept);
}

void writeNDB(const MapOutputContext& asmain, std::size_t AScnt, const std::uint8_t* pBlob,
              std::uint32_t aggregateLength, const std::string& capacityLine) {
    std::ostream& ndb = *asmain.ndbDat;
    std::ostream& diag = *asmain.diagOut;
    const int equivalentPoints = static_cast<int>(aggregateLength / kBytesPerPoint) + 5;

    ndb << "! Output from " << asmain.programName << " " << asmain.versionString << "\n"
        << "! " << asmain.buildInfo << "\n";
    diag << "From command line: " << asmain.cmdLine << "\n\n";
    ndb << "! From file ==== " << asmain.inputFileName << " ====\n"
        << "! Pre-processed Airspace Data, ready to append to the end of an NDB file.\n"
        << "! Airspace home point is " << site_getOrigin() << "\n"
        << "! Airspace Count = " << AScnt << "\n"
        << "!\n";
    // The design's figures were 600 or 900 less the equivalent points, negative for a
    // large map; what a site really holds is siteCapacity's to say.
    diag << "This map data takes a total of " << aggregateLength << " bytes, or the same space as "
         << equivalentPoints << " points.\n"
         << "In the VK40, space is shared between map and point data, so the maximum\n"
         << "number of points in the NDB file to which you add this map data is reduced\n"
         << "from " << kSite1Points << " to " << reportedPointsLeft(1, aggregateLength)
         << " (site 1) "
         << "or from " << kSite2Points << " to " << reportedPointsLeft(2, aggregateLength)
         << " (site 2).\n";
    if (asmain.clipKM != 0) diag << kClipSentenceStart << asmain.clipKM << kClipSentenceEnd << "\n";
    if (!capacityLine.empty()) diag << capacityLine << "\n";

    ndb << MapDataLines(pBlob, aggregateLength);
    ndb.flush();
    diag.flush();
    // A full disk must not pass for a finished conversion.
    if (!ndb) throw "Can't write the output file";
}

// Points g_polygonOutput at a run's polygon stream while the run lasts.
class PolygonOutputFor {
  public:
    explicit PolygonOutputFor(std::ostream* os) : m_old(g_polygonOutput) { g_polygonOutput = os; }
    ~PolygonOutputFor() { g_polygonOutput = m_old; }
    PolygonOutputFor(const PolygonOutputFor&) = delete;
    PolygonOutputFor& operator=(const PolygonOutputFor&) = delete;

  private:
    std::ostream* m_old;
};

}  // namespace

AirSpaceSite::AirSpaceSite(const MapOutputContext& asmain_) : asmain(asmain_) {}

MapDataFindings AirSpaceSite::OutputNDB() {
    site_setOrigin(asmain.mapReferencePoint);
    LongitudeScaleFactor = getLongitudeScaleFactor(asmain.mapReferencePoint.latitude.ll);
    std::vector<std::uint8_t>& blob = imageBuffer();
    blob.assign(NAVmapHeaderT::kMaxImageBytes, 0);
    PF_MapDataAccessor::SetBlobAddress(blob.data(), NAVmapHeaderT::kMaxImageBytes);
    const PolygonOutputFor polygonOutput(asmain.polygonOut);
    const DatabasePoints points{asmain.ndbPoints, asmain.ndbFileName};

    std::vector<MapEntry> entries = mapEntries(airspaceList, asmain.clipKM, *asmain.diagOut);
    std::uint32_t aggregateLength = 0;
    std::size_t translated = 0;
    try {
        aggregateLength = translateAll(entries, blob.data(), translated);
    } catch (const std::string& error) {
        if (!isOutOfShapeSpace(error)) throw;
        throw error +
            outOfSpaceAdvice(airspaceList, asmain.clipKM, points, translated, entries.size());
    }
    // The trial runs of the hint translate into their own buffer, and read the site's
    // list before keepOnly changes it.
    MapDataFindings findings;
    std::string capacityLine;
    const int site = siteOfDatabase(points, aggregateLength);
    if (site != 1) {
        const ClipHint hint = clipHint(airspaceList, asmain.clipKM, points,
                                       site == 0 ? Site2Hint::kAlways : Site2Hint::kNever);
        capacityLine = capacityText(points, aggregateLength, hint);
        (site == 2 ? findings.warnings : findings.seriousErrors) = 1;
    }
    keepOnly(airspaceList, entries);
    writeNDB(asmain, airspaceList.size(), blob.data(), aggregateLength, capacityLine);
    return findings;
}
