/*
 * Builds airway corridor polygons from a chain of centre-line points. Airway owns a doubly linked
 * list of AirwaySegment. compute_border_points must run from head to tail, because each segment
 * reads its previous segment's direction vectors and writes that segment's end corners as well as
 * its own start corners. get_airway_polygons checks the points, computes all corners, cuts the
 * chain at a switchback and recomputes, then emits one outline per leg. ASPolygonList is a
 * separate, owning doubly linked list of polygons with limits, whose merge unions polygons of
 * equal floor.
 */
#include "airway.h"

#include <cmath>
#include <utility>

#include "n_assert.h"

namespace {

constexpr double kEps = GRAPHICS_COMPUTATION_EPSILON;
constexpr double kEps2 = GRAPHICS_COMPUTATION_EPSILON2;

// |sin| of the turn below which a turn backwards counts as a switchback: 0.5 is a
// turn of more than 150 degrees.
constexpr double kSwitchbackSine = 0.5;

bool finite(const point2D& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

// ---------------------------------------------------------------------------------
// AirwaySegment

AirwaySegment::AirwaySegment(const point2D& origin, double width, const MapAltitudeT& floor,
                             const MapAltitudeT& ceiling)
    : m_origin(origin), m_width(width), m_ceiling(ceiling), m_floor(floor) {}

// The links and derived vectors keep their member defaults: null and a default vector2D.
AirwaySegment::AirwaySegment(const AirwaySegment& other) {
    copy_fields(other);
}

AirwaySegment& AirwaySegment::operator=(const AirwaySegment& other) {
    if (this != &other) {
        // Cleared so that an assigned segment matches a copy-constructed one and keeps no links
        // into another airway.
        m_next = m_prev = nullptr;
        m_direction = m_direction_norm = m_right_perpendicular = m_right_border_offset = vector2D();
        copy_fields(other);
    }
    return *this;
}

void AirwaySegment::copy_fields(const AirwaySegment& other) {
    m_origin = other.m_origin;
    m_width = other.m_width;
    m_ceiling = other.m_ceiling;
    m_floor = other.m_floor;
    m_right_border_point1 = other.m_right_border_point1;
    m_left_border_point1 = other.m_left_border_point1;
    m_right_border_point2 = other.m_right_border_point2;
    m_left_border_point2 = other.m_left_border_point2;
}

void AirwaySegment::compute_border_points() {
    // The last point has no leg of its own; its corners come from the previous leg's offset and
    // direction.
    if (!m_next) {
        // A lone point with neither neighbour.
        if (!m_prev) throw too_few_airway_segments();
        // End point: a square cap reaching the previous leg's width beyond it.
        const AirwaySegment& p = *m_prev;
        const vector2D cap = p.m_direction_norm * p.m_width;
        m_right_border_point1 = m_origin + p.m_right_border_offset;
        m_left_border_point1 = m_origin - p.m_right_border_offset;
        m_right_border_point2 = m_right_border_point1 + cap;
        m_left_border_point2 = m_left_border_point1 + cap;
        // These are the previous leg's end corners, so the last leg reaches one width beyond the
        // last point.
        m_prev->m_right_border_point2 = m_right_border_point2;
        m_prev->m_left_border_point2 = m_left_border_point2;
        return;
    }
    m_direction = m_next->m_origin - m_origin;
    m_direction_norm = m_direction;
    m_direction_norm.normalize();  // throws zero_vector for two equal points
    // Direction north (0, 1) gives (1, 0), east, which is to the right of travel.
    m_right_perpendicular = vector2D(m_direction_norm.y, -m_direction_norm.x);
    m_right_border_offset = m_right_perpendicular * m_width;

    // The first point sets only its start corners; its end corners are written when the next
    // segment is computed.
    if (!m_prev) {
        // Start point: a square cap reaching the width before it.
        const point2D back = m_origin - m_direction_norm * m_width;
        m_right_border_point1 = back + m_right_border_offset;
        m_left_border_point1 = back - m_right_border_offset;
        return;
    }

    AirwaySegment& p = *m_prev;
    // Its magnitude is |sin| of the turn between the two unit directions.
    const double cross =
        p.m_direction_norm.y * m_direction_norm.x - m_direction_norm.y * p.m_direction_norm.x;
    // A negative dot product is a turn of more than 90 degrees, and |sin| below 0.5 makes it more
    // than 150. A 160-degree turn has |sin| 0.34 and throws; a 120-degree turn has 0.87 and is
    // joined.
    if (p.m_direction_norm.dot(m_direction_norm) < 0 && std::fabs(cross) < kSwitchbackSine)
        throw switchback_error();

    // Points on the previous leg's border lines and on this leg's border lines, all level with
    // this airway point.
    const point2D prevRight = m_origin + p.m_right_border_offset;
    const point2D prevLeft = m_origin - p.m_right_border_offset;
    point2D ownRight = m_origin + m_right_border_offset;
    point2D ownLeft = m_origin - m_right_border_offset;
    vector2D reach = m_direction;
    if (!m_next->m_next) {
        // The next point ends the airway: this leg reaches on into its end cap.
        const vector2D cap = m_direction_norm * m_width;
        // Moving along this leg's direction keeps the point on the same border line, so the corner
        // found is unchanged; the longer reach lets the inner-corner check count the cap.
        ownRight += cap;
        ownLeft += cap;
        reach += cap;
    }
    try {
        m_right_border_point1 = intersect_prev(prevRight, ownRight, reach);
        // The previous leg now ends exactly where this one starts.
        p.m_right_border_point2 = m_right_border_point1;
    } catch (const no_usable_intersection&) {
        p.m_right_border_point2 = prevRight;  // a bevel
        m_right_border_point1 = ownRight;
    }
    try {
        m_left_border_point1 = intersect_prev(prevLeft, ownLeft, reach);
        p.m_left_border_point2 = m_left_border_point1;
    } catch (const no_usable_intersection&) {
        p.m_left_border_point2 = prevLeft;
        m_left_border_point1 = ownLeft;
    }
}

point2D AirwaySegment::intersect_prev(const point2D& prev_perp_point, const point2D& perp_point,
                                      const vector2D& direction) const {
    // Offset points that coincide, as on a straight continuation, are already the corner.
    if (prev_perp_point.distance_squared(perp_point) < kEps2) return perp_point;
    const AirwaySegment& p = *m_prev;
    const vector2D& pd = p.m_direction_norm;
    const vector2D& d = m_direction_norm;
    const vector2D q = perp_point - prev_perp_point;
    // den is the cross product of the two unit directions, the sine of the turn; near zero the
    // legs are parallel.
    const double den = pd.x * d.y - d.x * pd.y;
    if (std::fabs(den) < kEps) {
        // Parallel lines are one line only if q runs along pd; degenerate directions also count as
        // no corner.
        if (std::fabs(q.y * pd.x - q.x * pd.y) >= kEps || pd.magnitude_squared() < kEps2 ||
            d.magnitude_squared() < kEps2)
            throw no_usable_intersection();
        return perp_point;  // one straight line
    }
    // Solves prev_perp_point + pd t = perp_point + d s for t by crossing with d. Because pd has
    // length 1, t is the distance along the previous leg.
    const double t = (q.x * d.y - q.y * d.x) / den;
    const point2D corner = prev_perp_point + pd * t;
    // Previous leg north, this leg east, width w: the left side gives t = w and corner origin +
    // (-w, w), the outer side. The right side gives t = -w and corner origin + (w, -w), w back
    // along the previous leg.
    if (t >= -kEps) return corner;  // the outer side of the turn
    // Inner side: the corner is back along both legs and must stay within them.
    const double t2 = t * t;
    // |t| may not exceed the previous leg's length nor this leg's reach.
    if (t2 <= p.m_direction.magnitude_squared() && t2 <= direction.magnitude_squared())
        return corner;
    throw no_usable_intersection();
}

// ---------------------------------------------------------------------------------
// Airway

point2D& Airway::point_array_t::front() {
    // These accessors stop through n_assert on an empty array or an index out of range.
    n_assert(!m_points.empty());
    return m_points.front();
}

point2D& Airway::point_array_t::back() {
    n_assert(!m_points.empty());
    return m_points.back();
}

point2D& Airway::point_array_t::operator[](std::size_t i) {
    n_assert(i < m_points.size());
    return m_points[i];
}

const point2D& Airway::point_array_t::operator[](std::size_t i) const {
    n_assert(i < m_points.size());
    return m_points[i];
}

void Airway::add_segment(const AirwaySegment& segment) {
    AirwaySegment* s = new AirwaySegment(segment);
    // The copy constructor carries the source's corners; clearing them keeps them out of this
    // airway until compute_all runs.
    s->m_right_border_point1 = s->m_left_border_point1 = point2D();
    s->m_right_border_point2 = s->m_left_border_point2 = point2D();
    // With no tail the list was empty, and the new segment becomes the head as well.
    s->m_prev = m_tail;
    if (m_tail)
        m_tail->m_next = s;
    else
        m_head = s;
    m_tail = s;
    ++m_num_airway_segments;
}

void Airway::erase_to_end(AirwaySegment* segment) {
    if (!segment) return;
    // The chain ends before `segment`, which must belong to this airway; a null segment does
    // nothing.
    m_tail = segment->m_prev;
    if (m_tail)
        m_tail->m_next = nullptr;
    else
        m_head = nullptr;
    while (segment) {
        AirwaySegment* next = segment->m_next;
        delete segment;
        --m_num_airway_segments;
        segment = next;
    }
}

void Airway::get_centerline_points(point_array_t& points) const {
    points.clear();
    points.reserve(static_cast<std::size_t>(m_num_airway_segments));
    for (const AirwaySegment* s = m_head; s; s = s->m_next) points.push_back(s->m_origin);
}

void Airway::check_segments() const {
    for (const AirwaySegment* s = m_head; s; s = s->m_next) {
        // Written so that NaN fails too. A width of zero or less would give
        // corridors without area or turned inside out.
        if (!finite(s->m_origin) || !(s->m_width > 0) || !std::isfinite(s->m_width))
            throw invalid_segment();
    }
}

// Every pass starts at the head, because a cut changes the end corners of the segment before the
// new last point. vector2D::zero_vector is not caught here and leaves.
AirwaySegment* Airway::compute_all() {
    for (AirwaySegment* s = m_head; s; s = s->m_next) {
        try {
            s->compute_border_points();
        } catch (const AirwaySegment::switchback_error&) {
            // Segments after this one are left uncomputed.
            return s;
        }
    }
    return nullptr;
}

namespace {

// Where the edges a0-a1 and b0-b1 cross strictly inside both, if they do.
bool proper_crossing(const point2D& a0, const point2D& a1, const point2D& b0, const point2D& b1,
                     point2D& at) {
    const vector2D a = a1 - a0;
    const vector2D b = b1 - b0;
    const double den = a.det(b);
    // Parallel edges, or edges near parallel relative to their lengths, have no crossing.
    if (std::fabs(den) <= kEps * a.magnitude() * b.magnitude()) return false;
    const vector2D o = b0 - a0;
    // t runs along a and u along b, from a0 + a t = b0 + b u. Both must lie strictly inside their
    // edges, kEps from either end.
    const double t = o.det(b) / den;
    const double u = o.det(a) / den;
    if (!(t > kEps && t < 1 - kEps && u > kEps && u < 1 - kEps)) return false;
    at = a0 + a * t;
    return true;
}

// The outline of one leg. When a short leg between two turns puts an end corner
// behind a start corner, the quadrilateral crosses itself; of its two loops the
// one running clockwise is the leg turned inside out, and is left out.
polygon2D leg_outline(const AirwaySegment& s) {
    const point2D q[4] = {s.m_right_border_point1, s.m_right_border_point2, s.m_left_border_point2,
                          s.m_left_border_point1};
    polygon2D outline;
    // first = 0 tests the two side edges against each other; first = 1 tests the end edge against
    // the start edge.
    for (int first = 0; first < 2; ++first) {
        point2D x;
        // Edges q[first]-q[first+1] and q[first+2]-q[first+3 mod 4].
        const point2D& a0 = q[first];
        const point2D& a1 = q[first + 1];
        const point2D& b0 = q[first + 2];
        const point2D& b1 = q[(first + 3) % 4];
        if (!proper_crossing(a0, a1, b0, b1, x)) continue;
        // The loops are a0 x b1 and x a1 b0; keep the counter-clockwise one.
        const double loop1 = (x - a0).det(b1 - a0);
        if (loop1 > 0) {
            outline.add_point(a0);
            outline.add_point(x);
            outline.add_point(b1);
        } else {
            outline.add_point(x);
            outline.add_point(a1);
            outline.add_point(b0);
        }
        // Only the first crossing found is handled, and the leg becomes a triangle.
        return outline;
    }
    // With no crossing the four corners are kept in the order of q.
    for (const point2D& p : q) outline.add_point(p);
    return outline;
}

}  // namespace

bool Airway::get_airway_polygons(ASPolygonList& polygons) {
    // Checked before any polygon is added.
    if (m_num_airway_segments < 2) throw too_few_points();
    check_segments();
    bool cut = false;
    // A cut makes the switchback point the new last point, so it gets an end cap instead of a
    // turn; compute_all then runs again from the head.
    while (AirwaySegment* s = compute_all()) {
        // A switchback ends the airway at the point where it turns back.
        erase_to_end(s->m_next);
        if (m_num_airway_segments < 2) throw too_few_points();
        cut = true;
    }
    // Stops at the last point, which has no leg; the earlier check ensures that the head has a
    // next.
    for (const AirwaySegment* s = m_head; s->m_next; s = s->m_next) {
        ASPolygonList::ASPolygon leg;
        // A leg takes the limits of the point it starts from.
        leg.m_ceiling = s->m_ceiling;
        leg.m_floor = s->m_floor;
        leg.m_polygon = leg_outline(*s);
        polygons.push_back(leg);
    }
    return !cut;
}

// ---------------------------------------------------------------------------------
// ASPolygonList

ASPolygonList::iterator ASPolygonList::insert(iterator pos, const ASPolygon& poly) {
    ASPolygon* p = new ASPolygon;
    // The fields of poly are copied, but not its links, which are set below.
    p->m_ceiling = poly.m_ceiling;
    p->m_floor = poly.m_floor;
    p->m_polygon = poly.m_polygon;
    ASPolygon* next = pos.get();
    // At end() (null) the new polygon goes after the current last one.
    ASPolygon* prev = next ? next->m_prev : m_last_poly;
    p->m_next = next;
    p->m_prev = prev;
    if (prev)
        prev->m_next = p;
    else
        m_first_poly = p;
    if (next)
        next->m_prev = p;
    else
        m_last_poly = p;
    ++m_numPolygons;
    return {p, this};
}

ASPolygonList::iterator ASPolygonList::erase(iterator pos) {
    ASPolygon* p = pos.get();
    n_assert(p != nullptr);
    ASPolygon* next = p->m_next;
    if (p->m_prev)
        p->m_prev->m_next = next;
    else
        m_first_poly = next;
    if (next)
        next->m_prev = p->m_prev;
    else
        m_last_poly = p->m_prev;
    delete p;
    --m_numPolygons;
    // Returns the following polygon so that a walk can go on from it.
    return {next, this};
}

void ASPolygonList::clear() {
    while (m_first_poly) erase(begin());
}

void ASPolygonList::set(const ASPolygonList& other) {
    // Without this check, clearing would leave nothing to copy.
    if (this == &other) return;
    clear();
    for (const ASPolygon& p : other) push_back(p);
}

void ASPolygonList::merge() {
    for (ASPolygon* a = m_first_poly; a; a = a->m_next) {
        // Polygons of fewer than three vertices are skipped, both as a and as b.
        if (a->m_polygon.get_num_points() < 3) continue;
        for (ASPolygon* b = a->m_next; b;) {
            // Only floors are compared; a merged polygon keeps a's ceiling.
            if (b->m_floor == a->m_floor && b->m_polygon.get_num_points() >= 3) {
                try {
                    polygon2D joined;
                    a->m_polygon.add(b->m_polygon, joined);
                    // a is replaced only after add has succeeded; on no_overlap its polygon stays
                    // as it was.
                    a->m_polygon = std::move(joined);
                    // erase returns the polygon after b, which is tried next against the grown a;
                    // polygons already passed over are not tried again.
                    b = erase(iterator(b, this)).get();
                    continue;
                } catch (const polygon2D::no_overlap&) {
                    // Apart: b stays for a later polygon or on its own.
                }
            }
            b = b->m_next;
        }
    }
}

void ASPolygonList::merge(ASPolygonList& other) {
    // Moving a list into itself would never empty `other`, so it is merged in place.
    if (this == &other) return merge();
    while (!other.empty()) {
        // The front is copied into this list and then destroyed in `other`.
        push_back(other.front());
        other.pop_front();
    }
    merge();
}
