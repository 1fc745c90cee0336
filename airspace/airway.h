// Airway corridors: an airway centre line with a width becomes one quadrilateral
// per leg (square caps at both ends, joined corners at the turns), and the
// quadrilaterals of equal floor are merged into as few polygons as possible.
//
// All coordinates are map units (4096 cm, x east, y north) held as doubles; widths
// are half the corridor width in the same units.
//
// Use, one airway at a time:
//   Airway awy;
//   awy.add_segment(AirwaySegment(origin, halfWidth, floor, ceiling));  // each point
//   ASPolygonList polys;
//   bool whole = awy.get_airway_polygons(polys);  // false: cut at a switchback
//   polys.merge();                                // may throw polygon2D::loop_limit
//   for (const ASPolygonList::ASPolygon& p : polys) ... p.m_polygon ...
//   awy.clear();
// The vertices of a merged polygon may lie up to the width beyond the centre line
// points, so a caller storing them in fixed-size integers must check the range.
//
// Errors are thrown as empty classes (none derives from std::exception):
//   Airway::too_few_points        fewer than two points, before or after a cut
//   Airway::invalid_segment       a width that is not a positive number, or an
//                                 origin that is not a number
//   vector2D::zero_vector         two equal consecutive points (a leg of no length)
//   polygon2D::loop_limit         from merge(): a union that did not close
// AirwaySegment::switchback_error and AirwaySegment::no_usable_intersection never
// leave get_airway_polygons.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "mapTypes.h"
#include "polygon2D.h"

// One airway point and the leg that starts there. The links and the derived
// vectors belong to the Airway holding the segment: copies leave them cleared.
class AirwaySegment {
  public:
    class switchback_error {};         // a turn sharper than 150 degrees
    class no_usable_intersection {};   // the border lines give no usable corner
    class too_few_airway_segments {};  // an end point without a leg

    AirwaySegment() = default;
    // origin: the airway point; width: half the corridor width.
    AirwaySegment(const point2D& origin, double width, const MapAltitudeT& floor,
                  const MapAltitudeT& ceiling);
    // Copies origin, width, limits and the four border points.
    AirwaySegment(const AirwaySegment& other);
    AirwaySegment& operator=(const AirwaySegment& other);

    // Sets this segment's direction vectors and start corners and the end corners
    // of the previous segment; the previous segment's vectors must be computed.
    // Throws too_few_airway_segments, vector2D::zero_vector (the next point equals
    // this one) and switchback_error.
    void compute_border_points();

    // The corner where the previous leg's border line through prev_perp_point meets
    // this leg's border line through perp_point; `direction` is how far this leg
    // reaches. Throws no_usable_intersection when the lines are parallel without
    // being one line, or the corner lies on the inner side further back than
    // either leg reaches.
    point2D intersect_prev(const point2D& prev_perp_point, const point2D& perp_point,
                           const vector2D& direction) const;

    AirwaySegment* m_next = nullptr;
    AirwaySegment* m_prev = nullptr;
    point2D m_origin;
    double m_width = 0;
    MapAltitudeT m_ceiling;  // limits of the leg that starts here
    MapAltitudeT m_floor;
    vector2D m_direction;            // to the next point
    vector2D m_direction_norm;       // m_direction of length 1
    vector2D m_right_perpendicular;  // to the right of the direction of travel
    vector2D m_right_border_offset;  // m_width * m_right_perpendicular
    point2D m_right_border_point1;   // corners at the start of the leg
    point2D m_left_border_point1;
    point2D m_right_border_point2;  // corners at the end of the leg
    point2D m_left_border_point2;

  private:
    void copy_fields(const AirwaySegment& other);
};

class ASPolygonList;

// A chain of airway points; owns its segments.
class Airway {
  public:
    class too_few_points {};
    class invalid_segment {};

    // A growable array of points.
    class point_array_t {
      public:
        void clear() { m_points.clear(); }
        void resize(std::size_t n) { m_points.resize(n); }
        void reserve(std::size_t n) { m_points.reserve(n); }
        void push_back(const point2D& p) { m_points.push_back(p); }
        std::size_t size() const { return m_points.size(); }
        bool empty() const { return m_points.empty(); }
        point2D& front();
        point2D& back();
        point2D& operator[](std::size_t i);
        const point2D& operator[](std::size_t i) const;

      private:
        std::vector<point2D> m_points;
    };

    Airway() = default;
    Airway(const Airway&) = delete;
    Airway& operator=(const Airway&) = delete;
    ~Airway() { clear(); }

    // Appends a copy of the segment (links, vectors and corners cleared).
    void add_segment(const AirwaySegment& segment);
    // Destroys the given segment and all after it; with the head, all of them.
    void erase_to_end(AirwaySegment* segment);
    void clear() { erase_to_end(m_head); }

    int size() const { return m_num_airway_segments; }
    bool empty() const { return m_num_airway_segments == 0; }
    AirwaySegment* head() const { return m_head; }
    AirwaySegment* tail() const { return m_tail; }

    // Replaces the array's contents with the airway points in order.
    void get_centerline_points(point_array_t& points) const;

    // Appends one quadrilateral per leg to `polygons`, counter-clockwise: right
    // corner at the start, right and left corners at the end, left corner at the
    // start. A turn sharper than 150 degrees ends the airway at that point (the
    // later points are destroyed) and the result is false; otherwise true. Where a
    // short leg between two turns makes the quadrilateral cross itself, the part
    // running backwards is left out (the neighbouring legs cover it).
    // Throws too_few_points, invalid_segment and vector2D::zero_vector; `polygons`
    // is then unchanged.
    bool get_airway_polygons(ASPolygonList& polygons);

  private:
    void check_segments() const;
    // Computes every segment's corners; returns the segment that found a
    // switchback, or null.
    AirwaySegment* compute_all();

    AirwaySegment* m_head = nullptr;
    AirwaySegment* m_tail = nullptr;
    int m_num_airway_segments = 0;
};

// A list of corridor polygons with their limits.
class ASPolygonList {
  public:
    struct ASPolygon {
        MapAltitudeT m_ceiling;
        MapAltitudeT m_floor;
        polygon2D m_polygon;
        ASPolygon* m_prev = nullptr;
        ASPolygon* m_next = nullptr;
    };

    template <typename T>
    class basic_iterator {
      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = ASPolygon;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        basic_iterator() = default;
        basic_iterator(T* p, const ASPolygonList* list) : m_poly(p), m_list(list) {}
        reference operator*() const { return *m_poly; }
        pointer operator->() const { return m_poly; }
        basic_iterator& operator++() {
            m_poly = m_poly->m_next;
            return *this;
        }
        basic_iterator& operator--() {
            m_poly = m_poly ? m_poly->m_prev : m_list->m_last_poly;
            return *this;
        }
        bool operator==(const basic_iterator& o) const { return m_poly == o.m_poly; }
        T* get() const { return m_poly; }

      private:
        T* m_poly = nullptr;
        const ASPolygonList* m_list = nullptr;
    };
    using iterator = basic_iterator<ASPolygon>;
    using const_iterator = basic_iterator<const ASPolygon>;

    ASPolygonList() = default;
    ASPolygonList(const ASPolygonList&) = delete;
    ASPolygonList& operator=(const ASPolygonList&) = delete;
    ~ASPolygonList() { clear(); }

    iterator begin() { return {m_first_poly, this}; }
    iterator end() { return {nullptr, this}; }
    const_iterator begin() const { return {m_first_poly, this}; }
    const_iterator end() const { return {nullptr, this}; }

    // Inserts a copy of `poly` before `pos` (end(): at the back); returns it.
    iterator insert(iterator pos, const ASPolygon& poly);
    // Removes the polygon at `pos`; returns the one after it.
    iterator erase(iterator pos);
    void clear();
    // Makes this list a copy of `other`.
    void set(const ASPolygonList& other);
    void push_back(const ASPolygon& poly) { insert(end(), poly); }
    void pop_front() { erase(begin()); }
    ASPolygon& front() { return *m_first_poly; }
    ASPolygon& back() { return *m_last_poly; }
    int size() const { return m_numPolygons; }
    bool empty() const { return m_numPolygons == 0; }

    // Joins polygons of equal floor (all four bytes; ceilings are not compared):
    // each polygon in turn takes in every later one that overlaps it, in order; a
    // later polygon that did not overlap it is not tried again after it grew.
    // Polygons of fewer than three vertices are left as they are. Throws
    // polygon2D::loop_limit from a union that does not close.
    void merge();
    // Moves the polygons of `other` to the end of this list, then merge().
    void merge(ASPolygonList& other);

  private:
    ASPolygon* m_first_poly = nullptr;
    ASPolygon* m_last_poly = nullptr;
    int m_numPolygons = 0;
};
