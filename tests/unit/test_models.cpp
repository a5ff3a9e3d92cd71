// Invariants of the compiled-in models that the renderer and the physics
// rely on, whatever the shapes look like: records that describe their
// arrays, triangles wound toward their unit normals, one vertex colour,
// edges drawn between the model's own vertices, and for the object models
// their sizes and closed surfaces.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PI/models.h"

namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

std::string str(Vec v)
{
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

constexpr int kVertexFloats = 9; // position, normal, colour

// Vertex k (0..2) of triangle t.
const float* vertex(const geomdesc_t* g, int t, int k) { return g->tris + (3 * t + k) * kVertexFloats; }
Vec position(const geomdesc_t* g, int t, int k)
{
    const float* v = vertex(g, t, k);
    return {v[0], v[1], v[2]};
}
Vec normal(const geomdesc_t* g, int t, int k)
{
    const float* v = vertex(g, t, k);
    return {v[3], v[4], v[5]};
}
// End e (0, 1) of edge segment s.
Vec lineEnd(const geomdesc_t* g, int s, int e)
{
    const float* v = g->lines + (2 * s + e) * 3;
    return {v[0], v[1], v[2]};
}

// Gives points that lie within a small distance of each other one id, so
// that vertices written out by different parts of a model still match.
class Welder {
public:
    // The id of p, new when no point seen so far lies near it.
    int id(Vec p)
    {
        const int known = find(p);
        if (known >= 0)
            return known;
        points.push_back(p);
        grid[cell(p)].push_back(int(points.size()) - 1);
        return int(points.size()) - 1;
    }
    // The id of a point seen so far near p, or -1.
    int find(Vec p) const
    {
        const Cell c = cell(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const auto it = grid.find({c[0] + dx, c[1] + dy, c[2] + dz});
                    if (it == grid.end())
                        continue;
                    for (int i : it->second)
                        if (length(points[i] - p) <= kTolerance)
                            return i;
                }
        return -1;
    }
    Vec point(int i) const { return points[i]; }

private:
    using Cell = std::array<long long, 3>;
    static constexpr double kTolerance = 1e-5, kCellSize = 1e-3;
    static Cell cell(Vec p)
    {
        return {(long long)std::floor(p.x / kCellSize), (long long)std::floor(p.y / kCellSize),
                (long long)std::floor(p.z / kCellSize)};
    }
    std::vector<Vec> points;
    std::map<Cell, std::vector<int>> grid;
};

// Counts the failures of a check over many elements and keeps the first
// few descriptions, so that a broken model reports briefly.
class Faults {
public:
    void add(const std::string& what)
    {
        if (count++ < 5)
            first += "\n  " + what;
    }
    int count = 0;
    std::string first;
};

struct Colour {
    float r, g, b;
};
const Colour kWhite{1, 1, 1};
const Colour kSand{0.8f, 0.8f, 0.7f};

struct Extent {
    double lo, hi;
};

struct ModelCase {
    std::string name;
    geomdesc_t* geom;
    Colour colour;
    std::array<Extent, 3> extent; // x, y, z; object models only
};

// The eight object models with their colours and sizes (x forward for the
// vehicle's parts).
const std::vector<ModelCase>& objectModels()
{
    static const std::vector<ModelCase> cases = {
        {"wheel", &geom_wheel, kWhite, {{{-0.24, 0.24}, {-0.24, 0.25}, {-0.15, 0.15}}}},
        {"body", &geom_body, kSand, {{{-1.00, 0.92}, {-0.45, 0.45}, {-0.15, 0.25}}}},
        {"barrel", &geom_barrel, kWhite, {{{-0.10, 1.20}, {-0.10, 0.10}, {-0.10, 0.10}}}},
        {"turret", &geom_turret, kWhite, {{{-0.35, 0.35}, {-0.30, 0.30}, {-0.10, 0.10}}}},
        {"bullet", &geom_bullet, kWhite, {{{-0.15, 0.15}, {-0.04, 0.04}, {-0.04, 0.04}}}},
        {"flag", &geom_flag, kSand, {{{-0.17, 0.04}, {-0.34, 0.34}, {0.00, 1.57}}}},
        {"pole", &geom_pole, kWhite, {{{-0.10, 0.10}, {-0.10, 0.10}, {-0.35, 0.30}}}},
        {"board", &geom_board, kSand, {{{-0.22, 0.03}, {-0.50, 0.50}, {-0.60, 0.60}}}},
    };
    return cases;
}

// Every compiled-in model: the objects and the terrains.
std::vector<ModelCase> allModels()
{
    std::vector<ModelCase> cases = objectModels();
    for (int i = 0; i < MODELS_TERRAINS; ++i)
        cases.push_back({"terrain" + std::to_string(i), models_terrains[i], kSand, {}});
    return cases;
}

std::string caseName(const testing::TestParamInfo<ModelCase>& info) { return info.param.name; }
void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

class ModelTest : public testing::TestWithParam<ModelCase> {};
class ObjectModelTest : public testing::TestWithParam<ModelCase> {};

TEST_P(ModelTest, RecordDescribesItsArrays)
{
    const geomdesc_t* g = GetParam().geom;
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->numt, 0) << "the draw passes need triangles";
    EXPECT_NE(g->tris, nullptr);
    EXPECT_GT(g->numl, 0) << "every model outlines its shape";
    EXPECT_NE(g->lines, nullptr);
    EXPECT_EQ(g->vbosz[0], g->numt * 108);
    EXPECT_EQ(g->vbosz[1], g->numl * 24);
    EXPECT_EQ(g->vbos[0], 0u) << "buffers exist only once the database creates them";
    EXPECT_EQ(g->vbos[1], 0u);
}

TEST_P(ModelTest, TrianglesAreWoundTowardTheirUnitNormals)
{
    const geomdesc_t* g = GetParam().geom;
    Faults degenerate, notUnit, wrongSide;
    for (int t = 0; t < g->numt; ++t) {
        const Vec a = position(g, t, 0), b = position(g, t, 1), c = position(g, t, 2);
        const Vec face = cross(b - a, c - a);
        const double area2 = length(face);
        if (area2 < 1e-10) {
            degenerate.add("triangle " + std::to_string(t) + " at " + str(a));
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const Vec n = normal(g, t, k);
            const std::string where = "triangle " + std::to_string(t) + " vertex " + std::to_string(k) + " at " +
                                      str(position(g, t, k)) + " normal " + str(n);
            if (std::fabs(length(n) - 1) > 1e-4)
                notUnit.add(where);
            if (dot(face, n) / area2 <= 0)
                wrongSide.add(where + " face " + str(face));
        }
    }
    EXPECT_EQ(degenerate.count, 0) << "degenerate triangles:" << degenerate.first;
    EXPECT_EQ(notUnit.count, 0) << "normals that are not unit vectors:" << notUnit.first;
    EXPECT_EQ(wrongSide.count, 0) << "normals against the winding:" << wrongSide.first;
}

TEST_P(ModelTest, CarriesOneColourThroughout)
{
    const geomdesc_t* g = GetParam().geom;
    const Colour want = GetParam().colour;
    Faults faults;
    for (int t = 0; t < g->numt; ++t)
        for (int k = 0; k < 3; ++k) {
            const float* v = vertex(g, t, k);
            if (v[6] != want.r || v[7] != want.g || v[8] != want.b)
                faults.add("triangle " + std::to_string(t) + " vertex " + std::to_string(k) + " has colour " +
                           str({v[6], v[7], v[8]}));
        }
    EXPECT_EQ(faults.count, 0) << "expected colour " << str({want.r, want.g, want.b}) << ":" << faults.first;
}

TEST_P(ModelTest, EdgesRunBetweenItsOwnVertices)
{
    const geomdesc_t* g = GetParam().geom;
    Welder vertices;
    for (int t = 0; t < g->numt; ++t)
        for (int k = 0; k < 3; ++k)
            vertices.id(position(g, t, k));
    Faults stray, empty;
    for (int s = 0; s < g->numl; ++s) {
        const Vec a = lineEnd(g, s, 0), b = lineEnd(g, s, 1);
        if (length(b - a) < 1e-6)
            empty.add("segment " + std::to_string(s) + " at " + str(a));
        for (const Vec& p : {a, b})
            if (vertices.find(p) < 0)
                stray.add("segment " + std::to_string(s) + " ends at " + str(p));
    }
    EXPECT_EQ(empty.count, 0) << "zero-length edge segments:" << empty.first;
    EXPECT_EQ(stray.count, 0) << "edge ends that are no vertex of the model:" << stray.first;
}

TEST_P(ObjectModelTest, FitsItsExtents)
{
    const geomdesc_t* g = GetParam().geom;
    ASSERT_GT(g->numt, 0);
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (int t = 0; t < g->numt; ++t)
        for (int k = 0; k < 3; ++k) {
            const float* v = vertex(g, t, k);
            for (int axis = 0; axis < 3; ++axis) {
                lo[axis] = std::min(lo[axis], double(v[axis]));
                hi[axis] = std::max(hi[axis], double(v[axis]));
            }
        }
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(std::string("axis ") + "xyz"[axis]);
        EXPECT_NEAR(lo[axis], GetParam().extent[axis].lo, 0.02);
        EXPECT_NEAR(hi[axis], GetParam().extent[axis].hi, 0.02);
    }
}

// The object models are built of closed pieces, so that shadows and the
// edge outlines have no holes: every edge is walked as often in one
// direction as in the other by the triangles that share it.
TEST_P(ObjectModelTest, IsMadeOfClosedSurfaces)
{
    const geomdesc_t* g = GetParam().geom;
    Welder vertices;
    std::map<std::pair<int, int>, int> walks;
    for (int t = 0; t < g->numt; ++t) {
        int id[3];
        for (int k = 0; k < 3; ++k)
            id[k] = vertices.id(position(g, t, k));
        for (int k = 0; k < 3; ++k)
            ++walks[{id[k], id[(k + 1) % 3]}];
    }
    Faults open;
    for (const auto& [edge, forward] : walks) {
        if (edge.first > edge.second && walks.count({edge.second, edge.first}))
            continue; // counted from the other end
        const auto back = walks.find({edge.second, edge.first});
        const int backward = back == walks.end() ? 0 : back->second;
        if (forward != backward)
            open.add(str(vertices.point(edge.first)) + " -> " + str(vertices.point(edge.second)) + " walked " +
                     std::to_string(forward) + " times, back " + std::to_string(backward));
    }
    EXPECT_EQ(open.count, 0) << "open edges:" << open.first;
}

// A closed piece wound the wrong way round passes the tests above but is
// lit from inside: every connected piece must enclose a positive volume.
TEST_P(ObjectModelTest, PiecesFaceOutward)
{
    const geomdesc_t* g = GetParam().geom;
    Welder vertices;
    std::vector<std::array<int, 3>> tris;
    for (int t = 0; t < g->numt; ++t)
        tris.push_back(
            {vertices.id(position(g, t, 0)), vertices.id(position(g, t, 1)), vertices.id(position(g, t, 2))});
    // Pieces: triangles joined through shared vertices.
    std::vector<int> parent;
    auto root = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const auto& t : tris)
        for (int id : t)
            while (int(parent.size()) <= id)
                parent.push_back(int(parent.size()));
    for (const auto& t : tris) {
        parent[root(t[1])] = root(t[0]);
        parent[root(t[2])] = root(t[0]);
    }
    // Six times the signed volume of each piece, summed over its triangles
    // as tetrahedra with the origin.
    std::map<int, double> volume;
    for (const auto& t : tris) {
        const Vec a = vertices.point(t[0]), b = vertices.point(t[1]), c = vertices.point(t[2]);
        volume[root(t[0])] += dot(a, cross(b, c));
    }
    for (const auto& [piece, v] : volume)
        EXPECT_GT(v, 0) << "the piece at " << str(vertices.point(piece)) << " is inside out";
}

INSTANTIATE_TEST_SUITE_P(Models, ModelTest, testing::ValuesIn(allModels()), caseName);
INSTANTIATE_TEST_SUITE_P(Models, ObjectModelTest, testing::ValuesIn(objectModels()), caseName);

} // namespace
