/*
 * Prints the current map data image held by PF_MapDataAccessor as text: the header, then each
 * airspace summary with its shape records, and one line per airspace of a chosen type. Summaries
 * are copied out one at a time by readSummary, which stops a loop at the first summary that would
 * run past readableBytes(). Shape records come from a ShapeRecordCursor bounded by the same limit.
 * The stream operators nest: a summary prints its bounding box, then each record, which is printed
 * as a polygon or a conic according to its type word. An image must be set before a summary is
 * printed.
 */
#include "mapdataD.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string_view>

#include "n_assert.h"

namespace {
const char* const kBanner =
    "==============================  Airspace dump  ==============================";

// The stored name: raw device characters up to the first 0, at most 12.
std::string_view storedName(const AirSpaceSummary& s) {
    // A name that fills all 12 characters has no terminating 0, so the length bound ends the scan
    // rather than the 0.
    std::size_t n = 0;
    while (n < AirSpaceSummary::kNameLength && s.name[n] != 0) ++n;
    return std::string_view(s.name, n);
}

std::string_view withoutLeadingBlanks(const char* text) {
    std::string_view v(text);
    // find_first_not_of returns npos when the text is all blanks; taking the min with size() turns
    // that into removing everything, so "   " gives an empty view.
    v.remove_prefix(std::min(v.find_first_not_of(' '), v.size()));
    return v;
}

// Copies summary i of the current image, if it lies within the readable bytes.
bool readSummary(unsigned i, AirSpaceSummary& s) {
    const NAVmapHeaderT* hdr = PF_MapDataAccessor::GetMapHdr();
    // The offset is computed in size_t, so a large index cannot wrap; for example, ASarrayOffset
    // 90 and i 2 give at = 90 + 64 = 154, which needs at least 186 readable bytes.
    const std::size_t at = std::size_t{hdr->ASarrayOffset} + sizeof s * i;
    // Testing at first keeps the subtraction that follows from underflowing.
    if (at > PF_MapDataAccessor::readableBytes() ||
        PF_MapDataAccessor::readableBytes() - at < sizeof s)
        return false;
    // The summary is copied into the caller's object instead of being used in place, so later code
    // works on a local copy of it.
    std::memcpy(static_cast<void*>(&s), reinterpret_cast<const std::uint8_t*>(hdr) + at, sizeof s);
    return true;
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const MapXYpointBASE& p) {
    return os << "<Mxy=" << p.Get_X() << "," << p.Get_Y() << ">";
}

std::ostream& operator<<(std::ostream& os, const Map_XY_BoundingBox& box) {
    return os << "BoundingBox[lowerLeft=" << box.lowerLeft << ", upperRight=" << box.upperRight
              << "]\n";
}

std::ostream& operator<<(std::ostream& os, const NAVmapHeaderT& hdr) {
    return os << "AScnt=" << hdr.AScnt << "\n"
              << "aggregateLength=" << hdr.aggregateLength
              << ", ASarrayOffset=" << hdr.ASarrayOffset
              << ", shapeArrayOffset=" << hdr.shapeArrayOffset << "\n";
}

std::ostream& operator<<(std::ostream& os, const PolygonStorage& poly) {
    os << "Poly[";
    for (std::size_t i = 0, n = poly.PointCount(); i < n; ++i) {
        if (i > 0) os << ",";
        os << poly.GetPoint(i);
    }
    return os << "]\n";
}

std::ostream& operator<<(std::ostream& os, const ConicSplineStorage& conic) {
    return os << "Conic[start" << conic.start << ", finish" << conic.finish << ", arcControl"
              << conic.arcControl << "]\n";
}

std::ostream& operator<<(std::ostream& os, const BaseShapeStorage* shape) {
    switch (shape->GetType()) {
        case BaseShapeStorage::Polygon:
            return os << *static_cast<const PolygonStorage*>(shape);
        case BaseShapeStorage::ConicSpline:
            return os << *static_cast<const ConicSplineStorage*>(shape);
        default:
            return os;
    }
}

std::ostream& operator<<(std::ostream& os, const AirSpaceSummary& s) {
    if (!PF_MapDataAccessor::airspaceDataAvailable())
        navASSERTfail("PF_MapDataAccessor::airspaceDataAvailable()", "mapdataD", 115);
    const NAVmapHeaderT* hdr = PF_MapDataAccessor::GetMapHdr();

    os << "\n"
       << "Airspace[" << storedName(s) << "]"
       << ", closed=" << (s.nonClosedAirspace() ? "No" : "Yes") << ", airspaceType=" << s.type()
       << "\n"
       << s.boundingBox << "contains " << unsigned{s.shapeCnt} << " shapes, starting at offset "
       << s.shapeStorageHandle << ":\n";

    // The cursor starts at the summary's shapeStorageHandle, counted from shapeArrayOffset. A
    // record that does not fit ends the list without any message.
    ShapeRecordCursor cursor(reinterpret_cast<const std::uint8_t*>(hdr),
                             PF_MapDataAccessor::readableBytes(), hdr->shapeArrayOffset, s);
    const BaseShapeStorage* record;
    while (cursor.next(record)) os << record;
    return os;
}

void DumpCompleteMapData(std::ostream& os) {
    if (!PF_MapDataAccessor::airspaceDataAvailable()) {
        os << "== No airspace data to dump ==\n";
        return;
    }
    os << kBanner << "\n" << *PF_MapDataAccessor::GetMapHdr() << "\n";
    AirSpaceSummary s;
    // The loop ends after AScnt summaries, or earlier at the first summary that lies outside the
    // readable bytes.
    for (unsigned i = 0; i < PF_MapDataAccessor::airSpaceSummaryCnt() && readSummary(i, s); ++i)
        os << s;
    os << kBanner << "\n";
}

int DumpSpecificAirspaceType(std::ostream& os, const char* title, AirspaceTypeT type) {
    if (!PF_MapDataAccessor::airspaceDataAvailable()) return 0;
    int count = 0;
    AirSpaceSummary s;
    for (unsigned i = 0; i < PF_MapDataAccessor::airSpaceSummaryCnt() && readSummary(i, s); ++i) {
        if (s.type() != type) continue;
        // The formatted altitudes are printed with their leading blanks removed.
        os << title << storedName(s) << "("
           << withoutLeadingBlanks(FormatMapAltitude(s.floor).c_str()) << "-"
           << withoutLeadingBlanks(FormatMapAltitude(s.ceiling).c_str()) << ")\n";
        ++count;
    }
    return count;
}

int DumpWarnOnUnknownAirspaceTypes(std::ostream& os) {
    return DumpSpecificAirspaceType(os, "Warning: Unknown Airspace Type for: ", UnknownAirspace);
}

int DumpWarnOnBadKeywordAirspaceTypes(std::ostream& os) {
    return DumpSpecificAirspaceType(os, "Warning: BadKeyword in Airspace Type: ", BadKeyword);
}
