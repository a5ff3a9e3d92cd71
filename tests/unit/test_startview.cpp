// The camera at the start of every level and online arena. The controller
// puts it where a game's first frame shows it: the focus on the player's
// vehicle, heading 0 and the settings the world posts. From there the eye
// must be in the open above the terrain, and no part of the world may stand
// between it and the player's vehicle, or the game opens on a blank screen.
// Checked on the first frame and again once the vehicle has settled.
#include "support/testutil.h"
#include "support/world_fixture.h"

#include "Base/cam.h"
#include "Base/staticworldobj.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Start {
    const char* what;
    int level, side, arena;
    float x, y; // where the player starts (the arenas draw their sides' signs)
};

const Start kStarts[] = {
    {"level 0", 0, 0, 0, -10, 0},           {"level 1", 1, 0, 0, -22, 0},
    {"level 2", 2, 0, 0, -22, 0},           {"level 3", 3, 0, 0, -12, 0},
    {"level 4", 4, 0, 0, -22, 22},          {"level 5", 5, 0, 0, -24, 24},
    {"level 6", 6, 0, 0, -15, 5},           {"level 7", 7, 0, 0, -16, 0},
    {"arena 0, side 0", -1, 0, 0, 10, 14},  {"arena 0, side 0", -1, 0, 0, -10, 14},
    {"arena 0, side 1", -1, 1, 0, 10, -14}, {"arena 0, side 1", -1, 1, 0, -10, -14},
    {"arena 1, side 0", -1, 0, 1, -18, 18}, {"arena 1, side 1", -1, 1, 1, 10, -20},
    {"arena 2, side 0", -1, 0, 2, 22, 22},  {"arena 2, side 0", -1, 0, 2, -22, 22},
    {"arena 2, side 1", -1, 1, 2, 22, -22}, {"arena 2, side 1", -1, 1, 2, -22, -22},
};

// The terrain as it is drawn (level 2 collides with a plane instead), as a
// triangle mesh of its own.
class DrawnTerrain {
public:
    explicit DrawnTerrain(const StaticWorldObj& t)
    {
        const geomdesc_t& g = *t.description;
        const int n = 3 * g.numt;
        vertices.resize(3 * size_t(n));
        indices.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k)
                vertices[3 * size_t(i) + k] = g.tris[9 * i + k] + t.transform.data[12 + k];
            indices[size_t(i)] = dTriIndex(i);
        }
        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(data, vertices.data(), 12, n, indices.data(), n, 12);
        mesh = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);
    }
    ~DrawnTerrain()
    {
        dGeomDestroy(mesh);
        dGeomTriMeshDataDestroy(data);
    }
    DrawnTerrain(const DrawnTerrain&) = delete;
    DrawnTerrain& operator=(const DrawnTerrain&) = delete;

    // Distance to the nearest face along the ray, the faces seen from behind
    // counted or not; -1 for none.
    double hit(vec3_t from, vec3_t dir, double length, bool frontOnly) const
    {
        dGeomID ray = dCreateRay(nullptr, length);
        dGeomRaySet(ray, from.x, from.y, from.z, dir.x, dir.y, dir.z);
        dGeomRaySetBackfaceCull(ray, frontOnly);
        dGeomRaySetClosestHit(ray, 1);
        dContactGeom c;
        const int n = dCollide(ray, mesh, 1, &c, sizeof c);
        dGeomDestroy(ray);
        return n > 0 ? c.depth : -1;
    }

private:
    std::vector<float> vertices;
    std::vector<dTriIndex> indices;
    dTriMeshDataID data = nullptr;
    dGeomID mesh = nullptr;
};

// The names of the world's objects (all but the terrain and the player's
// own parts) that a ray passes through.
struct RayHits {
    std::vector<std::string> names;
};

void collideRay(void* data, dGeomID a, dGeomID b)
{
    if (dGeomIsSpace(a) || dGeomIsSpace(b)) {
        dSpaceCollide2(a, b, data, collideRay);
        return;
    }
    dContactGeom c;
    if (dCollide(a, b, 1, &c, sizeof c) == 0)
        return;
    const dGeomID other = dGeomGetClass(a) == dRayClass ? b : a;
    const auto* wo = static_cast<const WorldObj*>(dGeomGetData(other));
    const char* name = wo && wo->name ? wo->name : "(unnamed)";
    if (std::strcmp(name, "terrain") == 0 || std::strncmp(name, "player", 6) == 0)
        return;
    static_cast<RayHits*>(data)->names.push_back(name);
}

class StartView : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        cam_init(); // listens to the settings the world posts
        cam_distMin = 2.0f;
        cam_distMax = 18.0f;
    }
    void TearDown() override
    {
        WorldTest::TearDown();
        nfy_removeObserver("cameraControl", cam_onCameraControl);
    }

    // Builds the start's world, drawing the random bits again until the
    // player starts where the row says.
    bool buildAt(const Start& s)
    {
        for (unsigned seed = 1; seed <= 64; ++seed) {
            std::srand(seed);
            build(s.level, s.side, s.arena);
            const dReal* p = dBodyGetPosition(wld_vehicle(0)->body);
            if (std::fabs(p[0] - s.x) < 0.01f && std::fabs(p[1] - s.y) < 0.01f)
                return true;
            destroy();
        }
        return false;
    }

    // One frame of the camera as the controller moves it while playing.
    static void frameCamera()
    {
        cam_setFocus(wld_poi());
        cam_update(1.0f / 60.0f);
    }

    // The eye is in the open above the drawn terrain, and the ways from it
    // to the vehicle's body and turret cross neither terrain nor objects.
    static void expectSeen(const DrawnTerrain& terrain)
    {
        const vec3_t eye = cam_getEye();
        SCOPED_TRACE("eye at " + vecText(eye) + ", focus " + vecText(wld_poi()));
        const double below = terrain.hit(eye, {0, 0, -1}, 100, true);
        EXPECT_GE(below, 0) << "no ground under the eye";
        // Inside a solid, or under the ground, the nearest face in some
        // direction is seen from behind.
        const vec3_t dirs[] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
        for (const vec3_t& d : dirs) {
            const double any = terrain.hit(eye, d, 100, false), front = terrain.hit(eye, d, 100, true);
            EXPECT_FALSE(any >= 0 && (front < 0 || any < front - 1e-4))
                << "inside the terrain: a face " << any << " away toward " << vecText(d) << " is seen from behind";
        }
        auto* v = static_cast<VantorObj*>(wld_vehicle(0));
        for (const vec3_t& target : {v->getPosition(), v->turret->getPosition()}) {
            const vec3_t to = target - eye;
            const double d = length(to);
            const vec3_t dir = normalize(to);
            const double t = terrain.hit(eye, dir, d, false);
            EXPECT_LT(t, 0) << "the terrain hides " << vecText(target) << " at " << t << " from the eye";
            dGeomID ray = dCreateRay(nullptr, d);
            dGeomRaySet(ray, eye.x, eye.y, eye.z, dir.x, dir.y, dir.z);
            RayHits hits;
            dSpaceCollide2(ray, reinterpret_cast<dGeomID>(wld_space), &hits, collideRay);
            dGeomDestroy(ray);
            for (const std::string& name : hits.names)
                ADD_FAILURE() << "\"" << name << "\" hides " << vecText(target) << " from the eye";
        }
    }
};

TEST_F(StartView, EveryStartOpensOnThePlayersVehicle)
{
    for (const Start& s : kStarts) {
        SCOPED_TRACE(std::string(s.what) + " starting at (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")");
        ASSERT_TRUE(buildAt(s)) << "no seed places the player there";
        const DrawnTerrain terrain(*wld_terrain);
        // The start: focus and heading as the level starts; the first
        // frame still shows the origin (the vehicle's pose is set by its
        // first step), the second the vehicle where it was placed.
        cam_setFocus(wld_poi());
        cam_setHeading(0.0f);
        frameCamera();
        run(1);
        frameCamera();
        {
            SCOPED_TRACE("second frame");
            expectSeen(terrain);
        }
        // Two seconds on, the vehicle has dropped onto its wheels.
        testing::internal::CaptureStdout(); // the opponents' planning
        for (int i = 0; i < 120; ++i) {
            run(1);
            frameCamera();
        }
        testing::internal::GetCapturedStdout();
        {
            SCOPED_TRACE("after two seconds");
            expectSeen(terrain);
        }
        destroy();
    }
}

} // namespace
