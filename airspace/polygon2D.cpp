#include "polygon2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kEps = GRAPHICS_COMPUTATION_EPSILON;
constexpr double kEps2 = GRAPHICS_COMPUTATION_EPSILON2;

bool in_unit_range(double t) {
    return t >= -kEps && t <= 1 + kEps;
}

}  // namespace

// ---------------------------------------------------------------------------------
// vector2D, point2D

vector2D& vector2D::operator+=(const vector2D& v) {
    x += v.x;
    y += v.y;
    return *this;
}

vector2D& vector2D::operator-=(const vector2D& v) {
    x -= v.x;
    y -= v.y;
    return *this;
}

vector2D& vector2D::operator*=(double s) {
    x *= s;
    y *= s;
    return *this;
}

double vector2D::magnitude() const {
    return std::sqrt(x * x + y * y);
}

vector2D& vector2D::normalize() {
    const double m = magnitude();
    // Written so that a NaN length fails too: a direction of NaNs is no direction.
    if (!(m >= kEps)) throw zero_vector();
    x /= m;
    y /= m;
    return *this;
}

double vector2D::rightness(const vector2D& v) const {
    vector2D s = *this;
    vector2D w = v;
    s.normalize();
    w.normalize();
    const double c = w.x * s.y - w.y * s.x;
    const double d = w.dot(s);
    if (d >= 0) return c;
    // Beyond a right angle the pseudo-angle keeps growing towards +-2, so that a
    // reversal ranks as the sharpest left turn.
    return c > kEps ? 2 - c : -2 - c;
}

double point2D::distance(const point2D& p) const {
    return std::sqrt(distance_squared(p));
}

double point2D::distance_squared(const point2D& p) const {
    const double dx = x - p.x;
    const double dy = y - p.y;
    return dx * dx + dy * dy;
}

void point2D::set_max_xy(const point2D& p) {
    x = std::max(x, p.x);
    y = std::max(y, p.y);
}

void point2D::set_min_xy(const point2D& p) {
    x = std::min(x, p.x);
    y = std::min(y, p.y);
}

point2D& point2D::operator+=(const vector2D& v) {
    x += v.x;
    y += v.y;
    return *this;
}

point2D& point2D::operator-=(const vector2D& v) {
    x -= v.x;
    y -= v.y;
    return *this;
}

// ---------------------------------------------------------------------------------
// ray2D

void ray2D::set(const point2D& o, const vector2D& d, bool isFinite) {
    origin = o;
    dir = d;
    finite = isFinite;
}

void ray2D::set(const point2D& from, const point2D& to, bool isFinite) {
    set(from, to - from, isFinite);
}

double ray2D::get_dist(const point2D& p) const {
    if (dir.magnitude_squared() < kEps2) throw vector2D::zero_vector();
    if (std::fabs(dir.x) >= std::fabs(dir.y)) return (p.x - origin.x) / dir.x;
    return (p.y - origin.y) / dir.y;
}

double ray2D::intersect_dist(const ray2D& r) const {
    const double den = dir.x * r.dir.y - dir.y * r.dir.x;
    const double ox = r.origin.x - origin.x;
    const double oy = r.origin.y - origin.y;
    if (std::fabs(den) >= kEps) {
        const double t = (r.dir.y * ox - r.dir.x * oy) / den;
        if (finite && !in_unit_range(t)) throw no_intersection();
        if (r.finite) {
            const point2D p = at(t);
            const double u = std::fabs(r.dir.x) >= std::fabs(r.dir.y)
                                 ? (p.x - r.origin.x) / r.dir.x
                                 : (p.y - r.origin.y) / r.dir.y;
            if (!in_unit_range(u)) throw no_intersection();
        }
        return t;
    }
    // Parallel.
    if (std::fabs(dir.x * oy - dir.y * ox) >= kEps || dir.magnitude_squared() < kEps2 ||
        r.dir.magnitude_squared() < kEps2)
        throw no_intersection();
    if (!finite && !r.finite) throw collinear();
    const double t0 = get_dist(r.origin);
    const double t1 = get_dist(r.origin + r.dir);
    const double m = std::min(t0, t1);
    if (!finite) return m;
    if (!r.finite) return std::max(m, 0.0);
    if (in_unit_range(m)) return m;
    if (m < -kEps && std::max(t0, t1) >= -kEps) return 0;
    throw no_intersection();
}

// ---------------------------------------------------------------------------------
// polygon2D: the vertex list

polygon2D::polygon2D(const polygon2D& other) {
    copy_from(other);
}

polygon2D::polygon2D(polygon2D&& other) noexcept
    : num_points(other.num_points),
      first_point(other.first_point),
      last_point(other.last_point),
      top_right(other.top_right),
      bottom_left(other.bottom_left) {
    other.num_points = 0;
    other.first_point = other.last_point = nullptr;
    other.top_right = other.bottom_left = point2D();
}

polygon2D& polygon2D::operator=(const polygon2D& other) {
    if (this != &other) {
        clear();
        copy_from(other);
    }
    return *this;
}

polygon2D& polygon2D::operator=(polygon2D&& other) noexcept {
    if (this != &other) {
        clear();
        std::swap(num_points, other.num_points);
        std::swap(first_point, other.first_point);
        std::swap(last_point, other.last_point);
        std::swap(top_right, other.top_right);
        std::swap(bottom_left, other.bottom_left);
    }
    return *this;
}

polygon2D::~polygon2D() {
    clear();
}

void polygon2D::copy_from(const polygon2D& other) {
    for (const ppoint_list& n : other) insert_point(last_point, n.point, n.is_visible);
    // The box may be wider than the vertices (deleted vertices do not shrink it).
    top_right = other.top_right;
    bottom_left = other.bottom_left;
}

void polygon2D::clear() {
    while (first_point) {
        ppoint_list* n = first_point;
        first_point = n->next;
        delete n;
    }
    last_point = nullptr;
    num_points = 0;
    top_right = bottom_left = point2D();
}

void polygon2D::widen_box(const point2D& p) {
    if (num_points == 1) {
        top_right = bottom_left = p;
    } else {
        top_right.set_max_xy(p);
        bottom_left.set_min_xy(p);
    }
}

void polygon2D::add_point(const point2D& p) {
    insert_point(last_point, p, true);
}

polygon2D::ppoint_list* polygon2D::insert_point(ppoint_list* after, const point2D& p,
                                                bool visible) {
    ppoint_list* n = new ppoint_list;
    n->point = p;
    n->is_visible = visible;
    if (after) {
        n->next = after->next;
        after->next = n;
    } else {
        n->next = first_point;
        first_point = n;
    }
    if (!n->next) last_point = n;
    ++num_points;
    widen_box(p);
    return n;
}

void polygon2D::delete_point_after(ppoint_list* node) {
    ppoint_list* victim = node ? node->next : first_point;
    if (!victim) return;
    if (node)
        node->next = victim->next;
    else
        first_point = victim->next;
    if (last_point == victim) last_point = node;
    delete victim;
    --num_points;
}

void polygon2D::remove_last_point() {
    if (!first_point) return;
    ppoint_list* before = nullptr;
    for (ppoint_list* n = first_point; n->next; n = n->next) before = n;
    delete_point_after(before);
}

bool polygon2D::contains(const point2D& p) const {
    return std::any_of(begin(), end(), [&](const ppoint_list& n) { return n.point == p; });
}

double polygon2D::signed_area2() const {
    double sum = 0;
    for (const ppoint_list& n : *this) {
        const point2D& q = successor(&n)->point;
        sum += n.point.x * q.y - q.x * n.point.y;
    }
    return sum;
}

bool polygon2D::intersection_info::operator<(const intersection_info& o) const {
    if (std::fabs(t - o.t) > kEps) return t < o.t;
    return r1.dir.rightness(r2.dir) > o.r1.dir.rightness(o.r2.dir);
}

// ---------------------------------------------------------------------------------
// polygon2D::add: the union walk

namespace {

using Node = polygon2D::ppoint_list;
using Crossing = polygon2D::intersection_info;

const Node* next_of(const polygon2D& poly, const Node* n) {
    return n->next ? n->next : &*poly.begin();
}

// Where the finite `ray` meets the edge from s to e, as a parameter on the ray.
// A crossing on the edge's end vertex belongs to the next edge, so every vertex is
// met exactly once; the start of a short edge gets at least epsilon of distance as
// slack so that this hand-over never drops a crossing.
// Parallel and collinearity tests compare angles and distances, not raw products:
// the corners of consecutive corridor legs are computed, and long collinear edges
// must not turn into a crossing at a random place. A collinear edge running the
// same way is met where it starts, or at the end of the ray when it started behind
// and goes on beyond; one running the other way leads nowhere ahead.
bool cross_edge(const ray2D& ray, const point2D& s, const point2D& e, double& t) {
    const vector2D d = ray.dir;
    const vector2D f = e - s;
    const double dLen = d.magnitude();
    const double fLen = f.magnitude();
    if (!(fLen >= kEps) || !(dLen >= kEps)) return false;
    const vector2D o = s - ray.origin;
    const double den = d.det(f);
    if (std::fabs(den) > kEps * dLen * fLen) {
        t = o.det(f) / den;
        const double u = o.det(d) / den;
        const double startSlack = std::max(kEps, kEps / fLen);
        if (!(u >= -startSlack && u <= 1) || !in_unit_range(t)) return false;
    } else {
        if (!(std::fabs(d.det(o)) < kEps * dLen) || d.dot(f) <= 0) return false;
        const double ts = o.dot(d) / (dLen * dLen);
        const double te = (e - ray.origin).dot(d) / (dLen * dLen);
        if (ts > kEps) {
            if (ts > 1 + kEps) return false;
            t = ts;
        } else if (te > 1 + kEps) {
            t = 1;
        } else {
            return false;
        }
    }
    return std::isfinite(t) && !(ray.at(t) == e);
}

// Appends every crossing of `ray` (an edge or part of an edge of polygon
// `rayPoly`) with the edges of `poly`, except with the ray's own edge.
void find_intersections(const ray2D& ray, int rayPoly, const polygon2D& poly, int polyIndex,
                        std::vector<Crossing>& out) {
    for (const Node& n : poly) {
        const point2D& s = n.point;
        const point2D& e = next_of(poly, &n)->point;
        const ray2D edge(s, e, true);
        if (polyIndex == rayPoly && s == ray.origin &&
            (edge.dir - ray.dir).magnitude_squared() < kEps2)
            continue;
        double t = 0;
        if (!cross_edge(ray, s, e, t)) continue;
        Crossing c;
        c.t = t;
        c.pt = &n;
        c.poly_index = polyIndex;
        c.r1 = ray;
        c.r2 = edge;
        out.push_back(c);
    }
}

// Where the walk leaves its edge: the nearest crossing ahead, and among crossings
// at one point the edge turning furthest right (the order of
// intersection_info::operator<, which compares within a tolerance and so is no
// strict weak ordering: hence a scan, not a sort by it). Before the end of the
// edge the walk goes on straight when every crossed edge turns left of it: such an
// edge belongs to an outline that touches this one from inside. A collinear edge is
// taken: it is met only once, at the near end of the overlap.
// `closing` is set when the crossing falls on `home`, the first point of the walk.
const Crossing* next_turn(std::vector<Crossing>& crossings, const point2D& home, bool& closing) {
    closing = false;
    std::erase_if(crossings, [](const Crossing& c) { return c.t <= kEps; });
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.t < b.t; });
    for (std::size_t i = 0; i < crossings.size();) {
        const Crossing* best = &crossings[i];
        double bestRight = -std::numeric_limits<double>::infinity();
        std::size_t j = i;
        for (; j < crossings.size() && crossings[j].t - crossings[i].t <= kEps; ++j) {
            const double r = crossings[j].r1.dir.rightness(crossings[j].r2.dir);
            if (r > bestRight) {
                bestRight = r;
                best = &crossings[j];
            }
        }
        if (best->r1.at(best->t) == home) {
            closing = true;
            return best;
        }
        if (crossings[j - 1].t >= 1 - kEps || bestRight >= -kEps) return best;
        i = j;
    }
    return nullptr;
}

enum class Where { kOutside, kInside, kBorder };

bool on_segment(const point2D& p, const point2D& a, const point2D& b) {
    const vector2D ab = b - a;
    const double len2 = ab.magnitude_squared();
    if (len2 < kEps2) return p == a;
    const double u = std::clamp((p - a).dot(ab) / len2, 0.0, 1.0);
    return p == a + ab * u;
}

// Point location by the even-odd rule, with the outline itself as the border.
Where locate(const polygon2D& poly, const point2D& p) {
    bool inside = false;
    for (const Node& n : poly) {
        const point2D& a = n.point;
        const point2D& b = next_of(poly, &n)->point;
        if (on_segment(p, a, b)) return Where::kBorder;
        if ((a.y > p.y) != (b.y > p.y)) {
            const double xCross = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < xCross) inside = !inside;
        }
    }
    return inside ? Where::kInside : Where::kOutside;
}

// Whether `inner` lies within `outer`, for two outlines that do not cross.
bool lies_within(const polygon2D& outer, const polygon2D& inner) {
    bool allOnBorder = true;
    for (const Node& n : inner) {
        const Where w = locate(outer, n.point);
        if (w == Where::kInside) return true;
        if (w == Where::kOutside) allOnBorder = false;
    }
    if (!allOnBorder) return false;
    // Every vertex on the border: the same outline, or one drawn along it inside or
    // outside; the middles of the edges tell.
    for (const Node& n : inner) {
        const point2D& a = n.point;
        const point2D& b = next_of(inner, &n)->point;
        if (locate(outer, a + (b - a) * 0.5) == Where::kOutside) return false;
    }
    return true;
}

polygon2D reversed(const polygon2D& poly) {
    polygon2D r;
    for (const Node& n : poly) r.insert_point(nullptr, n.point, n.is_visible);
    return r;
}

class UnionWalk {
  public:
    UnionWalk(const polygon2D& a, const polygon2D& b, polygon2D& result)
        : polys{&a, &b}, result(result) {}

    // Traces the union into result; throws as polygon2D::add.
    void run() {
        start();
        for (int step = 1;; ++step) {
            if (step > polygon2D::kMaxWalkSteps) throw polygon2D::loop_limit();
            if (advance()) break;
        }
        if (changedPolygon) return;
        if (lies_within(*polys[startPoly], *polys[1 - startPoly])) return;
        throw polygon2D::no_overlap();
    }

  private:
    // The walk starts at the lowest of the leftmost vertices: it lies on the outline
    // of the union whatever the polygons share. Where several edges leave it, the
    // union's outline (counter-clockwise) leaves along the most clockwise one.
    void start() {
        const point2D* v = nullptr;
        for (const polygon2D* p : polys)
            for (const Node& n : *p)
                if (!v || n.point.x < v->x || (n.point.x == v->x && n.point.y < v->y)) v = &n.point;
        const point2D origin = *v;
        double bestAngle = std::numeric_limits<double>::infinity();
        startPoly = 0;
        node = &*polys[0]->begin();
        for (int i = 0; i < 2; ++i) {
            for (const Node& n : *polys[i]) {
                if (!(n.point == origin)) continue;
                const Node* m = leave(*polys[i], &n, origin);
                if (!m) continue;
                const vector2D d = next_of(*polys[i], m)->point - origin;
                const double angle = std::atan2(d.y, d.x);
                if (angle < bestAngle) {
                    bestAngle = angle;
                    startPoly = i;
                    node = m;
                }
            }
        }
        active = startPoly;
        result.add_point(origin);
    }

    // The last of the vertices equal to `at` from n on, or null when the whole
    // polygon collapses onto that point.
    static const Node* leave(const polygon2D& poly, const Node* n, const point2D& at) {
        for (int i = 0; i < poly.get_num_points(); ++i) {
            const Node* next = next_of(poly, n);
            if (!(next->point == at)) return n;
            n = next;
        }
        return nullptr;
    }

    // One step along the active polygon; true when the outline has closed.
    bool advance() {
        const polygon2D& poly = *polys[active];
        const Node* next = next_of(poly, node);
        const point2D from = result.last_node()->point;
        const ray2D ray(from, next->point, true);
        crossings.clear();
        if (ray.dir.magnitude_squared() >= kEps2) {
            find_intersections(ray, active, *polys[1 - active], 1 - active, crossings);
            find_intersections(ray, active, poly, active, crossings);
        }
        bool closing = false;
        if (const Crossing* c = next_turn(crossings, result.first_node()->point, closing)) {
            if (closing) return true;
            const point2D x = ray.at(c->t);
            if (!(x == from)) result.add_point(x);
            if (c->poly_index != active) changedPolygon = true;
            active = c->poly_index;
            node = c->pt;
            return false;
        }
        const point2D& v = next->point;
        node = next;
        if (v == result.first_node()->point) return true;
        if (v == from) return false;
        if (result.get_num_points() >= 2 && v == before_last()) {
            result.remove_last_point();  // the walk went back along a spike
            return false;
        }
        result.add_point(v);
        return false;
    }

    point2D before_last() const {
        const Node* before = nullptr;
        for (const Node& n : result) {
            if (!n.next) break;
            before = &n;
        }
        return before->point;
    }

    const polygon2D* polys[2];
    polygon2D& result;
    std::vector<Crossing> crossings;
    int startPoly = 0;
    int active = 0;
    const Node* node = nullptr;
    bool changedPolygon = false;
};

}  // namespace

void polygon2D::add(const polygon2D& poly, polygon2D& result) const {
    if (num_points < 2 || poly.num_points < 2) {
        result.clear();
        return;
    }
    // The walk keeps the union on its left, so it needs both outlines
    // counter-clockwise; a clockwise one is walked as its reverse.
    polygon2D flippedA, flippedB;
    const polygon2D* a = this;
    const polygon2D* b = &poly;
    if (signed_area2() < 0) a = &(flippedA = reversed(*this));
    if (poly.signed_area2() < 0) b = &(flippedB = reversed(poly));
    polygon2D outline;
    try {
        UnionWalk(*a, *b, outline).run();
    } catch (...) {
        result.clear();
        throw;
    }
    result = std::move(outline);
}
