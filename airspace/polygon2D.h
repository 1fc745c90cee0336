// Plane geometry in double precision for airway corridors: points, vectors, rays
// and segments, and polygons kept as linked vertex lists, whose main operation is
// the union of two overlapping polygons (polygon2D::add).
//
// Coordinates carry no unit here (the corridor code uses map units). Two points are
// equal when their squared distance is below GRAPHICS_COMPUTATION_EPSILON2.
//
// Errors are thrown as the empty classes vector2D::zero_vector,
// ray2D::no_intersection, ray2D::collinear, polygon2D::no_overlap and
// polygon2D::loop_limit; none of them derives from std::exception.
#pragma once

#include <cstddef>
#include <iterator>

constexpr double GRAPHICS_COMPUTATION_EPSILON = 1e-6;    // distances, parameters, products
constexpr double GRAPHICS_COMPUTATION_EPSILON2 = 1e-12;  // squared distances

class vector2D {
  public:
    class zero_vector {};

    double x = 0;
    double y = 0;

    vector2D() = default;
    vector2D(double x_, double y_) : x(x_), y(y_) {}

    vector2D operator+(const vector2D& v) const { return {x + v.x, y + v.y}; }
    vector2D operator-(const vector2D& v) const { return {x - v.x, y - v.y}; }
    vector2D operator-() const { return {-x, -y}; }
    vector2D operator*(double s) const { return {x * s, y * s}; }
    vector2D& operator+=(const vector2D& v);
    vector2D& operator-=(const vector2D& v);
    vector2D& operator*=(double s);

    double dot(const vector2D& v) const { return x * v.x + y * v.y; }
    // Cross product x * v.y - y * v.x: positive when v turns left of this vector.
    double det(const vector2D& v) const { return x * v.y - y * v.x; }
    double magnitude() const;
    double magnitude_squared() const { return x * x + y * y; }

    // Scales to length 1; throws zero_vector when the length is below epsilon.
    vector2D& normalize();
    // The vector turned 90 degrees clockwise: (y, -x).
    vector2D get_right_perpendicular() const { return {y, -x}; }

    // How far v turns right of this vector, as a pseudo-angle: 0 straight on, 1 a
    // right angle to the right, up to 2 for a full turn back on the right side; -1 a
    // right angle to the left, down to -2 for a reversal. Throws zero_vector when
    // either vector is (nearly) zero.
    double rightness(const vector2D& v) const;
};

inline vector2D operator*(double s, const vector2D& v) {
    return v * s;
}

class point2D {
  public:
    double x = 0;
    double y = 0;

    point2D() = default;
    point2D(double x_, double y_) : x(x_), y(y_) {}

    double distance(const point2D& p) const;
    double distance_squared(const point2D& p) const;
    bool is_within_distance(const point2D& p, double dist) const {
        return distance_squared(p) <= dist * dist;
    }
    // Component-wise maximum or minimum with p, in place (box corners).
    void set_max_xy(const point2D& p);
    void set_min_xy(const point2D& p);

    // Equal within GRAPHICS_COMPUTATION_EPSILON2 squared distance.
    bool operator==(const point2D& p) const {
        return distance_squared(p) < GRAPHICS_COMPUTATION_EPSILON2;
    }

    point2D operator+(const vector2D& v) const { return {x + v.x, y + v.y}; }
    point2D operator-(const vector2D& v) const { return {x - v.x, y - v.y}; }
    point2D& operator+=(const vector2D& v);
    point2D& operator-=(const vector2D& v);
    vector2D operator-(const point2D& p) const { return {x - p.x, y - p.y}; }
};

// A line through origin in direction dir; when finite, the segment from origin to
// origin + dir, i.e. parameters 0 to 1 (with epsilon tolerance).
class ray2D {
  public:
    class no_intersection {};
    class collinear {};

    point2D origin;
    vector2D dir;
    bool finite = false;

    ray2D() = default;
    ray2D(const point2D& o, const vector2D& d, bool isFinite = false)
        : origin(o), dir(d), finite(isFinite) {}
    ray2D(const point2D& from, const point2D& to, bool isFinite = true)
        : origin(from), dir(to - from), finite(isFinite) {}

    void set(const point2D& o, const vector2D& d, bool isFinite = false);
    void set(const point2D& from, const point2D& to, bool isFinite = true);

    point2D at(double t) const { return origin + dir * t; }

    // Parameter t on this ray where it meets r. Throws no_intersection when they do
    // not meet within the finite parts, collinear when both are infinite and lie on
    // one line. Parallel rays on one line meet at the nearest end of the overlap.
    double intersect_dist(const ray2D& r) const;
    point2D intersect(const ray2D& r) const { return at(intersect_dist(r)); }

    // Parameter of p along the ray, measured on the larger axis of dir; throws
    // vector2D::zero_vector for a zero direction.
    double get_dist(const point2D& p) const;
};

class polygon2D {
  public:
    class no_overlap {};
    class loop_limit {};

    // The walk of add() gives up after this many steps.
    static constexpr int kMaxWalkSteps = 1000;

    struct ppoint {
        point2D point;
        bool is_visible = true;
    };
    struct ppoint_list : ppoint {
        ppoint_list* next = nullptr;
    };

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ppoint_list;
        using difference_type = std::ptrdiff_t;
        using pointer = const ppoint_list*;
        using reference = const ppoint_list&;

        const_iterator() = default;
        explicit const_iterator(const ppoint_list* n) : node(n) {}
        reference operator*() const { return *node; }
        pointer operator->() const { return node; }
        const_iterator& operator++() {
            node = node->next;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            node = node->next;
            return old;
        }
        bool operator==(const const_iterator& o) const { return node == o.node; }

      private:
        const ppoint_list* node = nullptr;
    };

    polygon2D() = default;
    polygon2D(const polygon2D& other);
    polygon2D(polygon2D&& other) noexcept;
    polygon2D& operator=(const polygon2D& other);
    polygon2D& operator=(polygon2D&& other) noexcept;
    ~polygon2D();

    // Removes every vertex and resets the box to zero.
    void clear();
    // Appends a visible vertex.
    void add_point(const point2D& p);
    // Inserts a vertex after the node `after` (null: at the front); returns the node.
    ppoint_list* insert_point(ppoint_list* after, const point2D& p, bool visible = true);
    // Removes the vertex after `node` (null: the first vertex); no-op at the end.
    void delete_point_after(ppoint_list* node);
    void remove_last_point();

    int get_num_points() const { return num_points; }
    std::size_t size() const { return static_cast<std::size_t>(num_points); }
    bool empty() const { return num_points == 0; }

    // True when one of the vertices equals p; the interior is not tested.
    bool contains(const point2D& p) const;

    // Box of the vertices inserted since the last clear(); deleting a vertex does not
    // shrink it.
    const point2D& get_top_right() const { return top_right; }
    const point2D& get_bottom_left() const { return bottom_left; }
    vector2D get_width_height() const { return top_right - bottom_left; }

    const_iterator begin() const { return const_iterator(first_point); }
    const_iterator end() const { return const_iterator(); }
    ppoint_list* first_node() { return first_point; }
    ppoint_list* last_node() { return last_point; }

    // Union of this polygon and poly, traced along the outside, into result (which
    // is cleared first; it may be this polygon or poly). Polygons with fewer than two
    // vertices give an empty result. Both should be simple; a pinched outline (as
    // the union of two polygons that touch at a point) is fine, one that crosses
    // itself may make the walk give up. Either orientation is accepted; the result
    // runs counter-clockwise (x east, y north) from its lowest leftmost vertex, and
    // is the outer outline: a hole that the two enclose is filled.
    // Throws no_overlap (result empty) when the two are disjoint or only touch from
    // outside without the walk crossing over, and loop_limit (result empty) when the
    // outline does not close within kMaxWalkSteps steps.
    void add(const polygon2D& poly, polygon2D& result) const;

    // Twice the signed area: positive for counter-clockwise vertex order.
    double signed_area2() const;

    struct intersection_info {
        double t = 0;                     // parameter along r1
        const ppoint_list* pt = nullptr;  // start node of the crossed edge
        int poly_index = 0;               // which of the two polygons
        ray2D r1;                         // the searching ray
        ray2D r2;                         // the crossed edge, finite
        // Smaller t first; within epsilon, the edge turning more to the right of r1.
        bool operator<(const intersection_info& o) const;
    };

  private:
    void copy_from(const polygon2D& other);
    void widen_box(const point2D& p);
    const ppoint_list* successor(const ppoint_list* n) const {
        return n->next ? n->next : first_point;
    }

    int num_points = 0;
    ppoint_list* first_point = nullptr;
    ppoint_list* last_point = nullptr;
    point2D top_right;
    point2D bottom_left;
};
