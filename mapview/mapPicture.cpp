/*
 * Builds a MapPicture from one checked MapSource and finds where labels go on traced outlines.
 * PictureOf points PF_MapDataAccessor at its own copy of the image only while ReadOutlines runs.
 * LabelPoint tries the centroid from DoubleSignedArea first and falls back to a row's widest
 * stretch, then to the half-way point.
 */
#include "mapPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mapdata.h"

namespace {

// Walks the line twice, first for its total length and then down to half of it. For
// (0,0),(4,0),(4,3) the total is 7, and 3.5 falls in the first segment at share 0.875, giving
// (3.5,0). Zero-length segments are skipped, and a line with no length returns its first point.
MapPointD halfway(const std::vector<MapPointD>& line) {
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        total += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    double left = total / 2;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double step = std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
        if (step >= left && step > 0) {
            const double share = left / step;
            return {line[i - 1].x + (line[i].x - line[i - 1].x) * share,
                    line[i - 1].y + (line[i].y - line[i - 1].y) * share};
        }
        left -= step;
    }
    return line.front();
}

// Even-odd rule over a closed traced outline (last point = first point).
bool inside(const std::vector<MapPointD>& ring, MapPointD p) {
    bool in = false;
    for (std::size_t i = 1; i < ring.size(); ++i) {
        const MapPointD& a = ring[i - 1];
        const MapPointD& b = ring[i];
        // An edge counts only when exactly one of its ends lies above p, so horizontal edges never
        // reach the division; the crossing must also lie to the right of p.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            in = !in;
    }
    return in;
}

// The middle of the widest inside stretch of the row at height y, if the row meets the
// outline.
bool middleOfRow(const std::vector<MapPointD>& ring, double y, MapPointD& out) {
    std::vector<double> xs;
    for (std::size_t i = 1; i < ring.size(); ++i) {
        const MapPointD& a = ring[i - 1];
        const MapPointD& b = ring[i];
        if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    // Under the even-odd rule the sorted crossings pair up as entry and exit, so each pair (0,1),
    // (2,3) and so on is a stretch inside the outline.
    std::sort(xs.begin(), xs.end());
    double widest = -1;
    for (std::size_t i = 1; i < xs.size(); i += 2) {
        if (xs[i] - xs[i - 1] > widest) {
            widest = xs[i] - xs[i - 1];
            out = {(xs[i] + xs[i - 1]) / 2, y};
        }
    }
    return widest >= 0;
}

}  // namespace

MapPicture PictureOf(const MapSource& source, const std::string& title) {
    MapPicture picture;
    picture.title = title;
    picture.clipKm = source.clipKm;
    // The accessor is set to this local copy and cleared again before the copy goes out of scope.
    std::vector<std::uint8_t> image = source.image;
    NAVmapHeaderT hdr;
    std::memcpy(static_cast<void*>(&hdr), image.data(), sizeof hdr);
    picture.home = NavLatLongPoint(hdr.mapHomePoint.latitude, hdr.mapHomePoint.longitude);
    PF_MapDataAccessor::SetBlobAddress(image.data(), image.size());
    picture.airspaces = ReadOutlines();
    PF_MapDataAccessor::SetBlobAddress(nullptr, 0);
    picture.airspacesInImage = picture.airspaces.size();
    return picture;
}

// Shoelace sum. For the square (0,0),(1,0),(1,1),(0,1),(0,0) the terms are 0, 1, 1 and 0, giving
// 2.
double DoubleSignedArea(const std::vector<MapPointD>& line) {
    double sum = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        sum += line[i - 1].x * line[i].y - line[i].x * line[i - 1].y;
    return sum;
}

MapPointD LabelPoint(const std::vector<MapPointD>& line, bool closed) {
    // A closed outline of fewer than three points encloses nothing.
    const double area2 = DoubleSignedArea(line);
    if (!closed || line.size() < 4 || std::fabs(area2) < 1e-9) return halfway(line);
    double cx = 0, cy = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double f = line[i - 1].x * line[i].y - line[i].x * line[i - 1].y;
        cx += (line[i - 1].x + line[i].x) * f;
        cy += (line[i - 1].y + line[i].y) * f;
    }
    // The sums equal six times the area times the centroid, and 3 * area2 is six times the area.
    const MapPointD centroid{cx / (3 * area2), cy / (3 * area2)};
    if (inside(line, centroid)) return centroid;
    MapPointD row{0, 0};
    if (middleOfRow(line, centroid.y, row)) return row;
    return halfway(line);
}
