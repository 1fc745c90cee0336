// The airspaces of one input file, held between reading and translation into the
// map data image.
//
// A reader appends one AirSpaceDef per airspace to an AirSpaceSite and fills it
// with outline components in drawing order. Ownership runs downwards: the site
// owns its definitions, a definition its components. Geographic points are
// NavLatLongPoint (1/100 arc-second); map points are MapXYpoint (4096 cm units
// from the map home point, the current site origin).
//
// Translation throws: message texts (const char*) from the components, a
// std::string from AirSpaceDef::TranslateToVK40 naming the failed component.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "LLSpoint.h"
#include "mapOutput.h"
#include "mapTypes.h"
#include "mapdata.h"

typedef Generic_BoundingBox<NavLatLongPoint> NavLatLong_BoundingBox;

// Longitude scale (cos of latitude) at the map home point; widens the longitude
// extent of angle arcs. Set together with the site origin.
extern double LongitudeScaleFactor;

// Enables the corridor polygon debug file "airspace_polygons.txt": the centre line and
// the polygons of every airway, in map units, written to g_polygonOutput (not owned;
// null: nowhere). OutputNDB points it at its context's polygonOut while it runs.
extern bool g_enableASPolygonOutput;
extern std::ostream* g_polygonOutput;

// The map coordinates of a geographic point: its east and north offsets from the
// site origin in centimetres, rounded to 4096 cm units and kept in 16 bits.
void MapXY_from_NavLatLongPoint(MapXYpoint& map, const NavLatLongPoint& p);

// The message of a translation that meets the end of the image.
extern const char* const kOutOfShapeSpaceText;

class AirSpaceDef;
// "Error (Out of Shape Space !) translating airspace "<name>" (line <n>)": what
// AirSpaceDef::TranslateToVK40 throws when the image is full.
std::string OutOfShapeSpaceText(const AirSpaceDef& def);

// The most points of one outline (point list): written as polygon records of at most
// 1023 points joined end to end, they fill a map image that holds nothing else.
std::size_t MaxOutlinePoints();

// "Exceeded maximum number of points (<MaxOutlinePoints()>) listed sequentially in one
// airspace": the readers' message for a point beyond that.
const std::string& TooManyPointsText();

class AirspaceComponentBase {
  public:
    virtual ~AirspaceComponentBase() = default;

    // One line, without line end: the text of AppendText.
    virtual void PrintMe(std::ostream& os) const;
    // The same line appended to `out` (the Linux openairconv lists every component).
    virtual void AppendText(std::string& out) const = 0;

    // Writes the component's shape records at pShapeSpace, advancing it, lowering
    // spaceAvail and counting shapeCnt; widens `box` (while firstPoint is set, the
    // first point sets both corners and clears it). Returns the byte length the
    // component needs: more than it wrote means the space ran out. Throws message
    // texts.
    virtual int TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box, std::uint8_t& shapeCnt,
                                char*& pShapeSpace, std::uint32_t& spaceAvail) const = 0;

    // Widens a geographic box by the component's extent.
    virtual void UpdateBoundingBox(NavLatLong_BoundingBox& box) const = 0;
};

std::ostream& operator<<(std::ostream& os, const AirspaceComponentBase& c);

typedef std::vector<NavLatLongPoint> PointListSetTypeT;

// Vertices joined by straight lines, in order.
class AirspacePointList : public AirspaceComponentBase {
  public:
    explicit AirspacePointList(std::size_t roomFor = 8) { ptList.reserve(roomFor); }

    void AddPoint(const NavLatLongPoint& p) { ptList.push_back(p); }
    // AddPoint for a point read from a file: throws TooManyPointsText() when the list
    // already holds MaxOutlinePoints().
    void AddOutlinePoint(const NavLatLongPoint& p);
    void EraseLastPoint();
    void EraseFirstPoint();

    void AppendText(std::string& out) const override;
    // Polygon records of at most 1023 points (PolygonStorage::MaxAllowedPoints()), each
    // starting at the point where the one before ended, so that the device draws one
    // outline; nothing is written unless all of them fit.
    int TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box, std::uint8_t& shapeCnt,
                        char*& pShapeSpace, std::uint32_t& spaceAvail) const override;
    void UpdateBoundingBox(NavLatLong_BoundingBox& box) const override;

    PointListSetTypeT ptList;

  protected:
    void AppendPoints(std::string& out) const;
    // With pointsAreMapXY the points hold map coordinates already (longitude = x,
    // latitude = y); otherwise they are converted from latitude and longitude.
    int WritePolygon(bool pointsAreMapXY, bool& firstPoint, Map_XY_BoundingBox& box,
                     std::uint8_t& shapeCnt, char*& pShapeSpace, std::uint32_t& spaceAvail) const;
};

// A corridor polygon made from an airway: its points hold map coordinates
// (longitude = x, latitude = y), so it has no geographic extent of its own.
class AirwayPolygon : public AirspacePointList {
  public:
    using AirspacePointList::AirspacePointList;

    void AppendText(std::string& out) const override;
    int TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box, std::uint8_t& shapeCnt,
                        char*& pShapeSpace, std::uint32_t& spaceAvail) const override;
};

// One point of an airway centre line with the limits and full width (nautical
// miles) of the leg that starts there; isLastPt marks the airway's last point.
// Writes no shape: the corridor polygons replace it before translation.
class AirwaySegmentPoints : public AirspacePointList {
  public:
    AirwaySegmentPoints(MapAltitudeT floor_, MapAltitudeT ceiling_, double width_)
        : floor(floor_), ceiling(ceiling_), width(width_) {}

    void AppendText(std::string& out) const override;
    int TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box, std::uint8_t& shapeCnt,
                        char*& pShapeSpace, std::uint32_t& spaceAvail) const override;

    MapAltitudeT floor;
    MapAltitudeT ceiling;
    double width;
    bool isLastPt = false;
};

// An arc of radiusNM about center between two bearings in whole degrees,
// measured clockwise from north; a full circle runs from -90 to 270 clockwise.
class AirspaceArcAngle : public AirspaceComponentBase {
  public:
    AirspaceArcAngle() = default;
    AirspaceArcAngle(bool clockwise_, int startDeg, int endDeg, double radius,
                     const NavLatLongPoint& center_)
        : clockwise(clockwise_),
          startAngleDeg(startDeg),
          endAngleDeg(endDeg),
          radiusNM(radius),
          center(center_) {}

    void AppendText(std::string& out) const override;
    int TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box, std::uint8_t& shapeCnt,
                        char*& pShapeSpace, std::uint32_t& spaceAvail) const override;
    void UpdateBoundingBox(NavLatLong_BoundingBox& box) const override;

    bool clockwise = false;
    int startAngleDeg = 0;
    int endAngleDeg = 0;
    double radiusNM = 0;
    NavLatLongPoint center;
};

// An arc about center from the point start to the point end. Throws "Zero radius
// arc !" when start or end falls on the centre in map units.
class AirspaceArcEndpoint : public AirspaceComponentBase {
  public:
    AirspaceArcEndpoint() = default;
    AirspaceArcEndpoint(bool clockwise_, const NavLatLongPoint& center_,
                        const NavLatLongPoint& start_, const NavLatLongPoint& end_)
        : clockwise(clockwise_), center(center_), start(start_), end(end_) {}

    void AppendText(std::string& out) const override;
    int TranslateToVK40(bool& firstPoint, Map_XY_BoundingBox& box, std::uint8_t& shapeCnt,
                        char*& pShapeSpace, std::uint32_t& spaceAvail) const override;
    void UpdateBoundingBox(NavLatLong_BoundingBox& box) const override;

    bool clockwise = false;
    NavLatLongPoint center;
    NavLatLongPoint start;
    NavLatLongPoint end;
};

// One airspace. `name` is in the PC character set; it is cut to 12 device
// characters only when translated.
class AirSpaceDef {
  public:
    AirSpaceDef() = default;
    AirSpaceDef(const AirSpaceDef&) = delete;
    AirSpaceDef& operator=(const AirSpaceDef&) = delete;

    // Appends a component and returns it, still owned by the definition.
    template <class T>
    T* AddComponent(std::unique_ptr<T> component) {
        T* p = component.get();
        airspaceComponentBaseList.push_back(std::move(component));
        return p;
    }

    // Fills the summary (whose shapeStorageHandle the caller has set and whose
    // other bytes are zero) and writes the shape records at pShapeSpace. Returns
    // the number of shape bytes written. Throws a std::string "Error (<message>)
    // translating airspace component:" + line end + the component's text when a
    // component fails, and OutOfShapeSpaceText(*this), one line, when the space runs
    // out: a full image is no fault of the component, whose points can run to tens of
    // kilobytes. Throws a std::string when the type is not a stored airspace type.
    int TranslateToVK40(AirSpaceSummary* pResultASS, char*& pShapeSpace,
                        std::uint32_t& spaceAvail) const;

    // The geographic extent of all components; all zero without components.
    NavLatLong_BoundingBox GetBoundingBox() const;

    // In this order a definition takes 72 bytes, not 80: a file holds thousands.
    std::string name;
    std::vector<std::unique_ptr<AirspaceComponentBase>> airspaceComponentBaseList;
    MapAltitudeT floor;
    MapAltitudeT ceiling;
    AirspaceTypeT type = UnknownAirspace;
    bool openFigure = false;
    int lineNumber = 0;  // the input line where the airspace begins; 0: not from a file
};

// The airspaces of one input file, in input order, which is also the order of
// their records in the map data.
class AirSpaceSite {
  public:
    AirSpaceSite() = default;
    // Bound to a conversion run: OutputNDB() takes its settings and streams from here.
    explicit AirSpaceSite(const MapOutputContext& asmain_);
    AirSpaceSite(const AirSpaceSite&) = delete;
    AirSpaceSite& operator=(const AirSpaceSite&) = delete;

    AirSpaceDef* AddAirspace(std::unique_ptr<AirSpaceDef> def) {
        airspaceList.push_back(std::move(def));
        return airspaceList.back().get();
    }

    // The last step of a conversion (mapBuildNDB.cpp): sets the site origin to the
    // home point, drops airspaces out of reach or outside the clip box, replaces the
    // airway points by corridor polygons, translates everything into one map data
    // image and writes it as NDB "A" lines with a commented header and size report.
    // Warnings (an airway cut short at a sharp turn) go to the report stream, and so
    // does the line on map data that leaves too little room for the context's
    // ndbPoints in a site (counted in the result; the map data is written all the
    // same). Throws (message texts and std::string) before writing anything when the
    // airspaces do not fit the image or a translation fails; a full image is one line
    // naming the airspace, its input line and the clip distance to try.
    MapDataFindings OutputNDB();

    std::vector<std::unique_ptr<AirSpaceDef>> airspaceList;
    std::string comment;

  private:
    MapOutputContext asmain;
};

std::ostream& operator<<(std::ostream& os, const AirSpaceDef& def);
std::ostream& operator<<(std::ostream& os, const AirSpaceSite& site);
std::ostream& operator<<(std::ostream& os, const NavLatLong_BoundingBox& box);
