// World objects without GL: the replay ring, the correction blend of
// dynamic objects, and the static terrain's collision geoms.
#include "Base/dynamicworldobj.h"
#include "Base/geomdb.h"
#include "Base/staticworldobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>
#include <vector>

namespace {

// The fake GL backend hands out fresh ids from 1 upward, never 0, and frees nothing. OdeTest
// installs it so that terrain geoms can be built without a GL context.
GLuint nextId = 1;
GLuint fakeCreate(const void*, int) { return nextId++; }
void fakeDestroy(GLuint) {}
const geomdb_backend_t fake = {fakeCreate, fakeDestroy};

// A pose that tells frame k apart from every other.
Matrix4<float> frame(int k)
{
    // Only data[12] is set. It is the translation x slot, as the position checks below read it.
    Matrix4<float> m;
    m.data[12] = float(k);
    return m;
}

bool allZero(const Matrix4<float>& m)
{
    for (float v : m.data)
        if (v != 0.0f)
            return false;
    return true;
}

// Without addReplayBuffer, recording and replaying do nothing: the pose stays as it was and head
// and tail stay at -1.
TEST(ReplayRing, ObjectWithoutRingKeepsItsPose)
{
    WorldObj obj("thing", nullptr);
    obj.transform = frame(5);
    obj.recordReplayFrame();
    obj.setReplayFrame(-3);
    EXPECT_EQ(obj.transform.data[12], 5.0f);
    EXPECT_EQ(obj.replayHead, -1);
    EXPECT_EQ(obj.replayTail, -1);
}

// Offsets count back from the newest frame, and positive offsets stop at the newest. Going back
// past the oldest kept frame gives the all-zero pose. After 3000 frames the newest is 2999 and the
// oldest kept is 2999 - 1022 = 1977.
TEST(ReplayRing, FramesBackFromTheNewest)
{
    struct {
        int recorded;
        int offset;
        int shown; // frame number, or -1 for the all-zero pose
    } cases[] = {
        {10, 0, 9},    {10, -1, 8},   {10, -9, 0},    {10, -10, -1},  {10, -500, -1},
        {0, 0, -1},    {1, 0, 0},     {1, -1, -1},
        // Full ring: 1023 frames kept, the oldest dropped.
        {1024, 0, 1023}, {1024, -1022, 1}, {1024, -1023, -1},
        {3000, 0, 2999}, {3000, -1022, 1977}, {3000, -1023, -1},
        // Nothing newer than the newest exists.
        {10, 4, 9},
    };
    for (const auto& c : cases) {
        WorldObj obj("thing", nullptr);
        obj.addReplayBuffer();
        for (int k = 0; k < c.recorded; ++k) {
            obj.transform = frame(k);
            obj.recordReplayFrame();
        }
        // The -99 pose is set before replaying, so a pose that setReplayFrame left alone fails
        // both checks.
        obj.transform = frame(-99);
        obj.setReplayFrame(c.offset);
        if (c.shown < 0)
            EXPECT_TRUE(allZero(obj.transform)) << c.recorded << " frames, offset " << c.offset;
        else
            EXPECT_EQ(obj.transform.data[12], float(c.shown)) << c.recorded << " frames, offset " << c.offset;
    }
}

TEST(ReplayRing, FullRingHolds1023Frames)
{
    WorldObj obj("thing", nullptr);
    obj.addReplayBuffer();
    for (int k = 0; k < 1024; ++k)
        obj.recordReplayFrame();
    // Adding REPLAY_RING and taking the remainder again keeps the distance non-negative once head
    // has wrapped below tail. For example, head one below tail gives (-1 % R + R) % R = R - 1.
    EXPECT_EQ(((obj.replayHead - obj.replayTail) % REPLAY_RING + REPLAY_RING) % REPLAY_RING, 1023);
}

TEST(ReplayRingDeathTest, SecondRingIsAProgrammingError)
{
    WorldObj obj("thing", nullptr);
    obj.addReplayBuffer();
    EXPECT_DEATH(obj.addReplayBuffer(), "!replayBuffer");
}

// SetUp starts ODE, makes a world and a hash space, and installs the fake backend. TearDown undoes
// these in reverse order, clearing the geom registry while the fake backend is still installed.
class OdeTest : public ::testing::Test {
protected:
    dWorldID world = nullptr;
    dSpaceID space = nullptr;

    void SetUp() override
    {
        dInitODE2(0);
        world = dWorldCreate();
        space = dHashSpaceCreate(nullptr);
        geomdb_setBackend(&fake);
    }
    void TearDown() override
    {
        geomdb_clear();
        geomdb_setBackend(nullptr);
        dSpaceDestroy(space);
        dWorldDestroy(world);
        dCloseODE();
    }
};

TEST_F(OdeTest, FreshDynamicObjectIsAtTheOriginUntilUpdated)
{
    // getPosition reads the shown transform, not the body. Only update copies the body's pose into
    // it.
    DynamicWorldObj obj("thing", nullptr, world);
    EXPECT_EQ(dBodyGetData(obj.body), &obj);
    dBodySetPosition(obj.body, 1, 2, 3);
    EXPECT_EQ(obj.getPosition().x, 0.0f);
    obj.update(1.0f / 60.0f);
    const vec3_t p = obj.getPosition();
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
}

TEST_F(OdeTest, UpdateCopiesTheBodyPoseAndRecordsIt)
{
    DynamicWorldObj obj("thing", nullptr, world);
    obj.addReplayBuffer();
    dMatrix3 R;
    // The body is turned 90 degrees about z.
    dRFromAxisAndAngle(R, 0, 0, 1, M_PI / 2);
    dBodySetRotation(obj.body, R);
    dBodySetPosition(obj.body, 4, 5, 6);
    obj.update(1.0f / 60.0f);
    // The body's x axis now points along world +y.
    EXPECT_NEAR(obj.transform.data[0], 0.0f, 1e-6);
    EXPECT_NEAR(obj.transform.data[1], 1.0f, 1e-6);
    EXPECT_EQ(obj.transform.data[14], 6.0f);
    // The transform is cleared, so that replaying frame 0 must bring back x = 4 from the frame
    // that update recorded.
    obj.transform = Matrix4<float>();
    obj.setReplayFrame(0);
    EXPECT_EQ(obj.transform.data[12], 4.0f);
}

// Each update lowers the weight by rate times dt, here 11/60 or about 0.1833: 1 becomes 0.8167,
// then 0.6333, and so on down to 0.0833 and then -0.1. While the weight is positive, x is the
// body's 10 plus the offset times the weight, e.g. 10 - 6 * 0.8167 = 5.1.
TEST_F(OdeTest, CorrectionWeightsFadeAtElevenPerSecond)
{
    DynamicWorldObj obj("thing", nullptr, world);
    dBodySetPosition(obj.body, 10, 0, 0);
    const dReal* q = dBodyGetQuaternion(obj.body);
    obj.correctionWeight = 1.0f;
    obj.correctionRate = 11.0f;
    obj.correctionOffset = {-6.0f, 0.0f, 0.0f}; // shown at 4 when the correction started
    // The stored orientation equals the body's, so only the position blend changes what is shown.
    for (int i = 0; i < 4; ++i)
        obj.correctionQuat[i] = float(q[i]);
    const float expected[] = {0.8167f, 0.6333f, 0.45f, 0.2667f, 0.0833f};
    for (float w : expected) {
        obj.update(1.0f / 60.0f);
        EXPECT_NEAR(obj.correctionWeight, w, 1e-4);
        EXPECT_NEAR(obj.getPosition().x, 10.0f - 6.0f * w, 1e-3);
    }
    obj.update(1.0f / 60.0f);
    EXPECT_NEAR(obj.correctionWeight, -0.1f, 1e-4);
    EXPECT_EQ(obj.getPosition().x, 10.0f); // the body's own pose again
    // A step of length 0 keeps the weight.
    obj.correctionWeight = 0.5f;
    obj.update(0.0f);
    EXPECT_EQ(obj.correctionWeight, 0.5f);
}

TEST_F(OdeTest, HalfwayShowsTheMeanOfTheTwoOrientations)
{
    DynamicWorldObj obj("thing", nullptr, world);
    dQuaternion before, after;
    dQFromAxisAndAngle(before, 0, 0, 1, 0);
    dQFromAxisAndAngle(after, 0, 0, 1, M_PI / 2);
    dBodySetQuaternion(obj.body, after);
    dBodySetPosition(obj.body, 0, 0, 0);
    // With rate 1 and dt 1/60 the weight is exactly 0.5 during the step, so x is 0 + 2 * 0.5 = 1.
    obj.correctionWeight = 0.5f + 1.0f / 60.0f; // 0.5 after this step
    obj.correctionRate = 1.0f;
    obj.correctionOffset = {2.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        obj.correctionQuat[i] = float(before[i]);
    obj.update(1.0f / 60.0f);
    EXPECT_NEAR(obj.getPosition().x, 1.0f, 1e-5);
    // Halfway between 0 and 90 degrees about z: 45 degrees.
    EXPECT_NEAR(obj.transform.data[0], std::cos(M_PI / 4), 1e-5);
    EXPECT_NEAR(obj.transform.data[1], std::sin(M_PI / 4), 1e-5);
}

TEST_F(OdeTest, NullCorrectionShowsTheBodyPose)
{
    DynamicWorldObj obj("thing", nullptr, world);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 1, 1, 0, 0.7);
    dBodySetRotation(obj.body, R);
    dBodySetPosition(obj.body, 1, -2, 3);
    const dReal* q = dBodyGetQuaternion(obj.body);
    // The stored orientation is the body's own and no offset is set, so from weight 1 downward
    // every step must show the body pose exactly, element by element.
    obj.correctionWeight = 1.0f;
    obj.correctionRate = 11.0f;
    for (int i = 0; i < 4; ++i)
        obj.correctionQuat[i] = float(q[i]);
    const Matrix4<float> bodyPose = mat4_fromOde(dBodyGetRotation(obj.body), dBodyGetPosition(obj.body));
    for (int step = 0; step < 6; ++step) {
        obj.update(1.0f / 60.0f);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(obj.transform.data[i], bodyPose.data[i], 1e-6) << "step " << step << " element " << i;
    }
}

// A flat square of two triangles at height 0, side 2s, seen from above.
std::vector<float> squareTris(float s)
{
    // Both triangles wind anticlockwise seen from above. Each vertex is 9 floats: position, the
    // normal (0, 0, 1) and a colour. That is 36 bytes with 4-byte floats, 108 bytes a triangle,
    // which is where 2 * 108 in the descriptions below comes from.
    const float v[6][3] = {{-s, -s, 0}, {s, -s, 0}, {s, s, 0}, {-s, -s, 0}, {s, s, 0}, {-s, s, 0}};
    std::vector<float> out;
    for (auto& p : v) {
        out.insert(out.end(), {p[0], p[1], p[2], 0, 0, 1, 0.8f, 0.8f, 0.7f});
    }
    return out;
}

// Where a small sphere dropped at (x, y) from height z0 comes to rest.
double restHeight(dWorldID world, dSpaceID space, double x, double y, double z0)
{
    // A sphere of radius 0.1 falls under gravity along -z for 300 steps of 0.009 s, 2.7 s in all.
    // The result is its centre height less the radius, so resting on a surface at height h gives
    // about h.
    dWorldSetGravity(world, 0, 0, -9.81);
    dBodyID b = dBodyCreate(world);
    dMass m;
    dMassSetSphere(&m, 1, 0.1);
    dBodySetMass(b, &m);
    // The sphere is created outside the space, so colliding it against the space never meets the
    // sphere itself.
    dGeomID g = dCreateSphere(nullptr, 0.1);
    dGeomSetBody(g, b);
    dBodySetPosition(b, x, y, z0);
    dJointGroupID contacts = dJointGroupCreate(0);
    for (int i = 0; i < 300; ++i) {
        dContactGeom cg[4];
        // Passing the space as a geom collides the sphere with every geom in the space, keeping at
        // most 4 contacts.
        const int n = dCollide(g, reinterpret_cast<dGeomID>(space), 4, cg, sizeof(dContactGeom));
        for (int k = 0; k < n; ++k) {
            dContact c{};
            c.surface.mode = 0;
            c.surface.mu = 1;
            c.geom = cg[k];
            // The second body is null, so each contact ties the sphere to the static world.
            dJointAttach(dJointCreateContact(world, contacts, &c), b, nullptr);
        }
        dWorldQuickStep(world, 0.009);
        // Contacts last a single step, so they are dropped before the next step's collision makes
        // new ones.
        dJointGroupEmpty(contacts);
    }
    const double z = dBodyGetPosition(b)[2] - 0.1;
    dJointGroupDestroy(contacts);
    dGeomDestroy(g);
    dBodyDestroy(b);
    return z;
}

TEST_F(OdeTest, MeshTerrainCopiesEveryVertexAndCollidesWhereItIsPlaced)
{
    // Static: the registry still points at the model when TearDown clears it.
    static const std::vector<float> tris = squareTris(5);
    // 2 * 108 is the byte size of squareTris' two triangles.
    static geomdesc_t ground{2, 0, tris.data(), nullptr, {0, 0}, {2 * 108, 0}};
    dReal pos[3] = {0, 0, 1};
    StaticWorldObj terrain("terrain", &ground, nullptr, space, pos);
    EXPECT_EQ(terrain.transform.data[14], 1.0f);
    EXPECT_EQ(dGeomGetData(terrain.geom), &terrain);
    EXPECT_EQ(dGeomGetCategoryBits(terrain.geom), 1u);
    EXPECT_EQ(dGeomGetCollideBits(terrain.geom), 0x1801F76u);
    EXPECT_EQ(dGeomTriMeshGetTriangleCount(terrain.geom), 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(terrain.indices[i], i);
    // The collision vertices are packed as 3 floats each, without normal or colour. Index 6 is the
    // x of the third vertex (s, s, 0), and s = 5.
    EXPECT_EQ(terrain.vertices[3 * 2 + 0], 5.0f);
    // The mesh collides one unit higher, as it is drawn.
    EXPECT_NEAR(restHeight(world, space, 1, 1, 2), 1.0, 0.02);
}

TEST_F(OdeTest, LowResolutionModelCollidesInsteadOfTheDrawnOne)
{
    static const std::vector<float> big = squareTris(5), small = squareTris(1);
    static geomdesc_t drawn{2, 0, big.data(), nullptr, {0, 0}, {2 * 108, 0}};
    static geomdesc_t lores{2, 0, small.data(), nullptr, {0, 0}, {2 * 108, 0}};
    dReal pos[3] = {0, 0, 0};
    StaticWorldObj terrain("terrain", &drawn, &lores, space, pos);
    EXPECT_EQ(terrain.description, &drawn);
    // Index 3 is the x of the second vertex (s, -s, 0) of the small square, where s = 1. The
    // collision mesh comes from the low-resolution model, while description keeps the drawn one.
    EXPECT_EQ(terrain.vertices[3 * 1 + 0], 1.0f); // the small square's corner
    EXPECT_NEAR(restHeight(world, space, 0, 0, 1), 0.0, 0.02);
    // (3, 3) is on the drawn 5-unit square but off the 1-unit one, so the sphere falls through,
    // which shows that only the low-resolution model collides.
    EXPECT_LT(restHeight(world, space, 3, 3, 1), -0.5); // off the small one: falls
}

TEST_F(OdeTest, PlaneTerrainCollidesAtItsHeightAndDrawsAtTheOrigin)
{
    static const std::vector<float> tris = squareTris(5);
    static geomdesc_t drawn{2, 0, tris.data(), nullptr, {0, 0}, {2 * 108, 0}};
    dReal pos[3] = {7, 7, 0.5};
    {
        // Without a low-resolution model argument, the terrain collides as a plane at pos[2] =
        // 0.5. It builds no mesh buffers and is drawn at x = 0 even though pos[0] is 7.
        StaticWorldObj terrain("terrain", &drawn, space, pos);
        EXPECT_EQ(terrain.triMeshData, nullptr);
        EXPECT_EQ(terrain.indices, nullptr);
        EXPECT_EQ(terrain.vertices, nullptr);
        EXPECT_EQ(terrain.transform.data[12], 0.0f);
        EXPECT_EQ(dGeomGetClass(terrain.geom), dPlaneClass);
        // (40, -40) lies far outside the drawn square, yet the sphere still rests at 0.5.
        EXPECT_NEAR(restHeight(world, space, 40, -40, 2), 0.5, 0.02); // everywhere
    }
    // Leaving the block runs the destructor, which takes the plane out of the space.
    EXPECT_EQ(dSpaceGetNumGeoms(space), 0); // all released
}

TEST_F(OdeTest, MeshTerrainWithoutAnyModelIsAProgrammingError)
{
    dReal pos[3] = {0, 0, 0};
    // EXPECT_DEATH matches the child's stderr, so the child points stdout at stderr before the
    // assertion fires.
    EXPECT_DEATH(
        {
            dup2(2, 1); // the check's line goes to stdout
            StaticWorldObj terrain("terrain", nullptr, nullptr, space, pos);
        },
        "ERR ASSERT FAILED at .*staticworldobj.*descriptionLoRes");
}

} // namespace
