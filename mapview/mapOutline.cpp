/*
 * Reads each airspace of the map data image into an AirspaceOutline and turns its pieces into
 * lines of map points. ReadOutlines copies every summary out of the image that PF_MapDataAccessor
 * points at, decodes its name with DeviceTextToUtf8, and collects its polygon vertices and conic
 * records as OutlinePieces. TraceOutline then walks those pieces, sampling each curved conic
 * through ShapeOfConic and PointOnConic. The accessor must point at a sound image while
 * ReadOutlines runs; the outlines keep the names and points by value. NameMatches compares a name
 * a user typed with the stored name.
 */
#include "mapOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An arc of a larger radius (40,000 km) is no circle any map of the instrument can tell
// from its chord.
constexpr double kLongestRadius = 1e6;

MapPointD toD(const MapXYpointBASE& p) {
    return {double(p.Get_X()), double(p.Get_Y())};
}

double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

// A full name field holds no zero byte, so the scan stops at the first zero or after kNameLength
// bytes, whichever comes first.
AirspaceOutline readSummary(unsigned index, const AirSpaceSummary& s) {
    AirspaceOutline a;
    a.index = index;
    std::size_t n = 0;
    while (n < AirSpaceSummary::kNameLength && s.name[n] != 0) ++n;
    a.name = DeviceTextToUtf8(std::string_view(s.name, n));
    a.typeNumber = s.type();
    a.floor = s.floor;
    a.ceiling = s.ceiling;
    a.closed = !s.nonClosedAirspace();
    return a;
}

// A polygon record adds one vertex piece for each of its points, and a conic record adds one conic
// piece; a record of any other type adds nothing. The cursor is given the readable limit as well
// as the summary.
void readShapes(const std::uint8_t* image, std::size_t limit, std::uint32_t shapeArrayOffset,
                const AirSpaceSummary& s, std::vector<OutlinePiece>& pieces) {
    ShapeRecordCursor cursor(image, limit, shapeArrayOffset, s);
    const BaseShapeStorage* record;
    while (cursor.next(record)) {
        if (record->GetType() == BaseShapeStorage::Polygon) {
            const auto* poly = static_cast<const PolygonStorage*>(record);
            for (std::size_t k = 0, n = poly->PointCount(); k < n; ++k)
                pieces.push_back({false, poly->GetPoint(k), {0, 0}, {0, 0}});
        } else if (record->GetType() == BaseShapeStorage::ConicSpline) {
            const auto* conic = static_cast<const ConicSplineStorage*>(record);
            pieces.push_back({true, conic->start, conic->finish, conic->arcControl});
        }
    }
}

// Encodes a code point below 0x10000 as one to three UTF-8 bytes; every caller here passes such a
// point.
void appendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Worked example, a quarter circle of radius 100 with start (100,0), control (100,100) and finish
// (0,100). The tangents are (0,100) and (-100,0), and their cross product 10000 is positive, so
// the arc runs counter-clockwise. Their cosine is 0, so the sweep is pi/2, the weight cos(pi/4) is
// about 0.707 and the radius 100 / tan(pi/4) is 100.
ConicShape ShapeOfConic(const MapXYpointBASE& start, const MapXYpointBASE& finish,
                        const MapXYpointBASE& control) {
    const MapPointD s = toD(start), f = toD(finish), c = toD(control);
    ConicShape shape{true, 1, 0, false, 0};
    const double tsx = c.x - s.x, tsy = c.y - s.y;  // the tangent at the start ...
    const double tfx = f.x - c.x, tfy = f.y - c.y;  // ... and at the finish
    const double turn = cross(tsx, tsy, tfx, tfy);
    // Collinear or coinciding points keep the defaults: straight, weight 1, no sweep.
    if (turn == 0) return shape;
    // The tangent turns by the sweep of the arc: pi less the angle at the control point.
    const double ts = std::hypot(tsx, tsy), tf = std::hypot(tfx, tfy);
    // Rounding can push the quotient just past plus or minus one, where acos has no real value.
    const double cosTurn = std::clamp((tsx * tfx + tsy * tfy) / (ts * tf), -1.0, 1.0);
    const double sweep = std::acos(cosTurn);
    shape.straight = false;
    shape.weight = std::cos(sweep / 2);
    // A left turn of the tangent is a counter-clockwise arc.
    shape.sweep = turn > 0 ? sweep : -sweep;
    // On a circle each tangent is radius times tan(sweep/2) long, so the mean of the two tangents
    // gives the radius.
    shape.radius = (ts + tf) / 2 / std::tan(sweep / 2);
    // Tangents within one map unit of each other count as equal, which allows for the rounding of
    // the converters.
    shape.circular = std::fabs(ts - tf) <= 1 && shape.radius < kLongestRadius;
    return shape;
}

MapPointD PointOnConic(const MapXYpointBASE& start, const MapXYpointBASE& finish,
                       const MapXYpointBASE& control, double weight, double t) {
    const MapPointD s = toD(start), f = toD(finish), c = toD(control);
    const double a = (1 - t) * (1 - t), b = 2 * weight * t * (1 - t), e = t * t;
    const double d = a + b + e;  // at least 1/2: the weight is not negative
    return {(a * s.x + b * c.x + e * f.x) / d, (a * s.y + b * c.y + e * f.y) / d};
}

std::vector<AirspaceOutline> ReadOutlines() {
    const NAVmapHeaderT* hdr = PF_MapDataAccessor::GetMapHdr();
    const auto* image = reinterpret_cast<const std::uint8_t*>(hdr);
    const std::size_t limit = PF_MapDataAccessor::readableBytes();
    std::vector<AirspaceOutline> list;
    for (unsigned i = 0; i < PF_MapDataAccessor::airSpaceSummaryCnt(); ++i) {
        const std::size_t at = std::size_t{hdr->ASarrayOffset} + sizeof(AirSpaceSummary) * i;
        // Stops at the first summary that would reach past the readable bytes. The test subtracts
        // from the limit, so the offset plus the size is never formed and cannot wrap.
        if (at > limit || limit - at < sizeof(AirSpaceSummary)) break;
        AirSpaceSummary s;
        // Copied out byte by byte, so nothing is assumed about the alignment of the summary within
        // the image.
        std::memcpy(static_cast<void*>(&s), image + at, sizeof s);
        list.push_back(readSummary(i, s));
        // The shapes go into the outline just pushed, so list.back() is this airspace.
        readShapes(image, limit, hdr->shapeArrayOffset, s, list.back().pieces);
    }
    return list;
}

std::vector<MapPointD> TraceOutline(const AirspaceOutline& airspace, double maxStepDegrees) {
    std::vector<MapPointD> line;
    // Drops a point equal to the last one kept, so a vertex that repeats the finish of the conic
    // before it appears only once.
    auto add = [&line](MapPointD p) {
        if (line.empty() || line.back().x != p.x || line.back().y != p.y) line.push_back(p);
    };
    const double maxStep = maxStepDegrees * 3.141592653589793 / 180;
    for (const OutlinePiece& piece : airspace.pieces) {
        add(toD(piece.start));
        if (!piece.conic) continue;
        const ConicShape conic = ShapeOfConic(piece.start, piece.finish, piece.control);
        if (!conic.straight) {
            // Equal steps of the parameter turn through unequal angles: up to 1.06 times
            // the mean in a quarter circle, 1.24 times in a half.
            const int steps = std::max(1, int(std::ceil(std::fabs(conic.sweep) / maxStep * 1.25)));
            for (int k = 1; k < steps; ++k)
                add(PointOnConic(piece.start, piece.finish, piece.control, conic.weight,
                                 double(k) / steps));
        }
        add(toD(piece.finish));
    }
    // The closing point goes through add, so it is left out when the line already ends on its
    // first point.
    if (airspace.closed && line.size() > 1) add(line.front());
    return line;
}

std::string DeviceTextToUtf8(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Control bytes and 0x7F fail this test and reach the default case, which gives U+FFFD.
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
            continue;
        }
        switch (c) {
            case 0xBA:
                appendUtf8(out, 0xF6);
                break;  // o-umlaut
            case 0xBB:
                appendUtf8(out, 0xFC);
                break;  // u-umlaut
            case 0xC0:
                appendUtf8(out, 0xE4);
                break;  // a-umlaut
            case 0xC1:
                appendUtf8(out, 0xE5);
                break;  // a-ring
            case 0xD6:
                out += ' ';
                break;  // non-breaking space
            default:
                appendUtf8(out, 0xFFFD);
                break;
        }
    }
    return out;
}

bool NameMatches(const AirspaceOutline& airspace, std::string_view wanted) {
    // Cut after 12 characters, counting the lead bytes of UTF-8 sequences.
    std::size_t end = 0;
    // The loop ends with end at the lead byte of the first character past the limit. A two-byte
    // UTF-8 letter counts once, because only its lead byte passes the test.
    for (int chars = 0; end < wanted.size(); ++end) {
        if ((static_cast<unsigned char>(wanted[end]) & 0xC0) != 0x80 &&
            ++chars > int(AirSpaceSummary::kNameLength))
            break;
    }
    wanted = wanted.substr(0, end);
    // Equal byte lengths make a byte-by-byte comparison enough; only ASCII letters fold case, so
    // umlauts must match exactly.
    if (wanted.size() != airspace.name.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (asciiLower(wanted[i]) != asciiLower(airspace.name[i])) return false;
    return true;
}
