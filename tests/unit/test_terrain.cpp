// The seven terrain models, collided with ODE the way the game collides
// them: every triangle of the model as it is (unshared vertices, indices
// 0 .. 3 numt - 1), placed where the level places its terrain. Small
// spheres dropped on every surface a level relies on must come to rest on
// it, the ways the players and the opponents drive must stay climbable, and
// a vehicle-sized box pushed off the bridge of level 0 must fall into the
// ravine.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "PI/models.h"

namespace {

constexpr double kRadius = 0.1;      // the dropped spheres
constexpr double kTolerance = 0.03;  // how close a sphere rests to the surface
constexpr double kStep = 0.005;
constexpr double kGravity = 9.81;

// Where a level puts its terrain.
struct Placement {
    const char* name;
    int model;
    double z;
};
const Placement kLevel0{"level 0", 5, 0};
const Placement kLevel1{"levels 1 and 2", 4, 0};
const Placement kLevel3{"level 3 and arena 0", 6, 0};
const Placement kLevel4{"level 4 and arena 2", 3, 0};
const Placement kLevel5{"level 5", 2, 1};
const Placement kArena1{"arena 1", 2, 0};
const Placement kLevel6{"level 6", 1, 0};
const Placement kLevel7{"level 7", 0, 0};

// One ODE world with one terrain: the model's triangle mesh, or (level 2)
// the ground plane z = 0.
class TerrainSim {
public:
    explicit TerrainSim(const Placement& p) : TerrainSim()
    {
        const geomdesc_t& g = *models_terrains[p.model];
        const int n = 3 * g.numt;
        vertices.resize(3 * n);
        indices.resize(n);
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k)
                vertices[3 * i + k] = g.tris[9 * i + k];
            indices[i] = dTriIndex(i);
        }
        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(data, vertices.data(), 12, n, indices.data(), n, 12);
        terrain = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
        dGeomSetPosition(terrain, 0, 0, p.z);
    }
    static TerrainSim plane()
    {
        TerrainSim s;
        s.terrain = dCreatePlane(s.space, 0, 0, 1, 0);
        return s;
    }
    TerrainSim(TerrainSim&& o) noexcept
        : world(o.world), space(o.space), contacts(o.contacts), terrain(o.terrain), data(o.data),
          vertices(std::move(o.vertices)), indices(std::move(o.indices))
    {
        o.world = nullptr;
    }
    TerrainSim(const TerrainSim&) = delete;
    TerrainSim& operator=(const TerrainSim&) = delete;
    ~TerrainSim()
    {
        if (!world)
            return;
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space); // destroys the terrain geom and what is left in it
        if (data)
            dGeomTriMeshDataDestroy(data);
        dWorldDestroy(world);
    }

    // Drops a small sphere at (x, y) from zStart, kept on that vertical line
    // (so that it cannot roll off a gentle slope), and returns the height of
    // its centre once it has settled. With fromBelow, gravity points up: the
    // sphere rises against the underside above it.
    double settle(double x, double y, double zStart, bool fromBelow, double* speed = nullptr)
    {
        dBodyID body = dBodyCreate(world);
        dMass m;
        dMassSetSphere(&m, 1, kRadius);
        dBodySetMass(body, &m);
        dBodySetPosition(body, x, y, zStart);
        dGeomID sphere = dCreateSphere(space, kRadius);
        dGeomSetBody(sphere, body);
        dJointID slider = dJointCreateSlider(world, nullptr);
        dJointAttach(slider, body, nullptr);
        dJointSetSliderAxis(slider, 0, 0, 1);
        if (fromBelow)
            dBodySetGravityMode(body, 0);
        for (int i = 0; i < 300; ++i) {
            if (fromBelow)
                dBodyAddForce(body, 0, 0, m.mass * kGravity);
            step();
        }
        const double z = dBodyGetPosition(body)[2];
        if (speed)
            *speed = std::fabs(dBodyGetLinearVel(body)[2]);
        dJointDestroy(slider);
        dGeomDestroy(sphere);
        dBodyDestroy(body);
        return z;
    }

    // Height of the topmost upward-facing surface below zFrom at (x, y), by
    // a ray cast straight down; NaN where there is none. (The ray passes a
    // hair beside the point, so that it never runs exactly along the edge
    // between two triangles.)
    double top(double x, double y, double zFrom) const
    {
        dGeomID ray = dCreateRay(nullptr, 200);
        dGeomRaySet(ray, x + 1.3e-4, y + 0.7e-4, zFrom, 0, 0, -1);
        dGeomRaySetBackfaceCull(ray, 1);
        dGeomRaySetClosestHit(ray, 1);
        dContactGeom c;
        const int n = dCollide(ray, terrain, 1, &c, sizeof c);
        dGeomDestroy(ray);
        return n > 0 ? c.pos[2] : std::numeric_limits<double>::quiet_NaN();
    }

    void step()
    {
        dSpaceCollide(space, this, &TerrainSim::near);
        dWorldQuickStep(world, kStep);
        dJointGroupEmpty(contacts);
    }

    dWorldID world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    dGeomID terrain = nullptr;

private:
    TerrainSim()
    {
        world = dWorldCreate();
        dWorldSetGravity(world, 0, 0, -kGravity);
        dWorldSetQuickStepNumIterations(world, 20);
        dWorldSetContactSurfaceLayer(world, 0.001);
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
    }

    static void near(void* self, dGeomID a, dGeomID b)
    {
        auto* s = static_cast<TerrainSim*>(self);
        dContact c[16];
        const int n = dCollide(a, b, 16, &c[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            c[i].surface.mode = 0;
            c[i].surface.mu = 1.0;
            dJointID j = dJointCreateContact(s->world, s->contacts, &c[i]);
            dJointAttach(j, dGeomGetBody(a), dGeomGetBody(b));
        }
    }

    dTriMeshDataID data = nullptr;
    std::vector<float> vertices;
    std::vector<dTriIndex> indices;
};

class Terrain : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dInitODE2(0); }
    static void TearDownTestSuite() { dCloseODE(); }
};

// A surface over a key point: a top that things rest on, or the underside
// of a slab that things below it bump against.
enum Face { Top, Under };
struct Surface {
    const char* what;
    double x, y;
    double z; // world height
    Face face;
};

// Every surface settles a sphere at its height: on a top, dropped from
// 5 cm above; under an underside, pushed up from 5 cm below.
void expectSurfaces(const Placement& p, const std::vector<Surface>& cases)
{
    TerrainSim sim(p);
    for (const Surface& s : cases) {
        SCOPED_TRACE(std::string(p.name) + ", " + s.what + " at (" + std::to_string(s.x) + ", " +
                     std::to_string(s.y) + "), surface " + std::to_string(s.z) +
                     (s.face == Top ? " (top)" : " (underside)"));
        const double sign = s.face == Top ? 1 : -1;
        double speed = 0;
        const double z = sim.settle(s.x, s.y, s.z + sign * (kRadius + 0.05), s.face == Under, &speed);
        EXPECT_NEAR(z, s.z + sign * kRadius, kTolerance);
        EXPECT_LT(speed, 0.05);
    }
}

std::vector<Surface> onGround(const char* what, const std::vector<std::pair<double, double>>& points, double z)
{
    std::vector<Surface> out;
    for (auto [x, y] : points)
        out.push_back({what, x, y, z, Top});
    return out;
}

std::vector<Surface> sheltered(const char* what, double x, double y, double floor, double roofUnder,
                               double roofTop)
{
    return {{what, x, y, floor, Top}, {what, x, y, roofUnder, Under}, {what, x, y, roofTop, Top}};
}

void append(std::vector<Surface>& to, const std::vector<Surface>& more) { to.insert(to.end(), more.begin(), more.end()); }

std::vector<std::pair<double, double>> droneRoute()
{
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < 32; ++i)
        out.push_back({float(2 + 1.5 * std::sin(0.5 * i)), float(-1.85 * (i - 15.5))});
    return out;
}

TEST_F(Terrain, Level0RavineBridgeAndFlagPlatform)
{
    std::vector<Surface> cases = onGround("start", {{-10, 0}}, 0);
    // The pylons' area, every pole position and the corners between them:
    // ravine floor, bridge underside, deck.
    for (double x : {-2.5, -1.25, 0.0, 1.25, 2.5})
        for (double y : {-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5}) {
            append(cases, {{"pylons", x, y, -1.5, Top}, {"pylons", x, y, -0.1, Under}, {"pylons", x, y, 0.4, Top}});
        }
    append(cases, sheltered("flag platform", 18, 0, 0, 1.4, 1.8));
    // Banks at 0 from |x| = 8 on, the ravine floor up to |x| = 7, along y.
    append(cases, onGround("banks", {{-8, 6}, {8, -6}, {-12, -20}, {12, 20}, {8, 30}}, 0));
    append(cases, onGround("ravine floor", {{-6.7, 6}, {6.7, -6}, {0, 20}, {-5, -30}, {6.5, 30}}, -1.5));
    // The deck's slope: 0.06 where it meets the banks.
    append(cases, onGround("bridge end", {{-8, 0}, {8, 0}, {-8, 1.2}, {8, -1.2}}, 0.06));
    append(cases, onGround("kerbs", {{-5, 1.87}, {5, -1.87}, {0, 1.87}, {0, -1.87}}, 0.7));
    expectSurfaces(kLevel0, cases);
}

TEST_F(Terrain, Levels1And2RangeIsLevelWhereBoardsAndDronesAre)
{
    std::vector<Surface> cases =
        onGround("start and boards", {{-22, 0}, {-8, 0}, {-4, -4}, {0, 4}, {4, -8}, {8, 8}}, 0);
    append(cases, onGround("drone route", droneRoute(), 0));
    expectSurfaces(kLevel1, cases);

    // The drones start beyond the model's edge, where level 2's plane alone
    // carries them; the drawn model ends before them.
    TerrainSim model(kLevel1);
    EXPECT_TRUE(std::isnan(model.top(-2, 33, 10)));
    EXPECT_TRUE(std::isnan(model.top(-2, 39, 10)));
    // The drawn model is level under the whole corridor the drones drive.
    for (auto [x, y] : droneRoute())
        for (double dx : {-1.0, 0.0, 1.0}) {
            SCOPED_TRACE("drone corridor at (" + std::to_string(x + dx) + ", " + std::to_string(y) + ")");
            EXPECT_NEAR(model.top(x + dx, y, 10), 0, 1e-3);
        }
}

TEST_F(Terrain, Level2PlaneCarriesDronesAlongTheirRoute)
{
    TerrainSim sim = TerrainSim::plane();
    auto points = droneRoute();
    points.push_back({-2, 33});
    points.push_back({-2, 39});
    for (auto [x, y] : points) {
        SCOPED_TRACE("level 2 at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        EXPECT_NEAR(sim.settle(x, y, kRadius + 0.05, false), kRadius, kTolerance);
    }
}

TEST_F(Terrain, Level3AndArena0StartsAndRouteAreLevel)
{
    expectSurfaces(kLevel3, onGround("starts, spawns and route",
                                     {{-12, 0}, {14, 10}, {14, -10}, {14, 0}, {11, 0},
                                      {10, 14}, {-10, 14}, {10, -14}, {-10, -14}},
                                     0));
}

TEST_F(Terrain, Level4AndArena2SpawnsLieUnderShelters)
{
    std::vector<Surface> cases;
    for (double x : {-22.0, 22.0})
        for (double y : {-22.0, 22.0})
            append(cases, sheltered("shelter", x, y, 0.3, 2.7, 3.0));
    expectSurfaces(kLevel4, cases);
}

TEST_F(Terrain, Level5CampsLieAtTheRaisedGround)
{
    // Level 5 places model 2 one higher: its camps at model height 0 are at
    // world height 1, where the flags hang.
    expectSurfaces(kLevel5, onGround("camps", {{-24, 24}, {24, -24}, {-25, 25}, {25, -25}}, 1));
}

TEST_F(Terrain, Arena1SpawnsLieInHollows)
{
    expectSurfaces(kArena1, {{"spawn 0", -18, 18, -0.6, Top}, {"spawn 1", 10, -20, -1.1, Top}});
}

TEST_F(Terrain, Level6HillTopDeckOverTheOpponent)
{
    std::vector<Surface> cases = onGround("start", {{-15, 5}}, 0);
    append(cases, sheltered("opponent", -3.75, -2.25, 2.47, 4.5, 5.38));
    append(cases, sheltered("flag", -2.5, 0.5, 2.65, 4.5, 6.0));
    // The model is closed below: its underside lies at -2 everywhere.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{-15, 5}, {0, 0}, {15, -15}, {-19.5, 19.5}, {-3, -12}})
        cases.push_back({"underside", x, y, -2, Under});
    expectSurfaces(kLevel6, cases);
}

TEST_F(Terrain, Level7FortressBunkerAndKeep)
{
    std::vector<Surface> cases = onGround("start", {{-16, 0}}, 0);
    append(cases, sheltered("opponent's bunker", 11.2, 7, 0.5, 1.5, 1.6));
    cases.push_back({"flag on the keep", -1, 9, 4.1, Top});
    expectSurfaces(kLevel7, cases);
}

// A way that a vehicle drives, as world (x, y) corners; the surface under it
// is the topmost one below `ceiling` (which keeps out the roofs over
// sheltered starts).
struct Way {
    const char* what;
    const Placement* level;
    double ceiling;
    std::vector<std::pair<double, double>> points;
};

// True when a box of the vehicle's size above its wheels (1.0 long, 1.1
// wide, from 0.25 to 0.95 over the ground at its centre), turned along
// (ux, uy), touches the terrain.
bool blocked(const TerrainSim& sim, double x, double y, double h, double ux, double uy)
{
    dGeomID box = dCreateBox(nullptr, 1.0, 1.1, 0.7);
    dGeomSetPosition(box, x, y, h + 0.6);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, std::atan2(uy, ux));
    dGeomSetRotation(box, r);
    dContactGeom c;
    const bool hit = dCollide(box, sim.terrain, 1, &c, sizeof c) > 0;
    dGeomDestroy(box);
    return hit;
}

// Along the way, and 0.6 to either side of it (the vehicle's half width),
// the ground is there, has no step a wheel cannot take, climbs at most
// about 18 degrees and leaves room for the vehicle.
void expectDrivable(const Way& way)
{
    SCOPED_TRACE(std::string(way.level->name) + ": " + way.what);
    TerrainSim sim(*way.level);
    const double spacing = 0.1, base = 0.5, side = 0.6;
    struct Sample {
        double x, y, h;
    };
    // The worst of each measure along the way, and where it is.
    struct Worst {
        double value = 0;
        std::string at;
        void take(double v, double x, double y)
        {
            if (v > value)
                value = v, at = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    } along, across, step;
    std::vector<Sample> samples;
    std::string blockedAt;
    for (size_t k = 0; k + 1 < way.points.size(); ++k) {
        const auto [ax, ay] = way.points[k];
        const auto [bx, by] = way.points[k + 1];
        const double len = std::hypot(bx - ax, by - ay);
        if (len == 0)
            continue;
        const double ux = (bx - ax) / len, uy = (by - ay) / len;
        const int n = int(std::ceil(len / spacing));
        for (int i = 0; i <= n; ++i) {
            const double x = ax + (bx - ax) * i / n, y = ay + (by - ay) * i / n;
            const double h = sim.top(x, y, way.ceiling);
            ASSERT_FALSE(std::isnan(h)) << "no ground at (" << x << ", " << y << ")";
            for (double s : {-side, side}) {
                const double hs = sim.top(x - uy * s, y + ux * s, way.ceiling);
                ASSERT_FALSE(std::isnan(hs)) << "no ground beside (" << x << ", " << y << ")";
                across.take(std::fabs(hs - h) / side, x, y);
            }
            if (i % 5 == 0 && blockedAt.empty() && blocked(sim, x, y, h, ux, uy))
                blockedAt = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            if (!samples.empty())
                step.take(std::fabs(h - samples.back().h), x, y);
            samples.push_back({x, y, h});
        }
    }
    const size_t lag = size_t(base / spacing);
    for (size_t i = lag; i < samples.size(); ++i) {
        const Sample &a = samples[i - lag], &b = samples[i];
        const double d = std::hypot(b.x - a.x, b.y - a.y);
        if (d >= 0.5 * base)
            along.take(std::fabs(b.h - a.h) / d, b.x, b.y);
    }
    const double maxRise = std::tan(18.5 * M_PI / 180);
    EXPECT_LE(along.value, maxRise) << "too steep at " << along.at;
    EXPECT_LE(across.value, maxRise) << "too steep across at " << across.at;
    EXPECT_LE(step.value, 0.1) << "a step at " << step.at;
    EXPECT_EQ(blockedAt, "") << "no room for the vehicle";
    std::printf("%s, %s: steepest %.1f degrees along, %.1f across\n", way.level->name, way.what,
                std::atan(along.value) * 180 / M_PI, std::atan(across.value) * 180 / M_PI);
}

TEST_F(Terrain, WaysToTheFlagsAndTheOpponentsRoutesAreDrivable)
{
    const std::vector<std::pair<double, double>> level4Route = {
        {0, -22}, {12, -14}, {24, -12}, {24, 0}, {16, 0}, {10, 0}, {2, 0},
        {0, 2},   {0, 2},    {0, 24},   {0, 16}, {-22, 12}, {-23, 12}, {-24, 0}};
    auto from = [](std::pair<double, double> start, std::vector<std::pair<double, double>> rest) {
        rest.insert(rest.begin(), start);
        return rest;
    };
    const std::vector<Way> ways = {
        {"player over the bridge and up to the flag platform", &kLevel0, 20, {{-10, 0}, {18, 0}}},
        {"the drones' route", &kLevel1, 20, droneRoute()},
        {"opponent from (14, 10)", &kLevel3, 20, {{14, 10}, {14, 0}, {11, 0}}},
        {"opponent from (14, -10)", &kLevel3, 20, {{14, -10}, {14, 0}, {11, 0}}},
        {"player toward the opponent", &kLevel3, 20, {{-12, 0}, {11, 0}}},
        {"opponent from (-22, -22)", &kLevel4, 2.5, from({-22, -22}, level4Route)},
        {"opponent from (22, -22)", &kLevel4, 2.5, from({22, -22}, level4Route)},
        {"player out of its shelter to the lane", &kLevel4, 2.5, {{-22, 22}, {-17, 22}, {-17, 15}, {-4, 12}, {0, 12}, {0, 2}}},
        {"opponent to the team flag",
         &kLevel5,
         20,
         {{24, -24}, {16, -16}, {13, -1}, {2, 2}, {-8, 4}, {-16, 10}, {-25, 25}}},
        {"player to the enemy flag",
         &kLevel5,
         20,
         {{-24, 24}, {-16, 10}, {-8, 4}, {2, 2}, {13, -1}, {16, -16}, {25, -25}}},
        {"out of the hollow at (-18, 18)", &kArena1, 20, {{-18, 18}, {-16, 10}, {-8, 4}}},
        {"out of the hollow at (10, -20)", &kArena1, 20, {{10, -20}, {13, -10}, {13, -1}}},
        {"player up the hill to the flag",
         &kLevel6,
         20,
         {{-15, 5}, {-12, 11}, {8, 11}, {13, 4}, {16, -6}, {18, -12.25}, {2, -12.25}, {-3, -12}, {-3, -9}, {-2.5, 0.5}}},
        {"player through the gate and up the keep",
         &kLevel7,
         20,
         {{-16, 0}, {-4, 0}, {14, 2}, {19, 6}, {19, 11}, {17, 11}, {1, 11}, {-1, 9.8}}},
    };
    for (const Way& w : ways)
        expectDrivable(w);
}

// A flag (a sphere of radius 0.6) is taken by driving the hull into it. A
// vehicle standing on the flag's top surface a metre short of the flag,
// facing it, reaches it; one on a surface below (under the platform of
// level 0, under the deck of level 6) does not.
TEST_F(Terrain, FlagsAreReachedFromTheSurfaceTheyStandOn)
{
    struct Flag {
        const char* what;
        const Placement* level;
        double x, y, z;      // the flag's centre
        double ux, uy;       // the way the vehicle comes
        double lowerCeiling; // below this a lower surface, or 0 for none
    };
    const double d = 1 / std::sqrt(2.0);
    const std::vector<Flag> flags = {
        {"flag on the platform", &kLevel0, 18, 0, 1.8, 1, 0, 1.3},
        {"team flag", &kLevel5, -25, 25, 1, -d, d, 0},
        {"enemy flag", &kLevel5, 25, -25, 1, d, -d, 0},
        {"flag on the hill top", &kLevel6, -2.5, 0.5, 6, 0, 1, 4.4},
        {"flag on the keep", &kLevel7, -1, 9, 4.1, -1, 0, 0},
    };
    for (const Flag& f : flags) {
        SCOPED_TRACE(std::string(f.level->name) + ": " + f.what);
        TerrainSim sim(*f.level);
        dGeomID flag = dCreateSphere(nullptr, 0.6);
        dGeomSetPosition(flag, f.x, f.y, f.z);
        // The hull (1.62 x 0.8 x 0.4, its centre 0.09 behind and 0.05 above
        // the body's, which rides 0.35 over the ground).
        auto touches = [&](double ceiling) {
            const double bx = f.x - f.ux, by = f.y - f.uy;
            const double h = sim.top(bx, by, ceiling);
            EXPECT_FALSE(std::isnan(h));
            dGeomID hull = dCreateBox(nullptr, 1.62, 0.8, 0.4);
            dGeomSetPosition(hull, bx - 0.09 * f.ux, by - 0.09 * f.uy, h + 0.35 + 0.05);
            dMatrix3 r;
            dRFromAxisAndAngle(r, 0, 0, 1, std::atan2(f.uy, f.ux));
            dGeomSetRotation(hull, r);
            dContactGeom c;
            const bool hit = dCollide(hull, flag, 1, &c, sizeof c) > 0;
            dGeomDestroy(hull);
            return hit;
        };
        EXPECT_TRUE(touches(f.z + 0.5));
        if (f.lowerCeiling > 0) {
            EXPECT_FALSE(touches(f.lowerCeiling)) << "from the surface below";
        }
        dGeomDestroy(flag);
    }
}

TEST_F(Terrain, StartsAndSpawnsAreLevel)
{
    struct Spot {
        const Placement* level;
        double x, y, ceiling;
    };
    const std::vector<Spot> spots = {
        {&kLevel0, -10, 0, 20},     {&kLevel1, -22, 0, 20},     {&kLevel3, -12, 0, 20},
        {&kLevel3, 14, 10, 20},     {&kLevel3, 14, -10, 20},    {&kLevel3, 10, 14, 20},
        {&kLevel3, -10, -14, 20},   {&kLevel4, -22, 22, 2.5},   {&kLevel4, 22, -22, 2.5},
        {&kLevel4, -22, -22, 2.5},  {&kLevel4, 22, 22, 2.5},    {&kLevel5, -24, 24, 20},
        {&kLevel5, 24, -24, 20},    {&kArena1, -18, 18, 20},    {&kArena1, 10, -20, 20},
        {&kLevel6, -15, 5, 20},     {&kLevel6, -3.75, -2.25, 4.4}, {&kLevel7, -16, 0, 20},
        {&kLevel7, 11.2, 7, 1.4},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::string(s.level->name) + " at (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")");
        TerrainSim sim(*s.level);
        const double h = sim.top(s.x, s.y, s.ceiling);
        for (double dx : {-0.9, 0.0, 0.9})
            for (double dy : {-0.9, 0.0, 0.9})
                EXPECT_NEAR(sim.top(s.x + dx, s.y + dy, s.ceiling), h, 0.02) << "at offset " << dx << ", " << dy;
    }
}

TEST_F(Terrain, BoxPushedOffTheBridgeFallsIntoTheRavine)
{
    for (double dir : {1.0, -1.0}) {
        SCOPED_TRACE(dir > 0 ? "toward +y" : "toward -y");
        TerrainSim sim(kLevel0);
        // About the vehicle's hull, resting on the deck at (0, 0), shoved
        // sideways hard enough to clear the kerb.
        dBodyID body = dBodyCreate(sim.world);
        dMass m;
        dMassSetBox(&m, 1, 1.9, 0.9, 0.4);
        dBodySetMass(body, &m);
        dBodySetPosition(body, 0, 0, 0.4 + 0.2 + 0.01);
        dGeomID box = dCreateBox(sim.space, 1.9, 0.9, 0.4);
        dGeomSetBody(box, body);
        for (int i = 0; i < 20; ++i)
            sim.step();
        ASSERT_NEAR(dBodyGetPosition(body)[2], 0.6, 0.05) << "the box rests on the deck first";
        dBodySetLinearVel(body, 0, dir * 7, 3);
        double lowest = 1e9;
        for (int i = 0; i < 600; ++i) {
            sim.step();
            lowest = std::min(lowest, double(dBodyGetPosition(body)[2]));
        }
        EXPECT_LT(lowest, -0.7);
        EXPECT_LT(dBodyGetPosition(body)[2], -0.7) << "it stays down in the ravine";
        EXPECT_GT(dBodyGetPosition(body)[2], -1.5) << "on the ravine floor, not through it";
        dGeomDestroy(box);
        dBodyDestroy(body);
    }
}

// What the level table gives for each model, against what the models have.
TEST_F(Terrain, ModelsMatchTheTerrainTable)
{
    struct Row {
        int tris, edges;
        double extent, zmin, zmax;
    };
    const Row rows[MODELS_TERRAINS] = {
        {1964, 1880, 29.56, -2.0, 4.1}, {950, 1066, 20, -2.0, 6.0},   {1484, 2096, 28.8, -1.71, 3.0},
        {1392, 1286, 28.8, 0, 3.0},     {636, 603, 32, 0, 2.0},       {1104, 1014, 35.56, -1.5, 3.0},
        {2168, 2108, 32, 0, 7.0},
    };
    for (int t = 0; t < MODELS_TERRAINS; ++t) {
        SCOPED_TRACE("terrain model " + std::to_string(t));
        const geomdesc_t& g = *models_terrains[t];
        const Row& r = rows[t];
        ASSERT_GT(g.numt, 0);
        ASSERT_NE(g.lines, nullptr);
        EXPECT_NEAR(g.numt, r.tris, 0.3 * r.tris);
        EXPECT_NEAR(g.numl, r.edges, 0.3 * r.edges);
        EXPECT_EQ(g.vbosz[0], g.numt * 108);
        EXPECT_EQ(g.vbosz[1], g.numl * 24);
        double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
        int badNormals = 0, badColours = 0;
        for (int i = 0; i < g.numt; ++i) {
            const float* v = g.tris + 27 * i;
            double e1[3], e2[3];
            for (int k = 0; k < 3; ++k)
                e1[k] = v[9 + k] - v[k], e2[k] = v[18 + k] - v[k];
            double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int c = 0; c < 3; ++c) {
                const float* p = v + 9 * c;
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], double(p[k])), hi[k] = std::max(hi[k], double(p[k]));
                    if (std::fabs(p[3 + k] - n[k] / l) > 1e-3)
                        ++badNormals;
                }
                if (std::fabs(p[6] - 0.8f) > 1e-3 || std::fabs(p[7] - 0.8f) > 1e-3 || std::fabs(p[8] - 0.7f) > 1e-3)
                    ++badColours;
            }
        }
        EXPECT_EQ(badNormals, 0) << "every normal is its triangle's face normal, on the wound side";
        EXPECT_EQ(badColours, 0);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(lo[k], -r.extent, 1e-3);
            EXPECT_NEAR(hi[k], r.extent, 1e-3);
        }
        EXPECT_NEAR(lo[2], r.zmin, 0.01);
        EXPECT_NEAR(hi[2], r.zmax, 0.01);
    }
}

} // namespace
