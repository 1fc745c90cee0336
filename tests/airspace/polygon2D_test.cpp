#include "polygon2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pts = std::vector<point2D>;

polygon2D make(const Pts& pts) {
    polygon2D p;
    for (const point2D& q : pts) p.add_point(q);
    return p;
}

Pts vertices(const polygon2D& p) {
    Pts out;
    for (const auto& n : p) out.push_back(n.point);
    return out;
}

std::string str(const Pts& pts) {
    std::ostringstream os;
    for (const point2D& q : pts) os << "(" << q.x << "," << q.y << ")";
    return os.str();
}

Pts square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(Vector2D, NormalizeRefusesZeroLength) {
    vector2D v(3, 4);
    v.normalize();
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    vector2D tiny(1e-7, 0);
    EXPECT_THROW(tiny.normalize(), vector2D::zero_vector);
    vector2D nan(std::nan(""), 0);
    EXPECT_THROW(nan.normalize(), vector2D::zero_vector);
    EXPECT_DOUBLE_EQ(vector2D(2, 1).det(vector2D(1, 3)), 5);
    EXPECT_EQ(vector2D(2, 1).get_right_perpendicular().x, 1);
    EXPECT_EQ(vector2D(2, 1).get_right_perpendicular().y, -2);
}

TEST(Vector2D, Rightness) {
    const vector2D north(0, 1);
    struct Case {
        vector2D v;
        double expected;
    } cases[] = {
        {{1, 0}, 1},                     // right angle to the right
        {{0, -1}, -2},                   // reversal: the extreme left
        {{-1, 0}, -1},                   // right angle to the left
        {{0, 5}, 0},                     // straight on, length does not matter
        {{-1, -1}, -2 + std::sqrt(0.5)}  // 135 degrees left
    };
    for (const Case& c : cases)
        EXPECT_NEAR(north.rightness(c.v), c.expected, 1e-12) << c.v.x << "," << c.v.y;
    // Just past a right angle to the right ranks above it.
    const double past = north.rightness(vector2D(1, -0.0001));
    EXPECT_GT(past, 1);
    EXPECT_LT(past, 1.001);
    EXPECT_THROW(north.rightness(vector2D(0, 0)), vector2D::zero_vector);
}

TEST(Ray2D, IntersectDist) {
    const ray2D seg(point2D(0, 0), point2D(10, 0));  // finite segment
    EXPECT_DOUBLE_EQ(seg.intersect_dist(ray2D(point2D(5, -5), point2D(5, 5))), 0.5);
    EXPECT_DOUBLE_EQ(seg.intersect(ray2D(point2D(2, 4), point2D(4, 0))).x, 4);
    // Beyond the end of either finite ray.
    EXPECT_THROW(seg.intersect_dist(ray2D(point2D(15, -5), point2D(15, 5))),
                 ray2D::no_intersection);
    EXPECT_THROW(seg.intersect_dist(ray2D(point2D(5, 1), point2D(5, 5))), ray2D::no_intersection);
    // An infinite ray reaches what the segment does not.
    const ray2D line(point2D(0, 0), vector2D(10, 0));
    EXPECT_DOUBLE_EQ(line.intersect_dist(ray2D(point2D(15, -5), point2D(15, 5))), 1.5);
    // Parallel: off the line, or both infinite on one line.
    EXPECT_THROW(seg.intersect_dist(ray2D(point2D(0, 1), point2D(10, 1))), ray2D::no_intersection);
    EXPECT_THROW(line.intersect_dist(ray2D(point2D(3, 0), vector2D(-1, 0))), ray2D::collinear);
}

TEST(Ray2D, CollinearOverlapMeetsAtTheNearestEnd) {
    const ray2D seg(point2D(0, 0), point2D(10, 0));
    struct Case {
        point2D a, b;
        double expected;  // NAN: no intersection
    } cases[] = {
        {{4, 0}, {20, 0}, 0.4},   // starts inside
        {{20, 0}, {4, 0}, 0.4},   // same, reversed
        {{-5, 0}, {5, 0}, 0},     // reaches behind the origin
        {{12, 0}, {20, 0}, NAN},  // beyond the end
        {{-9, 0}, {-2, 0}, NAN},  // behind the origin
    };
    for (const Case& c : cases) {
        const ray2D other(c.a, c.b);
        if (std::isnan(c.expected))
            EXPECT_THROW(seg.intersect_dist(other), ray2D::no_intersection) << c.a.x;
        else
            EXPECT_DOUBLE_EQ(seg.intersect_dist(other), c.expected) << c.a.x;
    }
    // Only the other ray finite: the nearest end, even behind; only this one: not behind.
    const ray2D line(point2D(0, 0), vector2D(10, 0));
    EXPECT_DOUBLE_EQ(line.intersect_dist(ray2D(point2D(-5, 0), point2D(5, 0))), -0.5);
    EXPECT_DOUBLE_EQ(seg.intersect_dist(ray2D(point2D(-5, 0), vector2D(1, 0))), 0);
}

TEST(Polygon2D, VertexListAndBox) {
    polygon2D p;
    EXPECT_TRUE(p.empty());
    p.add_point(point2D(2, 3));
    EXPECT_EQ(p.get_bottom_left().x, 2);
    EXPECT_EQ(p.get_top_right().y, 3);
    p.add_point(point2D(-1, 7));
    auto* second = p.insert_point(p.first_node(), point2D(5, 0), false);
    p.insert_point(nullptr, point2D(0, 0));
    EXPECT_EQ(str(vertices(p)), "(0,0)(2,3)(5,0)(-1,7)");
    EXPECT_EQ(p.get_bottom_left().x, -1);
    EXPECT_EQ(p.get_bottom_left().y, 0);
    EXPECT_EQ(p.get_width_height().x, 6);
    EXPECT_EQ(p.get_width_height().y, 7);
    EXPECT_TRUE(p.contains(point2D(5, 1e-9)));
    EXPECT_FALSE(p.contains(point2D(5, 1e-3)));

    // Copies keep the visibility flags and are independent.
    polygon2D copy = p;
    p.delete_point_after(second);  // removes (-1,7), the last vertex
    p.add_point(point2D(9, 9));
    EXPECT_EQ(str(vertices(p)), "(0,0)(2,3)(5,0)(9,9)");
    EXPECT_EQ(str(vertices(copy)), "(0,0)(2,3)(5,0)(-1,7)");
    std::vector<bool> visible;
    for (const auto& n : copy) visible.push_back(n.is_visible);
    EXPECT_EQ(visible, (std::vector<bool>{true, true, false, true}));

    p.remove_last_point();
    p.delete_point_after(nullptr);
    EXPECT_EQ(str(vertices(p)), "(2,3)(5,0)");
    EXPECT_EQ(p.size(), 2u);
    p.remove_last_point();
    p.remove_last_point();
    p.remove_last_point();
    EXPECT_TRUE(p.empty());
    p.add_point(point2D(4, 4));
    EXPECT_EQ(str(vertices(p)), "(4,4)");
    copy.clear();
    EXPECT_EQ(copy.get_top_right().x, 0);
    EXPECT_EQ(copy.get_bottom_left().y, 0);
}

struct UnionCase {
    const char* name;
    Pts a, b;
    const char* expected;  // vertices of the union in order; nullptr: no_overlap
};

void PrintTo(const UnionCase& c, std::ostream* os) {
    *os << c.name;
}

class PolygonUnion : public testing::TestWithParam<UnionCase> {};

TEST_P(PolygonUnion, Outline) {
    const UnionCase& c = GetParam();
    polygon2D result = make({{99, 99}});
    if (!c.expected) {
        EXPECT_THROW(make(c.a).add(make(c.b), result), polygon2D::no_overlap);
        EXPECT_TRUE(result.empty());
        return;
    }
    make(c.a).add(make(c.b), result);
    EXPECT_EQ(str(vertices(result)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonUnion,
    testing::Values(UnionCase{"OverlappingSquares", square(0, 0, 10, 10), square(5, 5, 15, 15),
                              "(0,0)(10,0)(10,5)(15,5)(15,15)(5,15)(5,10)(0,10)"},
                    UnionCase{"InnerSquare", square(0, 0, 10, 10), square(2, 2, 8, 8),
                              "(0,0)(10,0)(10,10)(0,10)"},
                    UnionCase{"OuterSquare", square(2, 2, 8, 8), square(0, 0, 10, 10),
                              "(0,0)(10,0)(10,10)(0,10)"},
                    UnionCase{"DisjointSquares", square(0, 0, 10, 10), square(20, 0, 30, 10),
                              nullptr},
                    // Clockwise outlines are walked the other way round.
                    UnionCase{"Clockwise",
                              {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
                              square(5, 5, 15, 15),
                              "(0,0)(10,0)(10,5)(15,5)(15,15)(5,15)(5,10)(0,10)"},
                    UnionCase{"SameSquare", square(0, 0, 10, 10), square(0, 0, 10, 10),
                              "(0,0)(10,0)(10,10)(0,10)"},
                    // Two corridor legs that share the edge across the turn.
                    UnionCase{"SharedEdgeAtTurn",
                              {{10, -10}, {10, 90}, {-10, 110}, {-10, -10}},
                              {{10, 90}, {110, 90}, {110, 110}, {-10, 110}},
                              "(-10,-10)(10,-10)(10,90)(110,90)(110,110)(-10,110)"},
                    // A triangle on the edge that closes the square's vertex list.
                    UnionCase{"TriangleOnClosingEdge",
                              square(0, 0, 10, 10),
                              {{0, 10}, {-5, 5}, {0, 0}},
                              "(-5,5)(0,0)(10,0)(10,10)(0,10)"},
                    // Sharing part of an edge from outside joins the two.
                    UnionCase{"SideBySide", square(0, 0, 2, 2), square(2, 1, 4, 3),
                              "(0,0)(2,0)(2,1)(4,1)(4,3)(2,3)(2,2)(0,2)"},
                    // A spike of the second polygon out of the first.
                    UnionCase{"CrossShape", square(0, 4, 10, 6), square(4, 0, 6, 10),
                              "(0,4)(4,4)(4,0)(6,0)(6,4)(10,4)(10,6)(6,6)(6,10)(4,10)(4,6)(0,6)"}),
    [](const testing::TestParamInfo<UnionCase>& i) { return std::string(i.param.name); });

TEST(PolygonUnionLimits, ResultMayBeAnOperand) {
    polygon2D a = make(square(0, 0, 10, 10));
    a.add(make(square(5, 5, 15, 15)), a);
    EXPECT_EQ(str(vertices(a)), "(0,0)(10,0)(10,5)(15,5)(15,15)(5,15)(5,10)(0,10)");
    polygon2D b = make(square(2, 2, 8, 8));
    a.add(b, b);
    EXPECT_EQ(b.get_num_points(), 8);
}

TEST(PolygonUnionLimits, TooFewVerticesGiveAnEmptyResult) {
    polygon2D result = make({{1, 1}});
    make({{0, 0}}).add(make(square(0, 0, 1, 1)), result);
    EXPECT_TRUE(result.empty());
}

Pts circle(int n, double r) {
    Pts pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        pts.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return pts;
}

TEST(PolygonUnionLimits, WalkGivesUpAfterAThousandSteps) {
    // Every vertex of the big outline takes one step of the walk.
    const polygon2D inner = make(square(-1, -1, 1, 1));
    polygon2D result;
    make(circle(1000, 100)).add(inner, result);
    EXPECT_EQ(result.get_num_points(), 1000);

    result = make({{5, 5}});
    EXPECT_THROW(make(circle(1001, 100)).add(inner, result), polygon2D::loop_limit);
    EXPECT_TRUE(result.empty());
}

// Repeated vertices, a polygon collapsed onto a point, a flat one, NaN: the walk ends,
// with the union where the shapes meet and without a polygon where they do not (a
// disjoint pair may end in either exception). Both orders give the same outline.
TEST(PolygonUnionLimits, DegenerateOutlinesEndTheWalk) {
    const Pts repeated = {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}};
    const Pts point = {{3, 3}, {3, 3}, {3, 3}};
    const Pts flat = {{0, 0}, {5, 0}, {10, 0}};
    const Pts withNaN = {{0, 0}, {std::nan(""), 1}, {10, 10}};
    const Pts big = square(0, 0, 10, 10), inner = square(2, 2, 4, 4), far = square(50, 50, 60, 60);
    const char* const kBig = "(0,0)(10,0)(10,10)(0,10)";
    const char* const kAny = "any";  // NaN: only that the walk ends
    struct Case {
        const char* name;
        const Pts& a;
        const Pts& b;
        const char* expected;  // nullptr: no polygon
    } cases[] = {
        {"repeated, big", repeated, big, kBig},
        {"repeated, inner", repeated, inner, kBig},
        {"repeated, far", repeated, far, nullptr},
        {"point, big", point, big, kBig},
        {"point, inner", point, inner, "(2,2)(4,2)(4,4)(2,4)"},
        {"point, far", point, far, nullptr},
        {"flat, big", flat, big, "(0,0)(5,0)(10,0)(10,10)(0,10)"},
        {"flat, inner", flat, inner, nullptr},
        {"flat, far", flat, far, nullptr},
        {"NaN, big", withNaN, big, nullptr},
        {"NaN, inner", withNaN, inner, kAny},
        {"NaN, far", withNaN, far, nullptr},
    };
    for (const Case& c : cases) {
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (swapped ? " (swapped)" : ""));
            polygon2D result = make({{99, 99}});
            bool thrown = false;
            try {
                make(swapped ? c.b : c.a).add(make(swapped ? c.a : c.b), result);
            } catch (const polygon2D::no_overlap&) {
                thrown = true;
            } catch (const polygon2D::loop_limit&) {
                thrown = true;
            }
            if (c.expected == kAny) {
                EXPECT_LE(result.get_num_points(), 1000);
            } else if (!c.expected) {
                EXPECT_TRUE(thrown);
                EXPECT_TRUE(result.empty());
            } else {
                EXPECT_FALSE(thrown);
                EXPECT_EQ(str(vertices(result)), c.expected);
            }
        }
    }
}

// Oracle for the randomised test: even-odd rule, and the distance to the outline.
bool inside(const Pts& poly, const point2D& p) {
    bool in = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        const point2D& a = poly[i];
        const point2D& b = poly[(i + 1) % poly.size()];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            in = !in;
    }
    return in;
}

double border_distance(const Pts& poly, const point2D& p) {
    double best = 1e300;
    for (size_t i = 0; i < poly.size(); ++i) {
        const point2D& a = poly[i];
        const vector2D ab = poly[(i + 1) % poly.size()] - a;
        const double u = std::clamp((p - a).dot(ab) / ab.magnitude_squared(), 0.0, 1.0);
        best = std::min(best, p.distance(a + ab * u));
    }
    return best;
}

struct Shape {
    Pts pts;
    bool convex;
};

// Grid-aligned shapes share vertices and overlap along edges; random polygons
// cross in general position. Non-convex ones (L-shapes, stars) let unions enclose
// holes.
Shape random_shape(std::mt19937& rng, bool grid) {
    std::uniform_int_distribution<int> cell(0, 6);
    if (grid) {
        const double x0 = cell(rng), y0 = cell(rng);
        const double w = 1 + cell(rng) % 4, h = 1 + cell(rng) % 4;
        switch (cell(rng) % 4) {
            case 0:
                return {square(x0, y0, x0 + w, y0 + h), true};
            case 1:
                return {{{x0, y0}, {x0 + w, y0}, {x0, y0 + h}}, true};
            case 2:
                return {{{x0, y0}, {x0 + w, y0 + h}, {x0, y0 + h}}, true};
            default:
                return {{{x0, y0},
                         {x0 + w + 1, y0},
                         {x0 + w + 1, y0 + 1},
                         {x0 + 1, y0 + 1},
                         {x0 + 1, y0 + h + 1},
                         {x0, y0 + h + 1}},
                        false};
        }
    }
    // On a circle, or star-shaped about c: angular gaps below 180 degrees keep the
    // outline simple.
    std::uniform_real_distribution<double> u(0, 1);
    const point2D c(2 + 6 * u(rng), 2 + 6 * u(rng));
    const bool star = cell(rng) % 2 == 0;
    const int n = star ? 4 + cell(rng) : 3 + cell(rng);
    const double r = 1 + 3 * u(rng);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i)
        angles.push_back(2 * std::numbers::pi * (star ? (i + 0.8 * u(rng)) / n : u(rng)));
    std::sort(angles.begin(), angles.end());
    Pts pts;
    for (double a : angles) {
        const double ri = star ? r * (0.3 + 0.7 * u(rng)) : r;
        pts.push_back({c.x + ri * std::cos(a), c.y + ri * std::sin(a)});
    }
    return {pts, !star};
}

bool on_outline(const Pts& poly, const point2D& p) {
    return border_distance(poly, p) < 1e-6;
}

TEST(PolygonUnionRandom, CoversBothPolygonsAndNothingElse) {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> coord(-1, 12);
    int joined = 0, apart = 0;
    for (int round = 0; round < 2000; ++round) {
        const bool grid = round % 2 == 0;
        const Shape a = random_shape(rng, grid), b = random_shape(rng, grid);
        const std::string input =
            "round " + std::to_string(round) + "\n  a " + str(a.pts) + "\n  b " + str(b.pts);
        polygon2D result;
        bool disjoint = false;
        try {
            make(a.pts).add(make(b.pts), result);
        } catch (const polygon2D::no_overlap&) {
            disjoint = true;
        } catch (const polygon2D::loop_limit&) {
            FAIL() << "loop_limit in " << input;
        }
        const Pts r = vertices(result);
        (disjoint ? apart : joined)++;
        // The outline runs along the two outlines only.
        for (const point2D& v : r)
            ASSERT_TRUE(on_outline(a.pts, v) || on_outline(b.pts, v)) << input << "\n  " << str(r);
        for (int k = 0; k < 300; ++k) {
            const point2D p(coord(rng), coord(rng));
            if (border_distance(a.pts, p) < 1e-3 || border_distance(b.pts, p) < 1e-3) continue;
            const bool inA = inside(a.pts, p), inB = inside(b.pts, p);
            if (disjoint) {
                ASSERT_FALSE(inA && inB) << input;
                continue;
            }
            if (border_distance(r, p) < 1e-3) continue;
            const bool inUnion = inside(r, p);
            // The outline cannot leave out a hole that non-convex polygons enclose.
            if (inA || inB || (a.convex && b.convex)) {
                ASSERT_EQ(inUnion, inA || inB)
                    << input << "\n  at " << p.x << "," << p.y << "\n  union " << str(r);
            }
        }
    }
    // Both outcomes occur often enough for the test to mean something.
    EXPECT_GT(joined, 300);
    EXPECT_GT(apart, 100);
}

}  // namespace
