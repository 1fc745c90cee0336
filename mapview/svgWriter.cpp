// The SVG picture. Everything is drawn in pixels (north up, one scale for x and y), with
// presentation attributes rather than a style sheet, so that any SVG reader shows it
// the same and nothing outside the file is needed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <ostream>
#include <sstream>

#include "airspaceStyle.h"
#include "coordint.h"
#include "mapPicture.h"
#include "mapProjection.h"

namespace {

constexpr double kMapPx = 900;  // the longer side of the map
constexpr double kMarginPx = 24;
constexpr double kTopPx = 48;      // below the title
constexpr double kLegendPx = 300;  // the legend's column
constexpr double kLegendRowPx = 20;
// The converters keep nothing beyond 1250 km of home, whatever clip distance they were
// given: a larger clip box would only shrink the picture.
constexpr int kLongestClipKm = 1250;

std::string num(double v) {
    if (std::fabs(v) < 0.05) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string xmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct Extent {
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    bool empty() const { return minX > maxX; }
    void add(MapPointD p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
};

// Map units to pixels of the map's frame.
struct Frame {
    Extent view;
    double scale = 1;  // pixels per map unit
    double left = kMarginPx, top = kTopPx;
    double width() const { return (view.maxX - view.minX) * scale; }
    double height() const { return (view.maxY - view.minY) * scale; }
    MapPointD px(MapPointD m) const {
        return {left + (m.x - view.minX) * scale, top + (view.maxY - m.y) * scale};
    }
    std::string at(MapPointD m) const {
        const MapPointD p = px(m);
        return num(p.x) + " " + num(p.y);
    }
};

// The clip box as the converters test it: +-clipKm of latitude and of longitude (at
// the home latitude) about home, traced along its edges in map units.
std::vector<MapPointD> clipBoxOutline(const MapProjection& projection, int clipKm) {
    const std::int32_t cm = std::min(clipKm, kLongestClipKm) * 100000;
    const NavLatLongPoint& home = projection.Home();
    const std::int32_t north = site_latitudeFromDY(cm), east = site_longitudeFromDXDY(cm, 0);
    const std::int32_t south = 2 * home.latitude - north, west = 2 * home.longitude - east;
    const std::int32_t corners[5][2] = {
        {south, west}, {south, east}, {north, east}, {north, west}, {south, west}};
    std::vector<MapPointD> line;
    constexpr int kSteps = 16;
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < kSteps; ++k) {
            const double share = double(k) / kSteps;
            const double lat = corners[c][0] + (corners[c + 1][0] - corners[c][0]) * share;
            const double lon = corners[c][1] + (corners[c + 1][1] - corners[c][1]) * share;
            line.push_back(projection.ToMap(
                NavLatLongPoint(static_cast<std::int32_t>(lat), static_cast<std::int32_t>(lon))));
        }
    }
    line.push_back(line.front());
    return line;
}

struct Scene {
    const MapPicture& picture;
    MapProjection projection;
    std::vector<std::vector<MapPointD>> traced;  // per airspace
    std::vector<MapPointD> clipBox;              // empty: none
    Frame frame;
};

void frameTheView(Scene& scene) {
    Extent& e = scene.frame.view;
    for (const auto& line : scene.traced)
        for (const MapPointD& p : line) e.add(p);
    if (scene.picture.wholeMap || e.empty()) {
        e.add({0, 0});
        for (const MapPointD& p : scene.clipBox) e.add(p);
    }
    // At least 2 km across, and a margin of 4 % about what is shown.
    const double least = 2 * kMapUnitsPerKm;
    const double w = std::max(e.maxX - e.minX, least), h = std::max(e.maxY - e.minY, least);
    const double cx = (e.minX + e.maxX) / 2, cy = (e.minY + e.maxY) / 2;
    e.minX = cx - w * 0.54, e.maxX = cx + w * 0.54;
    e.minY = cy - h * 0.54, e.maxY = cy + h * 0.54;
    scene.frame.scale = kMapPx / std::max(e.maxX - e.minX, e.maxY - e.minY);
}

// A conic drawn from the pen at its start: a circular one as the arc it is, any other as
// the cubic Bezier segment that follows it to within 0.03 % of its size, with the same
// end points and tangents.
std::string conicPath(const OutlinePiece& piece, const Frame& f) {
    const ConicShape conic = ShapeOfConic(piece.start, piece.finish, piece.control);
    const MapPointD s{double(piece.start.x), double(piece.start.y)};
    const MapPointD e{double(piece.finish.x), double(piece.finish.y)};
    const MapPointD c{double(piece.control.x), double(piece.control.y)};
    if (conic.straight) return "L" + f.at(e);
    if (conic.circular) {
        // SVG's y grows downwards, so its angles grow clockwise: sweep flag 1 is a
        // clockwise arc, which the map's negative sweep is.
        const std::string r = num(conic.radius * f.scale);
        return "A" + r + " " + r + " 0 0 " + (conic.sweep < 0 ? "1 " : "0 ") + f.at(e);
    }
    const double k = 4.0 / 3.0 * conic.weight / (1 + conic.weight);
    return "C" + f.at({s.x + k * (c.x - s.x), s.y + k * (c.y - s.y)}) + " " +
           f.at({e.x + k * (c.x - e.x), e.y + k * (c.y - e.y)}) + " " + f.at(e);
}

std::string pathOf(const AirspaceOutline& a, const Frame& f) {
    std::string d;
    const MapXYpointBASE* pen = nullptr;
    for (const OutlinePiece& piece : a.pieces) {
        if (!pen) {
            d += "M" + f.at({double(piece.start.x), double(piece.start.y)});
        } else if (!(piece.start == *pen)) {
            d += " L" + f.at({double(piece.start.x), double(piece.start.y)});
        }
        pen = &piece.start;
        if (!piece.conic) continue;
        d += " " + conicPath(piece, f);
        pen = &piece.finish;
    }
    if (a.closed && !d.empty()) d += " Z";
    return d;
}

std::string describe(const AirspaceOutline& a) {
    return a.name + ": " + StyleOfType(a.typeNumber).label + ", " + LimitText(a.floor) + " to " +
           LimitText(a.ceiling);
}

// Large areas first, so that smaller ones lie on top and keep their titles under the
// pointer; lines last.
std::vector<std::size_t> drawingOrder(const Scene& scene) {
    const auto& list = scene.picture.airspaces;
    std::vector<double> area(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        area[i] = list[i].closed ? std::fabs(DoubleSignedArea(scene.traced[i])) : -1;
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&area](std::size_t a, std::size_t b) { return area[a] > area[b]; });
    return order;
}

void writeAirspaces(std::ostream& os, const Scene& scene) {
    os << "<g id=\"airspaces\" stroke-linejoin=\"round\">\n";
    for (std::size_t i : drawingOrder(scene)) {
        const AirspaceOutline& a = scene.picture.airspaces[i];
        if (a.pieces.empty()) continue;
        const char* colour = StyleOfType(a.typeNumber).colour;
        os << "<path d=\"" << pathOf(a, scene.frame) << "\" stroke=\"" << colour << "\"";
        if (a.closed)
            os << " fill=\"" << colour << "\" fill-opacity=\"0.2\" stroke-width=\"1.5\"";
        else
            os << " fill=\"none\" stroke-width=\"2.5\"";
        os << "><title>" << xmlText(describe(a)) << "</title></path>\n";
    }
    os << "</g>\n";
}

// A name is placed where it about fits: on an outline at least half as wide on the
// screen as the name (6 pixels a letter) and as high as its letters, or on a line at
// least half as long. Any other keeps its name in the title shown under the pointer.
bool nameFits(const std::vector<MapPointD>& line, const AirspaceOutline& a, const Frame& f) {
    Extent e;
    for (const MapPointD& p : line) e.add(p);
    const double w = (e.maxX - e.minX) * f.scale, h = (e.maxY - e.minY) * f.scale;
    std::size_t letters = 0;
    for (char c : a.name) letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const double half = 3.0 * letters;
    return a.closed ? w >= half && h >= 9 : std::max(w, h) >= half;
}

void writeLabels(std::ostream& os, const Scene& scene) {
    os << "<g id=\"names\" font-size=\"11\" text-anchor=\"middle\" fill=\"#202020\" "
          "stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" "
          "paint-order=\"stroke\">\n";
    for (std::size_t i = 0; i < scene.picture.airspaces.size(); ++i) {
        const AirspaceOutline& a = scene.picture.airspaces[i];
        if (scene.traced[i].empty() || a.name.empty() || !nameFits(scene.traced[i], a, scene.frame))
            continue;
        const MapPointD p = scene.frame.px(LabelPoint(scene.traced[i], a.closed));
        os << "<text x=\"" << num(p.x) << "\" y=\"" << num(p.y + 4) << "\">" << xmlText(a.name)
           << "</text>\n";
    }
    os << "</g>\n";
}

std::string polyline(const std::vector<MapPointD>& line, const Frame& f) {
    std::string d;
    for (const MapPointD& p : line) d += (d.empty() ? "M" : " L") + f.at(p);
    return d;
}

void writeHomeAndClip(std::ostream& os, const Scene& scene) {
    const Frame& f = scene.frame;
    if (!scene.clipBox.empty())
        os << "<path id=\"clip-box\" d=\"" << polyline(scene.clipBox, f)
           << "\" fill=\"none\" stroke=\"#404040\" stroke-width=\"1.2\" "
              "stroke-dasharray=\"8 5\"/>\n";
    const MapPointD h = f.px({0, 0});
    os << "<g id=\"home\" stroke=\"#000000\" stroke-width=\"1.5\" fill=\"none\">"
       << "<circle cx=\"" << num(h.x) << "\" cy=\"" << num(h.y) << "\" r=\"6\"/>"
       << "<path d=\"M" << num(h.x - 10) << " " << num(h.y) << " H" << num(h.x + 10) << " M"
       << num(h.x) << " " << num(h.y - 10) << " V" << num(h.y + 10) << "\"/></g>\n";
}

// A bar of a round length (1, 2 or 5 times a power of ten km) near a quarter of the map.
void writeScaleBar(std::ostream& os, const Frame& f) {
    const double pxPerKm = kMapUnitsPerKm * f.scale;
    const double wanted = f.width() / 4 / pxPerKm;
    const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
    double km = decade;
    for (double m : {2.0, 5.0})
        if (m * decade <= wanted) km = m * decade;
    const double x0 = f.left, x1 = f.left + km * pxPerKm, y = f.top + f.height() + 22;
    char label[32];
    std::snprintf(label, sizeof label, "%g km", km);
    os << "<g id=\"scale\" stroke=\"#000000\" stroke-width=\"2\" fill=\"none\">"
       << "<path d=\"M" << num(x0) << " " << num(y - 6) << " V" << num(y) << " H" << num(x1) << " V"
       << num(y - 6) << "\"/></g>\n"
       << "<text x=\"" << num(x1 + 8) << "\" y=\"" << num(y) << "\" font-size=\"12\">" << label
       << "</text>\n";
}

void writeNorthArrow(std::ostream& os, const Frame& f) {
    const double x = f.left + f.width() - 20, y = f.top + 26;
    os << "<g id=\"north\"><path d=\"M" << num(x) << " " << num(y - 16) << " L" << num(x + 7) << " "
       << num(y + 4) << " L" << num(x) << " " << num(y - 2) << " L" << num(x - 7) << " "
       << num(y + 4) << " Z\" fill=\"#000000\"/><text x=\"" << num(x) << "\" y=\"" << num(y + 18)
       << "\" font-size=\"12\" text-anchor=\"middle\">N</text></g>\n";
}

// The legend's rows; returns the height used.
double writeLegend(std::ostream& os, const Scene& scene, double x, double y0) {
    std::map<int, int> types;
    bool anyOpen = false;
    for (const AirspaceOutline& a : scene.picture.airspaces) {
        ++types[a.typeNumber];
        anyOpen = anyOpen || !a.closed;
    }
    double y = y0;
    auto row = [&](const std::string& symbol, const std::string& text) {
        os << symbol << "<text x=\"" << num(x + 30) << "\" y=\"" << num(y + 11) << "\">"
           << xmlText(text) << "</text>\n";
        y += kLegendRowPx;
    };
    os << "<g id=\"legend\" font-size=\"12\" fill=\"#202020\">\n";
    row("", "Airspaces (" + std::to_string(scene.picture.airspaces.size()) + ")");
    for (const auto& [type, count] : types) {
        const AirspaceStyle style = StyleOfType(static_cast<std::uint8_t>(type));
        const std::string swatch = "<rect x=\"" + num(x) + "\" y=\"" + num(y) +
                                   "\" width=\"22\" height=\"13\" fill=\"" + style.colour +
                                   "\" fill-opacity=\"0.2\" stroke=\"" + style.colour + "\"/>";
        row(swatch, style.label + " (" + std::to_string(count) + ")");
    }
    if (anyOpen)
        row("<path d=\"M" + num(x) + " " + num(y + 7) +
                " h22\" stroke=\"#000000\" "
                "stroke-width=\"2.5\"/>",
            "open outline: a line");
    y += kLegendRowPx / 2;
    std::ostringstream home;
    home << scene.picture.home;
    row("<circle cx=\"" + num(x + 11) + "\" cy=\"" + num(y + 7) +
            "\" r=\"5\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"/>",
        "Home " + home.str());
    if (scene.clipBox.empty())
        row("", "No clip distance stated");
    else
        row("<path d=\"M" + num(x) + " " + num(y + 7) +
                " h22\" stroke=\"#404040\" "
                "stroke-dasharray=\"8 5\"/>",
            "Clip box \u00b1" + std::to_string(scene.picture.clipKm) + " km about home");
    os << "</g>\n";
    return y - y0;
}

}  // namespace

void WriteSvg(std::ostream& os, const MapPicture& picture) {
    Scene scene{picture, MapProjection(picture.home), {}, {}, {}};
    for (const AirspaceOutline& a : picture.airspaces)
        scene.traced.push_back(TraceOutline(a, kArcStepDegrees));
    if (picture.clipKm > 0) scene.clipBox = clipBoxOutline(scene.projection, picture.clipKm);
    frameTheView(scene);
    const Frame& f = scene.frame;
    const double legendX = f.left + f.width() + 28;
    std::ostringstream legend;
    const double legendHeight = writeLegend(legend, scene, legendX, f.top);
    const double width = legendX + kLegendPx;
    const double height = std::max(f.top + f.height() + 44, f.top + legendHeight + kMarginPx);

    std::string heading = picture.title + ": " + std::to_string(picture.airspaces.size());
    if (picture.airspaces.size() != picture.airspacesInImage)
        heading += " of " + std::to_string(picture.airspacesInImage);
    heading += picture.airspacesInImage == 1 ? " airspace" : " airspaces";
    os << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width) << "\" height=\""
       << num(height) << "\" viewBox=\"0 0 " << num(width) << " " << num(height)
       << "\" font-family=\"sans-serif\">\n"
       << "<title>" << xmlText(heading) << "</title>\n"
       << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
       << "<text x=\"" << num(kMarginPx) << "\" y=\"30\" font-size=\"16\" font-weight=\"bold\">"
       << xmlText(heading) << "</text>\n"
       << "<rect x=\"" << num(f.left) << "\" y=\"" << num(f.top) << "\" width=\"" << num(f.width())
       << "\" height=\"" << num(f.height()) << "\" fill=\"none\" stroke=\"#b0b0b0\"/>\n";
    writeAirspaces(os, scene);
    writeHomeAndClip(os, scene);
    writeLabels(os, scene);
    writeNorthArrow(os, f);
    writeScaleBar(os, f);
    os << legend.str() << "</svg>\n";
}
