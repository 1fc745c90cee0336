/*
 * Tests Airway, which turns a chain of centre-line points, each with a width, floor and ceiling,
 * into one quadrilateral per leg, and ASPolygonList, which holds those quadrilaterals and unions
 * the ones on the same floor. A case fills an airway, calls get_airway_polygons, renders each
 * outline as its (x,y) corners, then merges and renders again. Corners come out as the right
 * border's two points, then the left border's two backwards, width units from the centre line,
 * with square caps past each end. Sharp turns cut the airway, bad input throws, and a randomised
 * run checks merged outlines against the raw quadrilaterals with a point-in-polygon oracle.
 */
#include "airway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pts = std::vector<point2D>;

const MapAltitudeT kFloor(MapAltitudeT::FL, 65);
const MapAltitudeT kCeiling(MapAltitudeT::FL, 195);

// Writes each node's point in the order the polygon holds them, so comparing strings checks both
// the corners and their order.
std::string str(const polygon2D& p) {
    std::ostringstream os;
    for (const auto& n : p) os << "(" << n.point.x << "," << n.point.y << ")";
    return os.str();
}

std::vector<std::string> outlines(const ASPolygonList& list) {
    std::vector<std::string> out;
    for (const ASPolygonList::ASPolygon& p : list) out.push_back(str(p.m_polygon));
    return out;
}

// Point i becomes one segment. Its floor comes from floors[i] where given, otherwise kFloor, and
// every ceiling is kCeiling. The last point only ends the previous leg.
void fill(Airway& awy, const Pts& pts, double width = 10, std::vector<MapAltitudeT> floors = {}) {
    for (size_t i = 0; i < pts.size(); ++i)
        awy.add_segment(
            AirwaySegment(pts[i], width, i < floors.size() ? floors[i] : kFloor, kCeiling));
}

// Moves dist along a compass bearing: x grows with the sine and y with the cosine, so 0 is north
// and 90 is east.
point2D heading(const point2D& from, double degrees, double dist) {
    const double a = degrees * std::numbers::pi / 180;
    return {from.x + dist * std::sin(a), from.y + dist * std::cos(a)};
}

struct CorridorCase {
    const char* name;
    Pts points;
    // The value get_airway_polygons must return: true when every leg became a quadrilateral, false
    // when a sharp turn cut the airway.
    bool whole;
    std::vector<std::string> legs;  // quadrilaterals before merging
    std::vector<std::string> merged;
};

void PrintTo(const CorridorCase& c, std::ostream* os) {
    *os << c.name;
}

class Corridor : public testing::TestWithParam<CorridorCase> {};

// Every quadrilateral must carry the airway's floor and ceiling before merge unions them into the
// merged outlines.
TEST_P(Corridor, LegsAndMergedOutline) {
    const CorridorCase& c = GetParam();
    Airway awy;
    fill(awy, c.points);
    ASPolygonList list;
    EXPECT_EQ(awy.get_airway_polygons(list), c.whole);
    EXPECT_EQ(outlines(list), c.legs);
    for (const ASPolygonList::ASPolygon& p : list) {
        EXPECT_EQ(p.m_floor, kFloor);
        EXPECT_EQ(p.m_ceiling, kCeiling);
    }
    list.merge();
    EXPECT_EQ(outlines(list), c.merged);
}

// In RightTurn the first leg ends with its right corner on the inner (10,90) and its left on the
// outer (-10,110). The second leg starts from the same two points, so merging only drops the
// shared edge. In BevelAfterShortLeg the first leg ends at (10,5) but the second starts at
// (10,-5), so the legs no longer share a right corner. The three switchback cases return false and
// keep only the legs before the sharp turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, Corridor,
    testing::Values(
        CorridorCase{"TwoPoints",
                     {{0, 0}, {0, 100}},
                     true,
                     {"(10,-10)(10,110)(-10,110)(-10,-10)"},
                     {"(10,-10)(10,110)(-10,110)(-10,-10)"}},
        // Right corner on the inner side of the turn, left corner on the outer side.
        CorridorCase{"RightTurn",
                     {{0, 0}, {0, 100}, {100, 100}},
                     true,
                     {"(10,-10)(10,90)(-10,110)(-10,-10)", "(10,90)(110,90)(110,110)(-10,110)"},
                     {"(-10,-10)(10,-10)(10,90)(110,90)(110,110)(-10,110)"}},
        CorridorCase{"Straight",
                     {{0, 0}, {0, 100}, {0, 200}},
                     true,
                     {"(10,-10)(10,110)(-10,110)(-10,-10)", "(10,110)(10,210)(-10,210)(-10,110)"},
                     {"(-10,-10)(10,-10)(10,110)(10,210)(-10,210)(-10,110)"}},
        // A leg shorter than the width: its inner corner would lie behind its start,
        // so the corner is bevelled.
        CorridorCase{"BevelAfterShortLeg",
                     {{0, 0}, {0, 5}, {100, 5}},
                     true,
                     {"(10,-10)(10,5)(-10,15)(-10,-10)", "(10,-5)(110,-5)(110,15)(-10,15)"},
                     {"(-10,-10)(10,-10)(10,-5)(110,-5)(110,15)(-10,15)"}},
        // A turn of 170 degrees cuts the airway at the turning point.
        CorridorCase{"Switchback170",
                     {{0, 0}, {0, 100}, heading({0, 100}, 170, 100)},
                     false,
                     {"(10,-10)(10,110)(-10,110)(-10,-10)"},
                     {"(10,-10)(10,110)(-10,110)(-10,-10)"}},
        CorridorCase{"UTurn",
                     {{0, 0}, {0, 100}, {0, 50}, {0, 0}},
                     false,
                     {"(10,-10)(10,110)(-10,110)(-10,-10)"},
                     {"(10,-10)(10,110)(-10,110)(-10,-10)"}},
        CorridorCase{"SwitchbackAtThirdPoint",
                     {{0, 0}, {0, 100}, {100, 100}, {0, 105}},
                     false,
                     {"(10,-10)(10,90)(-10,110)(-10,-10)", "(10,90)(110,90)(110,110)(-10,110)"},
                     {"(-10,-10)(10,-10)(10,90)(110,90)(110,110)(-10,110)"}}),
    [](const testing::TestParamInfo<CorridorCase>& i) { return std::string(i.param.name); });

// A 140-degree turn stays under the cut: both legs become quadrilaterals and all three points
// remain.
TEST(CorridorTurns, A140DegreeTurnIsKept) {
    Airway awy;
    fill(awy, {{0, 0}, {0, 100}, heading({0, 100}, 140, 100)});
    ASPolygonList list;
    EXPECT_TRUE(awy.get_airway_polygons(list));
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(awy.size(), 3);
}

// After the cut the airway keeps only the points up to the turning point (100,100). The two points
// after it are erased, as get_centerline_points shows.
TEST(CorridorTurns, CutAirwayKeepsOnlyThePointsUpToTheTurn) {
    Airway awy;
    fill(awy, {{0, 0}, {0, 100}, {100, 100}, {0, 105}, {0, 300}});
    ASPolygonList list;
    EXPECT_FALSE(awy.get_airway_polygons(list));
    Airway::point_array_t pts;
    awy.get_centerline_points(pts);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts.back().x, 100);
    EXPECT_EQ(pts.back().y, 100);
}

// Two right turns around a leg shorter than the corridor is wide: the middle
// quadrilateral crosses itself, and only its forward loop is kept.
TEST(CorridorTurns, ShortLegBetweenTurnsKeepsItsForwardLoop) {
    // The legs run north, then 15 east, then south, each 10 to a side. The middle quadrilateral
    // keeps only the triangle (7.5,92.5)(25,110)(-10,110), and the third leg's left border at x 5
    // lies inside the first leg.
    Airway awy;
    fill(awy, {{0, 0}, {0, 100}, {15, 100}, {15, 0}});
    ASPolygonList list;
    EXPECT_TRUE(awy.get_airway_polygons(list));
    EXPECT_EQ(outlines(list), (std::vector<std::string>{"(10,-10)(10,90)(-10,110)(-10,-10)",
                                                        "(7.5,92.5)(25,110)(-10,110)",
                                                        "(5,90)(5,-10)(25,-10)(25,110)"}));
    list.merge();
    // signed_area2 is twice the area. The union is the block from x -10 to 25 and y -10 to 110, 35
    // by 120.
    ASSERT_EQ(list.size(), 1);
    // The legs overlap into one block of 35 by 120.
    EXPECT_DOUBLE_EQ(list.front().m_polygon.signed_area2(), 2 * 35 * 120);

    // The airway comes back across that leg on its floor: the loop meets a polygon
    // that does not cover the part left out, which a walk along the crossing
    // quadrilateral never got out of.
    Airway back;
    const MapAltitudeT other(MapAltitudeT::MSL, 3500);
    // Floors are given per point, so the short leg and the last leg go on other and the rest on
    // kFloor. merge must finish and leave two polygons.
    fill(back, {{0, 0}, {0, 100}, {15, 100}, {15, 0}, {40, 0}, {40, 115}, {-20, 115}}, 10,
         {kFloor, other, kFloor, kFloor, kFloor, other, other});
    ASPolygonList apart;
    back.get_airway_polygons(apart);
    ASSERT_NO_THROW(apart.merge());
    EXPECT_EQ(apart.size(), 2);
}

// Each leg takes the floor of its first point, so the first leg is on kFloor and the second on
// other. Nothing merges, and the list keeps leg order.
TEST(CorridorMerge, DifferentFloorsStayApart) {
    const MapAltitudeT other(MapAltitudeT::MSL, 3500);
    Airway awy;
    fill(awy, {{0, 0}, {0, 100}, {100, 100}}, 10, {kFloor, other, kFloor});
    ASPolygonList list;
    awy.get_airway_polygons(list);
    list.merge();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.front().m_floor, kFloor);
    EXPECT_EQ(list.back().m_floor, other);

    // Ceilings are not compared.
    Airway same;
    // Only the second leg's ceiling differs from the first leg's, and the two legs still merge
    // into one.
    same.add_segment(AirwaySegment({0, 0}, 10, kFloor, kCeiling));
    same.add_segment(AirwaySegment({0, 100}, 10, kFloor, other));
    same.add_segment(AirwaySegment({100, 100}, 10, kFloor, other));
    ASPolygonList joined;
    same.get_airway_polygons(joined);
    joined.merge();
    EXPECT_EQ(joined.size(), 1);
}

// One merge call compares A with C first and finds them apart. After A takes in B, C is not
// compared again, so only a second call joins them.
TEST(CorridorMerge, PolygonsApartAreNotTriedAgainAfterGrowing) {
    // A and C are apart, B joins both; C comes before B, so C stays on its own.
    ASPolygonList list;
    // Builds a polygon from the corners in the order given, on kFloor, and appends it to the list.
    auto add = [&](Pts pts) {
        ASPolygonList::ASPolygon p;
        p.m_floor = kFloor;
        for (const point2D& q : pts) p.m_polygon.add_point(q);
        list.push_back(p);
    };
    add({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    add({{20, 0}, {30, 0}, {30, 10}, {20, 10}});
    add({{5, 2}, {25, 2}, {25, 8}, {5, 8}});
    list.merge();
    EXPECT_EQ(list.size(), 2);
    // A second pass finds the overlap that grew meanwhile.
    list.merge();
    EXPECT_EQ(list.size(), 1);
}

// Each case must throw before touching the list, so the placeholder polygon pushed first must
// still be the only entry afterwards.
TEST(CorridorErrors, BadInputThrowsAndLeavesTheListAlone) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        Pts points;
        double width;
        int kind;  // 0 too_few_points, 1 zero_vector, 2 invalid_segment
    } cases[] = {
        {"no points", {}, 10, 0},
        {"one point", {{5, 5}}, 10, 0},
        {"equal points", {{0, 0}, {0, 100}, {0, 100}, {50, 50}}, 10, 1},
        {"zero width", {{0, 0}, {0, 100}}, 0, 2},
        {"negative width", {{0, 0}, {0, 100}}, -10, 2},
        {"NaN width", {{0, 0}, {0, 100}}, nan, 2},
        {"infinite width", {{0, 0}, {0, 100}}, INFINITY, 2},
        {"NaN point", {{0, 0}, {nan, 100}}, 10, 2},
    };
    for (const Case& c : cases) {
        Airway awy;
        fill(awy, c.points, c.width);
        ASPolygonList list;
        list.push_back(ASPolygonList::ASPolygon());
        // Fewer than two points throws too_few_points. A repeated point throws zero_vector, since
        // the direction between the two points has no length. A zero, negative, NaN or infinite
        // width, or a NaN coordinate, throws invalid_segment.
        switch (c.kind) {
            case 0:
                EXPECT_THROW(awy.get_airway_polygons(list), Airway::too_few_points);
                break;
            case 1:
                EXPECT_THROW(awy.get_airway_polygons(list), vector2D::zero_vector);
                break;
            default:
                EXPECT_THROW(awy.get_airway_polygons(list), Airway::invalid_segment);
        }
        EXPECT_EQ(list.size(), 1) << c.name;
    }
}

TEST(CorridorErrors, EndPointWithoutLeg) {
    // A segment with no next point has no leg to border, so computing its border points throws.
    AirwaySegment lone({0, 0}, 10, kFloor, kCeiling);
    EXPECT_THROW(lone.compute_border_points(), AirwaySegment::too_few_airway_segments);
}

TEST(CorridorMerge, UnionThatDoesNotCloseLeavesMerge) {
    // Merging a 1001-vertex circle of radius 100 with the unit square inside it throws
    // polygon2D::loop_limit out of merge instead of returning.
    ASPolygonList list;
    ASPolygonList::ASPolygon round, inner;
    round.m_floor = inner.m_floor = kFloor;
    for (int i = 0; i < 1001; ++i) {
        const double a = 2 * std::numbers::pi * i / 1001;
        round.m_polygon.add_point(point2D(100 * std::cos(a), 100 * std::sin(a)));
    }
    for (const point2D& p : Pts{{0, 0}, {1, 0}, {1, 1}, {0, 1}}) inner.m_polygon.add_point(p);
    list.push_back(round);
    list.push_back(inner);
    EXPECT_THROW(list.merge(), polygon2D::loop_limit);
}

TEST(AirwayChain, SegmentsCopyWithoutLinksAndEraseToEnd) {
    // The copy constructor keeps the origin, width and border points but not the chain link or the
    // direction, which come back as null and zero.
    AirwaySegment s({1, 2}, 3, kFloor, kCeiling);
    s.m_right_border_point2 = point2D(7, 7);
    s.m_direction = vector2D(1, 1);
    AirwaySegment other;
    s.m_next = &other;
    AirwaySegment copy(s);
    EXPECT_EQ(copy.m_next, nullptr);
    EXPECT_EQ(copy.m_direction.x, 0);
    EXPECT_EQ(copy.m_right_border_point2.x, 7);
    EXPECT_EQ(copy.m_width, 3);

    Airway awy;
    fill(awy, {{0, 0}, {0, 10}, {0, 20}, {0, 30}});
    // Erasing from the third segment leaves the first two. The second becomes the tail, with no
    // next.
    awy.erase_to_end(awy.head()->m_next->m_next);
    EXPECT_EQ(awy.size(), 2);
    EXPECT_EQ(awy.tail()->m_origin.y, 10);
    EXPECT_EQ(awy.tail()->m_next, nullptr);
    // A new airway after clearing starts from scratch.
    awy.clear();
    EXPECT_TRUE(awy.empty());
    EXPECT_EQ(awy.head(), nullptr);
    fill(awy, {{0, 0}, {0, 100}});
    ASPolygonList list;
    EXPECT_TRUE(awy.get_airway_polygons(list));
    EXPECT_EQ(outlines(list), (std::vector<std::string>{"(10,-10)(10,110)(-10,110)(-10,-10)"}));
}

TEST(AirwayChain, PolygonListOperations) {
    ASPolygonList list;
    // Each test polygon has a single point, and its x identifies the polygon in xs.
    auto poly = [](double x) {
        ASPolygonList::ASPolygon p;
        p.m_polygon.add_point(point2D(x, 0));
        return p;
    };
    auto xs = [](const ASPolygonList& l) {
        std::vector<double> out;
        for (const auto& p : l) out.push_back(p.m_polygon.begin()->point.x);
        return out;
    };
    list.push_back(poly(1));
    list.push_back(poly(3));
    auto second = std::next(list.begin());
    // insert puts the new polygon before the iterator; at end() it appends.
    list.insert(second, poly(2));
    list.insert(list.end(), poly(4));
    EXPECT_EQ(xs(list), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ((--list.end())->m_polygon.begin()->point.x, 4);

    ASPolygonList copy;
    // set copies the list, so the erase and pop_front that follow on list leave all four polygons
    // in copy.
    copy.set(list);
    auto it = list.erase(std::next(list.begin()));
    EXPECT_EQ(it->m_polygon.begin()->point.x, 3);
    list.pop_front();
    EXPECT_EQ(xs(list), (std::vector<double>{3, 4}));
    EXPECT_EQ(xs(copy), (std::vector<double>{1, 2, 3, 4}));

    // merge with an argument moves that list's polygons onto the end and empties it. It is not the
    // floor-by-floor union that merge() performs.
    list.merge(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(xs(list), (std::vector<double>{3, 4, 1, 2, 3, 4}));
    list.clear();
    EXPECT_TRUE(list.empty());
}

// Oracle for the randomised test.
bool inside(const polygon2D& poly, const point2D& p) {
    // Even-odd ray cast toward +x. Each edge, with the last node closing back to the first, flips
    // the result when it straddles p's y and crosses to the right of p. A horizontal edge never
    // straddles, so its zero dy is never divided by.
    bool in = false;
    for (auto n = poly.begin(); n != poly.end(); ++n) {
        const point2D& a = n->point;
        const point2D& b = (n->next ? n->next : &*poly.begin())->point;
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            in = !in;
    }
    return in;
}

// Shortest distance from p to any edge. p is projected onto each edge, and the parameter is
// clamped to [0,1] so the nearest point stays on the segment.
double border_distance(const polygon2D& poly, const point2D& p) {
    double best = 1e300;
    for (auto n = poly.begin(); n != poly.end(); ++n) {
        const point2D& a = n->point;
        const vector2D ab = (n->next ? n->next : &*poly.begin())->point - a;
        const double u = std::clamp((p - a).dot(ab) / ab.magnitude_squared(), 0.0, 1.0);
        best = std::min(best, p.distance(a + ab * u));
    }
    return best;
}

// Random airways heading roughly east (so that they cannot loop round), with turns
// up to 150 degrees and changing floors. With legs long against the width, the
// merged polygons cover exactly the legs' quadrilaterals. With corridors many times
// wider than the legs, corners reach far out and the legs can enclose holes, which
// the outlines fill: there, every point of a leg must still be covered.
TEST(CorridorRandom, MergedPolygonsCoverTheLegs) {
    // Each regime gives a width range, a leg length range, and whether the merged area must equal
    // the legs' (exact) or only cover them.
    struct Regime {
        double widthMin, widthMax, legMin, legMax;
        bool exact;
    } regimes[] = {{2, 30, 5, 85, true}, {50, 300, 1, 20, false}, {20, 40, 1, 3, false}};
    // A fixed seed makes a failing round repeat.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(0, 1);
    for (const Regime& g : regimes) {
        for (int round = 0; round < 600; ++round) {
            Airway awy;
            // Two to nine points. The heading changes by up to 120 degrees either way but is
            // clamped to 15..165, so every leg has an eastward part.
            const int n = 2 + static_cast<int>(u(rng) * 8);
            const double width = g.widthMin + (g.widthMax - g.widthMin) * u(rng);
            point2D p(0, 0);
            double dir = 90;
            MapAltitudeT floor = kFloor;
            for (int i = 0; i < n; ++i) {
                // About three in ten points switch the floor between kFloor and kCeiling, so some
                // neighbouring legs must stay unmerged.
                if (u(rng) < 0.3) floor = floor == kFloor ? kCeiling : kFloor;
                // Points are rounded to whole units, which is how a short leg can collapse onto
                // its start.
                awy.add_segment(AirwaySegment(point2D(std::round(p.x), std::round(p.y)), width,
                                              floor, kCeiling));
                dir = std::clamp(dir + (u(rng) - 0.5) * 240, 15.0, 165.0);
                p = heading(p, dir, g.legMin + (g.legMax - g.legMin) * u(rng));
            }
            ASPolygonList legs;
            try {
                awy.get_airway_polygons(legs);
            } catch (const vector2D::zero_vector&) {
                continue;  // short legs may round onto one point
            }
            // The quadrilaterals as computed, before any loop is dropped.
            std::vector<polygon2D> quads;
            // get_airway_polygons has already computed the border points of each segment that has
            // a next one, so the quadrilaterals are read back from whatever chain remains.
            for (const AirwaySegment* s = awy.head(); s->m_next; s = s->m_next) {
                polygon2D q;
                for (const point2D& c : {s->m_right_border_point1, s->m_right_border_point2,
                                         s->m_left_border_point2, s->m_left_border_point1})
                    q.add_point(c);
                quads.push_back(q);
            }
            ASPolygonList merged;
            merged.set(legs);
            ASSERT_NO_THROW(merged.merge()) << "round " << round;
            // The sampling box is the union of the quadrilaterals' extents, widened by 5 on each
            // side when points are drawn.
            point2D lo = quads[0].get_bottom_left(), hi = quads[0].get_top_right();
            for (const polygon2D& quad : quads) {
                lo.set_min_xy(quad.get_bottom_left());
                hi.set_max_xy(quad.get_top_right());
            }
            for (int k = 0; k < 400; ++k) {
                const point2D q(lo.x - 5 + (hi.x - lo.x + 10) * u(rng),
                                lo.y - 5 + (hi.y - lo.y + 10) * u(rng));
                // Points within 1e-3 of any border are skipped, because there the oracle and the
                // floating-point corners can disagree.
                bool near = false, inQuad = false, inMerged = false;
                for (const polygon2D& quad : quads) {
                    near = near || border_distance(quad, q) < 1e-3;
                    inQuad = inQuad || inside(quad, q);
                }
                for (const ASPolygonList::ASPolygon& m : merged) {
                    near = near || border_distance(m.m_polygon, q) < 1e-3;
                    inMerged = inMerged || inside(m.m_polygon, q);
                }
                // In the exact regime, merged and quadrilaterals must agree either way. Otherwise
                // only a point inside a quadrilateral must be inside a merged polygon, since holes
                // may be filled.
                if (!near && (inQuad || g.exact)) {
                    ASSERT_EQ(inMerged, inQuad) << "width " << g.widthMin << " round " << round
                                                << " at " << q.x << "," << q.y;
                }
            }
        }
    }
}

}  // namespace
