// The six-wheeled vehicle in a real world: settling, driving and steering,
// the steering geometry, the computer driver, waypoint routes, the turret
// and its shots, being hit and exploding. Everything runs through the world
// step with real physics and the bus messages the player's input sends.
#include "support/world_fixture.h"

#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/WorldObjects/bullet.h"
#include "PI/route.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int explosions = 0;
int gunshots = 0;
void onExplosion(const char*) { ++explosions; }
void onGunshot(const char*) { ++gunshots; }

const float kPi = 3.14159265f;

vec3_t bodyPos(dBodyID b)
{
    const dReal* p = dBodyGetPosition(b);
    return {float(p[0]), float(p[1]), float(p[2])};
}

vec3_t bodyVel(dBodyID b)
{
    const dReal* v = dBodyGetLinearVel(b);
    return {float(v[0]), float(v[1]), float(v[2])};
}

// Heading of an object's x axis in the ground plane.
float yawOf(const WorldObj* o)
{
    const vec3_t x = o->transform.column(0);
    return std::atan2(x.y, x.x);
}

// A direction's part in the ground plane, of unit length.
vec3_t planarVec(vec3_t v) { return normalize(vec3_t{v.x, v.y, 0.0f}); }

float wrapAngle(float a)
{
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

// A point given in an object's own frame (x forward, y left, z up), in world coordinates.
vec3_t local(const WorldObj* o, float x, float y, float z)
{
    return o->transform.column(3) + x * o->transform.column(0) + y * o->transform.column(1) +
           z * o->transform.column(2);
}

// Puts a bullet at `from`, flying along the unit vector `dir` at the muzzle
// speed with its x axis along the flight, as if it had been fired from there.
void throwBullet(Bullet* b, vec3_t from, vec3_t dir)
{
    vec3_t y = cross({0, 0, 1}, dir);
    if (length(y) < 1e-3f)
        y = {0, 1, 0};
    y = normalize(y);
    const vec3_t z = cross(dir, y);
    dMatrix3 R = {dir.x, y.x, z.x, 0, dir.y, y.y, z.y, 0, dir.z, y.z, z.z, 0};
    dBodySetPosition(b->body, from.x, from.y, from.z);
    dBodySetRotation(b->body, R);
    dBodySetLinearVel(b->body, 20 * dir.x, 20 * dir.y, 20 * dir.z);
    dBodySetAngularVel(b->body, 0, 0, 0);
}

// Moves a whole vehicle (body, wheels, turret, barrel) by the same offset.
void teleport(VantorObj* v, vec3_t by)
{
    dBodyID bodies[9] = {v->body};
    int n = 1;
    for (VantorWheelObj* w : v->wheels)
        bodies[n++] = w->body;
    if (v->turret) {
        bodies[n++] = v->turret->body;
        bodies[n++] = v->turret->barrel->body;
    }
    for (int i = 0; i < n; ++i) {
        const vec3_t p = bodyPos(bodies[i]) + by;
        dBodySetPosition(bodies[i], p.x, p.y, p.z);
        dBodySetLinearVel(bodies[i], 0, 0, 0);
        dBodySetAngularVel(bodies[i], 0, 0, 0);
    }
}

class VehicleTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        explosions = gunshots = 0;
        nfy_addObserver("explosion", onExplosion);
        nfy_addObserver("gunshot", onGunshot);
    }
    void TearDown() override
    {
        nfy_removeObserver("explosion", onExplosion);
        nfy_removeObserver("gunshot", onGunshot);
        WorldTest::TearDown();
    }

    static VantorObj* vehicle(int slot) { return static_cast<VantorObj*>(wld_vehicle(slot)); }
    static VantorObj* player() { return vehicle(0); }

    // The n-th object of the world with this name.
    static VantorObj* named(const char* name, int n = 0)
    {
        for (int i = 0; i < wld_numObjects; ++i)
            if (std::strcmp(wld_objects[i]->name, name) == 0 && n-- == 0)
                return static_cast<VantorObj*>(wld_objects[i]);
        return nullptr;
    }

    // Steps one frame and returns what it printed.
    static std::string frameLog()
    {
        testing::internal::CaptureStdout();
        wld_update(1.0f / 60.0f);
        return testing::internal::GetCapturedStdout();
    }

    // Fires the player's gun as the fire key does; returns the new bullet.
    static Bullet* playerShot()
    {
        Turret* t = player()->turret;
        const int slot = t->nextBullet;
        nfy_post("fire");
        return t->bullets[slot];
    }

    // Steps until the vehicle has been touched by a bullet, at most maxFrames.
    static bool runUntilHit(VantorObj* v, int maxFrames)
    {
        for (int i = 0; i < maxFrames && !v->hitBy.set; ++i)
            wld_update(1.0f / 60.0f);
        return v->hitBy.set;
    }
};

// ---------------------------------------------------------------- standing

TEST_F(VehicleTest, SettlesUprightOnItsSixWheels)
{
    build(1); // flat ground at height 0 around the start
    run(90);
    VantorObj* v = player();
    const Matrix4<float>& t = v->transform;
    EXPECT_GT(t.column(2).z, 0.995f) << "body z axis up";
    EXPECT_NEAR(yawOf(v), 0.0f, 0.02f) << "still facing +x";
    // Wheel radius 0.25 and centres 0.1 below the body centre: the body
    // rests about 0.35 above the ground, a little lower on the springs.
    EXPECT_GT(t.column(3).z, 0.2f);
    EXPECT_LT(t.column(3).z, 0.45f);
    EXPECT_LT(length(bodyVel(v->body)), 0.05f) << "at rest";
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        const vec3_t w = v->wheels[i]->transform.column(3);
        EXPECT_NEAR(w.z, 0.25f, 0.04f) << "wheel " << i << " touches the ground";
        // Still mounted where the wheel table puts it.
        const float along = dot(w - t.column(3), t.column(0));
        const float side = dot(w - t.column(3), t.column(1));
        EXPECT_NEAR(along, (i < 2) ? 0.6f : (i < 4) ? 0.0f : -0.6f, 0.05f) << "wheel " << i;
        EXPECT_NEAR(side, (i & 1) ? -0.4f : 0.4f, 0.05f) << "wheel " << i;
        EXPECT_LT(v->wheelSpin(i), 0.5f) << "wheel " << i;
    }
}

TEST_F(VehicleTest, PartsAreNamedByWhoseVehicleTheyAre)
{
    build(3);
    VantorObj* p = player();
    VantorObj* e = vehicle(1);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(p->isControlled());
    EXPECT_FALSE(e->isControlled());
    EXPECT_TRUE(e->isAI);
    EXPECT_FALSE(p->isAI);
    EXPECT_EQ(VantorObj::inputTarget, p) << "the player is built last";
    EXPECT_EQ(Turret::inputTarget, p->turret);
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        EXPECT_STREQ(p->wheels[i]->name, "playerwheel");
        EXPECT_STREQ(e->wheels[i]->name, "enemywheel");
    }
    EXPECT_STREQ(p->turret->name, "playerturret");
    EXPECT_STREQ(p->turret->barrel->name, "playerbarrel");
    EXPECT_STREQ(e->turret->name, "enemyturret");
    EXPECT_STREQ(e->turret->barrel->name, "enemybarrel");
    destroy();

    build(2);
    for (int n = 0; n < 2; ++n) {
        VantorObj* d = named("drone", n);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->turret, nullptr) << "a drone is unarmed";
        EXPECT_EQ(d->turretJoint, nullptr);
        EXPECT_STREQ(d->wheels[0]->name, "enemywheel");
        EXPECT_TRUE(d->isAI);
        EXPECT_FLOAT_EQ(d->turretRate(), 0.0f);
    }
    EXPECT_EQ(vehicle(1), nullptr);
}

// ---------------------------------------------------------------- driving

struct DriveCase {
    const char* what;
    const char* accel;
    const char* steer;
    float minForward, maxForward; // along the starting x axis
    float minYaw, maxYaw;         // accumulated heading change, radians
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.what; }

class Driving : public VehicleTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(Driving, InputMovesTheVehicle)
{
    const DriveCase c = GetParam();
    build(1);
    run(40);
    VantorObj* v = player();
    const vec3_t p0 = v->getPosition();
    const vec3_t x0 = v->transform.column(0);
    char msg[64];
    std::snprintf(msg, sizeof msg, "accelcontrol setting=%s", c.accel);
    nfy_post(msg);
    std::snprintf(msg, sizeof msg, "steer setting=%s", c.steer);
    nfy_post(msg);
    EXPECT_FLOAT_EQ(v->accel, std::strtof(c.accel, nullptr));
    EXPECT_FLOAT_EQ(v->steer, std::strtof(c.steer, nullptr));

    float yaw = yawOf(v), turned = 0.0f;
    for (int i = 0; i < 120; ++i) {
        wld_update(1.0f / 60.0f);
        const float now = yawOf(v);
        turned += wrapAngle(now - yaw);
        yaw = now;
    }
    const float forward = dot(v->getPosition() - p0, x0);
    EXPECT_GE(forward, c.minForward) << c.what;
    EXPECT_LE(forward, c.maxForward) << c.what;
    EXPECT_GE(turned, c.minYaw) << c.what;
    EXPECT_LE(turned, c.maxYaw) << c.what;
    EXPECT_GT(v->transform.column(2).z, 0.9f) << c.what << ": still on its wheels";
}

INSTANTIATE_TEST_SUITE_P(
    Vehicle, Driving,
    ::testing::Values(DriveCase{"full throttle drives forward", "1.0", "0", 2.0f, 7.0f, -0.1f, 0.1f},
                      DriveCase{"reverse drives backward", "-1.0", "0", -7.0f, -2.0f, -0.1f, 0.1f},
                      DriveCase{"steering right turns clockwise", "1.0", "0.5", -5.0f, 5.0f, -10.0f, -0.5f},
                      DriveCase{"steering left turns counter-clockwise", "1.0", "-0.5", -5.0f, 5.0f, 0.5f, 10.0f},
                      DriveCase{"reversing while steering right turns counter-clockwise", "-1.0", "0.5", -5.0f,
                                5.0f, 0.5f, 10.0f},
                      DriveCase{"no throttle holds the vehicle", "0", "0", -0.05f, 0.05f, -0.02f, 0.02f},
                      DriveCase{"no throttle with the wheels turned still holds", "0", "1", -0.05f, 0.05f, -0.15f,
                                0.15f}),
    [](const ::testing::TestParamInfo<DriveCase>& info) { return "Case" + std::to_string(info.index); });

// The worked steering geometry, read back from the joints after one sub-step
// of a fresh vehicle: the steering controller's first output is
// (kp + ki) * (angle - target) = -23 * (angle - target), and the wheel
// speeds are the throttle's -12 * accel times radius / reference radius.
TEST_F(VehicleTest, AckermannTargetsAndWheelSpeeds)
{
    const struct {
        float steer, accel;
        float target[6]; // steering targets, wheels 0..5
        float ratio[6];  // dParamVel2 / (-12 * accel)
        float fmax2;
    } cases[] = {
        {1.0f, 1.0f, {0.3859f, 0.6f, 0, 0, -0.3859f, -0.6f}, {1.3545f, 0.9028f, 1.2549f, 0.7451f, 1.3545f, 0.9028f}, 0.8f},
        {-1.0f, 1.0f, {-0.6f, -0.3859f, 0, 0, 0.6f, 0.3859f}, {0.9028f, 1.3545f, 0.7451f, 1.2549f, 0.9028f, 1.3545f}, 0.8f},
        {1.0f, -0.5f, {0.3859f, 0.6f, 0, 0, -0.3859f, -0.6f}, {1.3545f, 0.9028f, 1.2549f, 0.7451f, 1.3545f, 0.9028f}, 0.8f},
        // |steer| <= 1/12: no correction, every wheel at the same speed.
        {0.08f, 1.0f, {0.048f, 0.048f, 0, 0, -0.048f, -0.048f}, {1, 1, 1, 1, 1, 1}, 0.8f},
        {-0.08f, 1.0f, {-0.048f, -0.048f, 0, 0, 0.048f, 0.048f}, {1, 1, 1, 1, 1, 1}, 0.8f},
        {0.0f, -0.5f, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 0.8f},
        // Any throttle at all drives with the strong torque; exactly 0 holds weakly.
        {0.0f, 1e-6f, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 0.8f},
        {0.0f, -1e-6f, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 0.8f},
        {0.0f, 0.0f, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 0.2f},
        {1.0f, 0.0f, {0.3859f, 0.6f, 0, 0, -0.3859f, -0.6f}, {1, 1, 1, 1, 1, 1}, 0.2f},
    };
    build(1);
    VantorObj* v = player();
    for (const auto& c : cases) {
        const std::string what = "steer " + std::to_string(c.steer) + " accel " + std::to_string(c.accel);
        for (pidctl_t& p : v->wheelPids)
            pid_reset(&p);
        v->steer = c.steer;
        v->accel = c.accel;
        v->highFrequencyUpdate(0.009f);
        for (int i = 0; i < VANTOR_WHEELS; ++i) {
            dJointID j = v->wheelJoints[i];
            if (i != 2 && i != 3) {
                const float angle = float(dJointGetHinge2Angle1(j));
                const float target = angle + float(dJointGetHinge2Param(j, dParamVel)) / 23.0f;
                EXPECT_NEAR(target, c.target[i], 2e-4f) << what << " wheel " << i;
            }
            const float vel2 = float(dJointGetHinge2Param(j, dParamVel2));
            if (c.accel == 0.0f)
                EXPECT_EQ(vel2, 0.0f) << what << " wheel " << i;
            else
                EXPECT_NEAR(vel2 / (-12.0f * c.accel), c.ratio[i], 2e-4f) << what << " wheel " << i;
            EXPECT_NEAR(dJointGetHinge2Param(j, dParamFMax2), c.fmax2, 1e-6) << what << " wheel " << i;
        }
    }
}

// Held in the physics, the steered wheels reach their targets (or their
// stops at +-0.75) and the middle pair stays straight.
TEST_F(VehicleTest, WheelsHoldTheirSteeringAngles)
{
    const struct {
        const char* steer;
        float angle[6];
    } cases[] = {
        {"1", {0.3859f, 0.6f, 0, 0, -0.3859f, -0.6f}},
        {"-1", {-0.6f, -0.3859f, 0, 0, 0.6f, 0.3859f}},
        {"3", {0.75f, 0.75f, 0, 0, -0.75f, -0.75f}}, // beyond the stops
    };
    build(1);
    run(30);
    VantorObj* v = player();
    for (const auto& c : cases) {
        char msg[40];
        std::snprintf(msg, sizeof msg, "steer setting=%s", c.steer);
        nfy_post(msg);
        run(60);
        for (int i = 0; i < VANTOR_WHEELS; ++i)
            EXPECT_NEAR(dJointGetHinge2Angle1(v->wheelJoints[i]), c.angle[i], 0.03) << "steer " << c.steer
                                                                                  << " wheel " << i;
    }
}

TEST_F(VehicleTest, BadInputLeavesTheSettingsAsTheyWere)
{
    const struct {
        const char* msg;
        float steer, accel; // after the message, from 0.3 / 0.4
    } cases[] = {
        {"steer setting=nan", 0.3f, 0.4f},
        {"steer setting=inf", 0.3f, 0.4f},
        {"steer setting=-inf", 0.3f, 0.4f},
        {"steer", 0.3f, 0.4f},
        {"steer other=0.7", 0.3f, 0.4f},
        {"accelcontrol setting=nan", 0.3f, 0.4f},
        {"accelcontrol", 0.3f, 0.4f},
        {"accelcontrol setting=1e40", 0.3f, 0.4f},
        {"steer setting=0.25", 0.25f, 0.4f},
        {"accelcontrol setting=-0.5", 0.3f, -0.5f},
    };
    build(1);
    VantorObj* v = player();
    for (const auto& c : cases) {
        v->steer = 0.3f;
        v->accel = 0.4f;
        nfy_post(c.msg);
        EXPECT_EQ(v->steer, c.steer) << c.msg;
        EXPECT_EQ(v->accel, c.accel) << c.msg;
    }
    run(10); // and the vehicle drives on with what it has
    EXPECT_TRUE(std::isfinite(v->getPosition().x));

    // Without a world nobody listens to the input.
    destroy();
    EXPECT_EQ(VantorObj::inputTarget, nullptr);
    EXPECT_EQ(nfy_post("steer setting=0.5"), 0);
    EXPECT_EQ(nfy_post("accelcontrol setting=1"), 0);
    EXPECT_EQ(nfy_post("fire"), 0);
}

// ---------------------------------------------------------------- computer driver

struct TargetCase {
    const char* what;
    float ahead, left; // target relative to the drone, in its own frame
    // The driver's first decision: steering, and the sign of the throttle.
    float steer;
    int accelSign;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.what; }

class Driver : public VehicleTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(Driver, HeadsForItsTargetAndStopsThere)
{
    const TargetCase c = GetParam();
    build(2); // the drones stand on a flat plane
    route_clearAll();
    VantorObj* d = named("drone", 0);
    VantorObj* other = named("drone", 1);
    ASSERT_TRUE(d && other);
    // Both park where they stand while they settle.
    d->driveTarget = bodyPos(d->body);
    other->driveTarget = bodyPos(other->body);
    run(40);
    ASSERT_EQ(d->accel, 0.0f);
    const vec3_t goal = local(d, c.ahead, c.left, 0);
    d->driveTarget = {goal.x, goal.y, 0.0f};
    wld_update(1.0f / 60.0f);
    EXPECT_NEAR(d->steer, c.steer, 0.05f) << c.what;
    EXPECT_EQ(d->accel > 0.0f ? 1 : d->accel < 0.0f ? -1 : 0, c.accelSign) << c.what << ": accel " << d->accel;

    auto planar = [&]() {
        const vec3_t p = d->getPosition();
        return std::sqrt((p.x - goal.x) * (p.x - goal.x) + (p.y - goal.y) * (p.y - goal.y));
    };
    int frames = 0;
    while (planar() > 0.3f && frames < 900) {
        wld_update(1.0f / 60.0f);
        ++frames;
    }
    ASSERT_LE(planar(), 0.3f) << c.what << ": never got there";
    wld_update(1.0f / 60.0f); // the driver sees it has arrived in the next frame update
    EXPECT_EQ(d->accel, 0.0f) << c.what;
    EXPECT_EQ(d->steer, 0.0f) << c.what;
    run(90);
    EXPECT_LT(planar(), 0.6f) << c.what << ": stays near the target";
    EXPECT_LT(length(bodyVel(d->body)), 0.2f) << c.what;

    // A target that moves away sets it going again.
    const vec3_t next = local(d, 3.0f, 0.0f, 0.0f);
    d->driveTarget = {next.x, next.y, 0.0f};
    wld_update(1.0f / 60.0f);
    EXPECT_NE(d->accel, 0.0f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Vehicle, Driver,
                         // Abeam it backs up, steering away from the target's side to
                         // swing its nose round; lined up (ahead or behind) it steers
                         // -3 times the target's sideways share.
                         ::testing::Values(TargetCase{"ahead", 4.0f, 0.0f, 0.0f, 1},
                                           TargetCase{"behind", -3.0f, 0.0f, 0.0f, -1},
                                           TargetCase{"abeam left", 0.0f, 3.0f, 1.0f, -1},
                                           TargetCase{"abeam right", 0.0f, -3.0f, -1.0f, -1},
                                           TargetCase{"ahead right", 3.0f, -2.0f, 3.0f * 2.0f / 3.6056f, 1}),
                         [](const ::testing::TestParamInfo<TargetCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// ---------------------------------------------------------------- routes

TEST_F(VehicleTest, DronesFollowTheirRoutes)
{
    build(2);
    ASSERT_EQ(route_count(), 2);
    VantorObj* drones[2] = {named("drone", 0), named("drone", 1)};
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(route_waypointCount(r), 32);
        EXPECT_EQ(route_index(r), 0);
        // The first waypoint is the drive target from the start.
        EXPECT_FLOAT_EQ(drones[r]->driveTarget.x, 2.0f);
        EXPECT_FLOAT_EQ(drones[r]->driveTarget.y, 28.675f);
    }
    int last[2] = {0, 0};
    const float y0 = bodyPos(drones[0]->body).y;
    for (int f = 0; f < 600; ++f) {
        wld_update(1.0f / 60.0f);
        for (int r = 0; r < 2; ++r) {
            const int idx = route_index(r);
            ASSERT_GE(idx, last[r]) << "frame " << f;
            ASSERT_LE(idx, last[r] + 1) << "at most one waypoint a frame";
            last[r] = idx;
            // The drive target is the current waypoint.
            const float wx = float(2.0 + 1.5 * std::sin(0.5 * idx));
            const float wy = float(-1.85 * (idx - 15.5));
            EXPECT_NEAR(drones[r]->driveTarget.x, wx, 1e-5f);
            EXPECT_NEAR(drones[r]->driveTarget.y, wy, 1e-5f);
        }
    }
    EXPECT_GE(last[0], 2) << "the first drone works down its route";
    EXPECT_GE(last[1], 1) << "the second drone follows";
    EXPECT_LT(drones[0]->getPosition().y, y0 - 4.0f) << "heading down the field (-y)";

    // Full tables refuse more.
    const vec3_t extra = {0, 0, 0};
    EXPECT_FALSE(route_addWaypoint(drones[0], &extra)) << "33rd waypoint";
    EXPECT_EQ(route_waypointCount(0), 32);
    for (int r = 2; r < ROUTE_MAX; ++r)
        EXPECT_TRUE(route_add(player())) << "route " << r + 1;
    EXPECT_FALSE(route_add(player())) << "9th route";
    EXPECT_EQ(route_count(), ROUTE_MAX);
}

TEST_F(VehicleTest, WaypointReachAndDuplicates)
{
    build(2);
    run(20);
    route_clearAll();
    VantorObj* d = named("drone", 0);
    const vec3_t p = d->getPosition();

    // A duplicate waypoint costs one frame: reaching the first advances to
    // the second, which the vehicle is already within, and the next frame on.
    const vec3_t here = {p.x, p.y, 50.0f}; // the height never counts
    const vec3_t far = {p.x + 20, p.y, 0.0f};
    ASSERT_TRUE(route_add(d));
    ASSERT_TRUE(route_addWaypoint(d, &here));
    ASSERT_TRUE(route_addWaypoint(d, &here));
    ASSERT_TRUE(route_addWaypoint(d, &far));
    EXPECT_FLOAT_EQ(d->driveTarget.z, 50.0f) << "the first waypoint is the target at once";
    route_update(0);
    EXPECT_EQ(route_index(0), 1);
    route_update(0);
    EXPECT_EQ(route_index(0), 2);
    EXPECT_FLOAT_EQ(d->driveTarget.x, far.x);
    route_update(0);
    EXPECT_EQ(route_index(0), 2) << "the far point is not reached";

    // The reach radius 0.4 in the ground plane.
    const struct {
        float dx, dy, dz;
        bool advances;
    } reach[] = {{0.39f, 0, 0, true},   {0, -0.39f, 100, true}, {0, 0, -5, true},
                 {0.41f, 0, 0, false}, {0.3f, 0.3f, 0, false}};
    for (const auto& c : reach) {
        route_clearAll();
        ASSERT_TRUE(route_add(d));
        const vec3_t w = {p.x + c.dx, p.y + c.dy, p.z + c.dz};
        ASSERT_TRUE(route_addWaypoint(d, &w));
        ASSERT_TRUE(route_addWaypoint(d, &far));
        route_update(0);
        EXPECT_EQ(route_index(0), c.advances ? 1 : 0) << c.dx << "," << c.dy << "," << c.dz;
    }

    // A single waypoint: the target at once, and the index never moves.
    route_clearAll();
    ASSERT_TRUE(route_add(d));
    ASSERT_TRUE(route_addWaypoint(d, &here));
    route_update(0);
    route_update(0);
    EXPECT_EQ(route_index(0), 0);
    EXPECT_FLOAT_EQ(d->driveTarget.x, here.x);

    // Removing a route moves the last one into its place, index and all.
    VantorObj* other = named("drone", 1);
    ASSERT_TRUE(route_add(other));
    const vec3_t o = other->getPosition();
    const vec3_t ow[3] = {{o.x, o.y, 0}, {o.x + 5, o.y, 0}, {o.x + 9, o.y, 0}};
    for (const vec3_t& w : ow)
        ASSERT_TRUE(route_addWaypoint(other, &w));
    route_update(0); // the other drone stands on its first waypoint
    EXPECT_EQ(route_index(1), 1);
    EXPECT_TRUE(route_remove(d));
    EXPECT_FALSE(route_remove(d));
    EXPECT_EQ(route_count(), 1);
    EXPECT_EQ(route_waypointCount(0), 3);
    EXPECT_EQ(route_index(0), 1);
    EXPECT_FALSE(route_addWaypoint(d, &here)) << "no route any more";
}

// ---------------------------------------------------------------- turret

struct AimCase {
    const char* what;
    vec3_t aim;
};

void PrintTo(const AimCase& c, std::ostream* os) { *os << c.what; }

class TurretAim : public VehicleTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(TurretAim, LinesUpWithTheAim)
{
    const vec3_t aim = normalize(GetParam().aim);
    build(1);
    Turret* t = player()->turret;
    EXPECT_FALSE(t->isLinedUp()) << "a fresh turret, no target";
    t->target = player();
    EXPECT_FALSE(t->isLinedUp()) << "a fresh turret starts with errors of 1";
    t->target = nullptr;
    run(20);

    // The turret turns at most 1.2 rad/s: half a turn and the settling
    // after it take about four seconds.
    ASSERT_TRUE(t->setAim(aim));
    const int frames = 300;
    run(frames);
    EXPECT_LT(std::fabs(t->orbitErr), 0.05f);
    EXPECT_LT(std::fabs(t->elevErr), 0.03f);
    const vec3_t b = t->aimDirection();
    EXPECT_GT(dot(b, aim), 0.995f) << "barrel (" << b.x << ", " << b.y << ", " << b.z << ") after " << frames
                                   << " frames";
    // The vehicle reports the barrel as its aim and the turret as its view.
    EXPECT_GT(dot(player()->aimDirection(), aim), 0.995f);
    EXPECT_GT(dot(planarVec(player()->directionOfInterest()), planarVec(aim)), 0.99f);

    EXPECT_FALSE(t->isLinedUp()) << "lined up, but nothing to aim at";
    t->target = player();
    EXPECT_TRUE(t->isLinedUp());
}

INSTANTIATE_TEST_SUITE_P(Vehicle, TurretAim,
                         ::testing::Values(AimCase{"left", {0, 1, 0}}, AimCase{"right", {0, -1, 0}},
                                           AimCase{"almost straight back", {-1, 0.05f, 0}},
                                           AimCase{"ahead and up", {1, 0, 0.3f}},
                                           AimCase{"front left, high", {0.6f, 0.6f, 0.5f}},
                                           AimCase{"back right, slightly down", {-0.5f, -0.8f, -0.05f}}),
                         [](const ::testing::TestParamInfo<AimCase>& info) {
                             return "Aim" + std::to_string(info.index);
                         });

TEST_F(VehicleTest, UnusableAimsKeepTheLastAim)
{
    build(1);
    Turret* t = player()->turret;
    const vec3_t good = normalize({0.5f, 0.5f, 0.1f});
    ASSERT_TRUE(t->setAim(good));
    const float nan = std::nanf(""), inf = HUGE_VALF;
    const vec3_t bad[] = {{0, 0, 0}, {0, 0, 1}, {0, 0, -1}, {nan, 0, 0}, {1, nan, 0}, {1, 0, nan},
                          {inf, 0, 0}, {1, -inf, 0}, {1, 0, inf}};
    for (const vec3_t& a : bad) {
        EXPECT_FALSE(t->setAim(a)) << a.x << " " << a.y << " " << a.z;
        EXPECT_EQ(t->aimDir.x, good.x);
        EXPECT_EQ(t->aimDir.y, good.y);
        EXPECT_EQ(t->aimDir.z, good.z);
    }
    run(240); // no check fires, and the gun still turns toward the last good aim
    EXPECT_LT(std::fabs(t->orbitErr), 0.05f);
    EXPECT_GT(dot(t->aimDirection(), good), 0.99f);
}

TEST_F(VehicleTest, WithoutAnAimToFormTheTurretStops)
{
    build(1);
    run(10);
    Turret* t = player()->turret;
    ASSERT_NE(t->orbitJoint, nullptr);
    const vec3_t good = normalize({0.5f, 0.5f, 0.1f});
    dMatrix3 upright = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0}; // barrel's x axis straight up
    const float nan = std::nanf(""), inf = HUGE_VALF;
    const struct {
        const char* what;
        vec3_t aim;
        bool barrelUp;
    } cases[] = {
        {"aim straight up", {0, 0, 1}, false},  {"aim straight down", {0, 0, -1}, false},
        {"aim of length 0", {0, 0, 0}, false},  {"aim not a number", {nan, 0.5f, 0}, false},
        {"aim without end", {inf, 0, 0}, false}, {"barrel upright", good, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t->steer(1.0f, 1.0f); // turning and raising at full speed
        ASSERT_NE(dJointGetHingeParam(t->orbitJoint, dParamVel), 0);
        ASSERT_NE(dJointGetAMotorParam(t->elevMotor, dParamVel), 0);
        dMatrix3 before;
        std::memcpy(before, dBodyGetRotation(t->barrel->body), sizeof before);
        t->aimDir = c.aim;
        if (c.barrelUp)
            dBodySetRotation(t->barrel->body, upright);

        t->highFrequencyUpdate(0.009f);
        EXPECT_EQ(dJointGetHingeParam(t->orbitJoint, dParamVel), 0) << "the turret still turns";
        EXPECT_EQ(dJointGetAMotorParam(t->elevMotor, dParamVel), 0) << "the barrel still moves";

        dBodySetRotation(t->barrel->body, before);
        t->aimDir = good;
    }
    // With a usable aim again the turret follows it.
    run(240);
    EXPECT_GT(dot(t->aimDirection(), good), 0.99f);
}

// ---------------------------------------------------------------- firing

TEST_F(VehicleTest, FireLaunchesABulletAlongTheBarrelWithRecoil)
{
    build(1);
    run(30);
    Turret* t = player()->turret;
    const vec3_t b = t->barrel->transform.column(0);
    const vec3_t muzzle = t->barrel->transform.column(3) + 1.5f * b;
    t->fired = false;
    EXPECT_EQ(t->nextBullet, 0);

    Bullet* shot = playerShot();
    ASSERT_NE(shot, nullptr);
    EXPECT_STREQ(shot->name, "bullet");
    EXPECT_EQ(gunshots, 1);
    EXPECT_TRUE(t->fired);
    EXPECT_EQ(t->sinceShot, 0.0f);
    EXPECT_EQ(t->nextBullet, 1);
    EXPECT_LT(length(bodyPos(shot->body) - muzzle), 1e-4f) << "0.3 beyond the barrel's end";
    EXPECT_LT(length(bodyVel(shot->body) - 20.0f * b), 1e-4f) << "20 along the barrel";
    // The recoil: a push of 19 back along the barrel body's own x axis,
    // pending for the next sub-step.
    const dReal* f = dBodyGetForce(t->barrel->body);
    const dReal* R = dBodyGetRotation(t->barrel->body);
    const vec3_t bx = {float(R[0]), float(R[4]), float(R[8])};
    EXPECT_LT(length(vec3_t{float(f[0]), float(f[1]), float(f[2])} + 19.0f * bx), 1e-4f);
    EXPECT_TRUE(wld_playerFired());
    wld_clearPlayerFired();
    EXPECT_FALSE(t->fired);

    run(5); // 0.09 s of flight
    const vec3_t v = bodyVel(shot->body);
    EXPECT_NEAR(dot(v, b), 20.0f, 0.5f) << "still flying at the muzzle speed";
    EXPECT_NEAR(dot(bodyPos(shot->body) - muzzle, b), 20.0f * 0.09f, 0.1f);
    EXPECT_NEAR(t->sinceShot, 5.0f / 60.0f, 1e-4f);
    EXPECT_FALSE(shot->hit);
}

TEST_F(VehicleTest, TheSeventhShotReplacesTheFirst)
{
    build(1);
    run(30);
    Turret* t = player()->turret;
    const int geomsBefore = dSpaceGetNumGeoms(wld_space);
    Bullet* first = playerShot();
    ASSERT_NE(first, nullptr);
    run(10);
    const vec3_t firstAt = bodyPos(first->body);
    const vec3_t muzzle = t->barrel->transform.column(3) + 1.5f * t->barrel->transform.column(0);
    ASSERT_GT(length(firstAt - muzzle), 2.0f) << "the first bullet has flown off";
    for (int shot = 2; shot <= 7; ++shot) {
        EXPECT_EQ(t->nextBullet, (shot - 1) % TURRET_BULLETS);
        playerShot();
        run(1);
    }
    EXPECT_EQ(gunshots, 7);
    EXPECT_EQ(t->nextBullet, 1);
    for (int i = 0; i < TURRET_BULLETS; ++i)
        EXPECT_NE(t->bullets[i], nullptr) << i;
    // Six bullets in the world, not seven: the first one is gone, and the
    // one in its slot is the newest, close to the muzzle.
    EXPECT_EQ(dSpaceGetNumGeoms(wld_space), geomsBefore + TURRET_BULLETS);
    EXPECT_LT(length(bodyPos(t->bullets[0]->body) - muzzle), 1.0f);
}

TEST_F(VehicleTest, ThePeersGunFiresPeerBullets)
{
    build(-1, 1, 0);
    VantorObj* peer = vehicle(1);
    ASSERT_NE(peer, nullptr);
    EXPECT_FALSE(peer->isAI);
    EXPECT_STREQ(peer->turret->name, "enemyturret");
    run(20);
    EXPECT_TRUE(peer->fire());
    EXPECT_EQ(gunshots, 1);
    ASSERT_NE(peer->turret->bullets[0], nullptr);
    EXPECT_STREQ(peer->turret->bullets[0]->name, "peerbullet");
    // The player's own gun fires plain bullets in the same world.
    EXPECT_STREQ(playerShot()->name, "bullet");
}

// ---------------------------------------------------------------- hits

enum Part { NOSE, HULL, WHEEL, TURRET, BARREL };

class HitOnPart : public VehicleTest, public ::testing::WithParamInterface<Part> {};

// A bullet that touches any part of a vehicle destroys it in the next frame.
TEST_P(HitOnPart, ExplodesInTheFrameAfterTheContact)
{
    build(3);
    VantorObj* e = vehicle(1);
    ASSERT_NE(e, nullptr);
    e->isAI = false; // a parked target
    run(30);

    // Each shot passes close by the other parts and touches only its own.
    vec3_t from, dir;
    const vec3_t X = e->transform.column(0), Y = e->transform.column(1);
    switch (GetParam()) {
    case NOSE: // head-on, low
        from = local(e, 2.0f, 0, 0.05f), dir = -1.0f * X;
        break;
    case HULL: // from behind
        from = local(e, -2.0f, 0, 0.05f), dir = X;
        break;
    case WHEEL: // along the left side, outboard of the hull
        from = local(e->wheels[0], 2.0f, 0, 0) + 0.1f * Y, dir = -1.0f * X;
        break;
    case TURRET: // across the turret box, above the hull, behind the barrel
        from = local(e->turret, -0.15f, 1.5f, 0.05f), dir = -1.0f * Y;
        break;
    case BARREL: // across the barrel, ahead of the turret and the nose
        from = local(e->turret->barrel, 0.95f, 1.5f, 0), dir = -1.0f * Y;
        break;
    }
    Bullet* b = playerShot();
    ASSERT_NE(b, nullptr);
    throwBullet(b, from, dir);

    ASSERT_TRUE(runUntilHit(e, 20)) << "the bullet never touched the vehicle";
    EXPECT_FALSE(e->destroyed) << "the hit is handled in the next frame";
    EXPECT_TRUE(b->hit);
    EXPECT_GT(dot(e->hitBy.direction, dir), 0.99f);
    EXPECT_TRUE(endGames.empty());

    explosions = 0;
    const std::string log = frameLog();
    EXPECT_TRUE(e->destroyed);
    EXPECT_NE(log.find("Got hit by bullet\n"), std::string::npos) << log;
    EXPECT_NE(log.find("enemy exploded\n"), std::string::npos) << log;
    EXPECT_TRUE(b->exploded);
    EXPECT_EQ(explosions, 2) << "one from the vehicle, one from the bullet announcing its hit";
    ASSERT_EQ(endGames.size(), 1u);
    EXPECT_EQ(endInt("win"), 1);

    // Free parts: no joints, the wheels and both boxes in the world's space.
    EXPECT_EQ(e->turretJoint, nullptr);
    EXPECT_EQ(e->turret->orbitJoint, nullptr);
    EXPECT_FLOAT_EQ(e->turretRate(), 0.0f);
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        EXPECT_EQ(e->wheelJoints[i], nullptr) << i;
        EXPECT_EQ(dGeomGetSpace(e->wheels[i]->geom), wld_space) << i;
    }
    EXPECT_EQ(dGeomGetSpace(e->hullGeom), wld_space);
    EXPECT_EQ(dGeomGetSpace(e->noseGeom), wld_space);
    EXPECT_EQ(e->aimDirection().x, e->transform.column(0).x) << "a wreck aims along its body";

    // Once is all: no second explosion, and a wreck does not fire.
    explosions = gunshots = 0;
    testing::internal::CaptureStdout();
    const vec3_t up = {0, 0, 1};
    EXPECT_FALSE(e->explode(&up));
    EXPECT_FALSE(e->fire());
    const std::string later = testing::internal::GetCapturedStdout();
    EXPECT_EQ(explosions, 0);
    EXPECT_EQ(gunshots, 0);
    EXPECT_EQ(later, "");
    EXPECT_EQ(e->turret->bullets[0], nullptr);

    // The parts fly apart.
    const vec3_t mount = local(e, 0.6f, 0.4f, -0.1f);
    run(30);
    EXPECT_GT(length(e->wheels[0]->getPosition() - local(e, 0.6f, 0.4f, -0.1f)), 0.1f)
        << "wheel 0 left its mount (was at " << mount.x << ", " << mount.y << ")";
    const std::string rest = frameLog();
    EXPECT_EQ(rest.find("exploded"), std::string::npos) << "exploded only once";
}

const char* const kPartNames[] = {"Nose", "Hull", "Wheel", "Turret", "Barrel"};

INSTANTIATE_TEST_SUITE_P(Vehicle, HitOnPart, ::testing::Values(NOSE, HULL, WHEEL, TURRET, BARREL),
                         [](const ::testing::TestParamInfo<Part>& info) {
                             return std::string(kPartNames[info.param]);
                         });

// Bullets that touch a vehicle without counting as a hit.
TEST_F(VehicleTest, SpentAndPeerBulletsNeverCount)
{
    const struct {
        const char* what;
        int level, shooter, target;
        bool spent;
    } cases[] = {
        {"a bullet that has already announced its hit", 3, 0, 1, true},
        {"the online peer's bullet", -1, 1, 0, false},
    };
    for (const auto& c : cases) {
        build(c.level);
        VantorObj* target = vehicle(c.target);
        VantorObj* shooter = vehicle(c.shooter);
        target->isAI = false;
        run(30);
        const int slot = shooter->turret->nextBullet;
        ASSERT_TRUE(shooter->fire());
        Bullet* b = shooter->turret->bullets[slot];
        if (c.spent)
            b->exploded = true;
        throwBullet(b, local(target, 2.0f, 0, 0.05f), -1.0f * target->transform.column(0));
        for (int i = 0; i < 20 && !b->hit; ++i)
            wld_update(1.0f / 60.0f);
        EXPECT_TRUE(b->hit) << c.what << ": the bullet did touch";
        run(10);
        EXPECT_FALSE(target->hitBy.set) << c.what;
        EXPECT_FALSE(target->destroyed) << c.what;
        EXPECT_TRUE(endGames.empty()) << c.what;
        destroy();
    }
}

// A real shot across the field. Before the hit is handled the gun fires six
// more times, so its ring deletes the bullet that hit: the vehicle and the
// end-of-game shot distance must not need it any more.
TEST_F(VehicleTest, ShotAcrossTheFieldAndSixQuickShotsBeforeTheHitIsHandled)
{
    build(3);
    VantorObj* p = player();
    VantorObj* e = vehicle(1);
    e->isAI = false;
    run(20);
    // Bring the player onto the level ground 4 in front of the enemy's tail.
    const vec3_t ep = e->getPosition(), pp = p->getPosition();
    teleport(p, {ep.x - 4.0f - pp.x, ep.y - pp.y, 0.0f});
    run(40);
    Turret* t = p->turret;
    t->target = e;
    const vec3_t aim = normalize(e->turret->getPosition() - t->barrel->getPosition());
    ASSERT_TRUE(t->setAim(aim));
    int frames = 0;
    while (!t->isLinedUp() && frames < 300) {
        wld_update(1.0f / 60.0f);
        ++frames;
    }
    ASSERT_TRUE(t->isLinedUp());

    Bullet* b = playerShot();
    const vec3_t start = b->startPos;
    ASSERT_TRUE(runUntilHit(e, 30));
    EXPECT_FALSE(e->destroyed);
    const vec3_t hitAt = e->hitBy.position;
    EXPECT_LT(length(hitAt - ep), 1.5f) << "hit on the enemy";

    for (int i = 0; i < TURRET_BULLETS; ++i)
        playerShot(); // the sixth of these deletes the bullet that hit
    EXPECT_EQ(gunshots, 7);

    const std::string log = frameLog();
    EXPECT_TRUE(e->destroyed);
    EXPECT_NE(log.find("Got hit by bullet"), std::string::npos) << log;
    ASSERT_EQ(endGames.size(), 1u);
    EXPECT_EQ(endInt("win"), 1);
    EXPECT_EQ(endInt("level"), 3);
    EXPECT_NEAR(endFloat("shotdist"), length(hitAt - start), 1e-3f);
    EXPECT_GT(endFloat("shotdist"), 1.0f);
    EXPECT_LT(endFloat("shotdist"), 4.0f);

    // After the end the fire key no longer fires, while driving still works.
    gunshots = 0;
    nfy_post("fire");
    EXPECT_EQ(gunshots, 0);
    nfy_post("accelcontrol setting=0.7");
    EXPECT_FLOAT_EQ(p->accel, 0.7f);
}

// Exploding directly: the drone has no turret, so only its wheels and its
// body are kicked (three random draws each).
TEST_F(VehicleTest, ExplodeKicksEachPartOnce)
{
    const struct {
        int level;
        const char* name;
        int draws;
    } cases[] = {{2, "drone", 3 * 7}, {3, "enemy", 3 * 8}};
    for (const auto& c : cases) {
        build(c.level);
        run(60);
        VantorObj* v = named(c.name);
        ASSERT_NE(v, nullptr);
        std::srand(77);
        for (int i = 0; i < c.draws; ++i)
            std::rand();
        const int expectedNext = std::rand();
        std::srand(77);
        explosions = 0;
        testing::internal::CaptureStdout();
        const vec3_t up = {0, 0, 1};
        EXPECT_TRUE(v->explode(&up));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::rand(), expectedNext) << c.name;
        EXPECT_EQ(log, std::string(c.name) + " exploded\n");
        EXPECT_EQ(explosions, 1) << c.name;
        EXPECT_TRUE(v->destroyed);
        for (int i = 0; i < VANTOR_WHEELS; ++i)
            EXPECT_EQ(dGeomGetSpace(v->wheels[i]->geom), wld_space) << c.name << " wheel " << i;
        EXPECT_FALSE(v->explode(&up)) << c.name;
        EXPECT_EQ(explosions, 1) << c.name;
        // Kicked upward, the light wheels jump off the ground (one may
        // catch on the hull, so look at their mean height).
        float rise = 0.0f;
        for (int i = 0; i < VANTOR_WHEELS; ++i)
            rise -= bodyPos(v->wheels[i]->body).z / VANTOR_WHEELS;
        run(3);
        for (int i = 0; i < VANTOR_WHEELS; ++i)
            rise += bodyPos(v->wheels[i]->body).z / VANTOR_WHEELS;
        EXPECT_GT(rise, 0.03f) << c.name;
        destroy();
    }
}

// ---------------------------------------------------------------- contacts

// The tyre rule applies to the wheels of the two slot vehicles only; an
// upright wheel meets the ground with its tread.
TEST_F(VehicleTest, SlotVehiclesWheelsGetTheTreadRule)
{
    build(2);
    run(60);
    VantorObj* p = player();
    VantorObj* drone = named("drone", 0);
    for (int i = 0; i < VANTOR_WHEELS; ++i) {
        float spin = -1;
        EXPECT_TRUE(p->wheelSpinOfGeom(p->wheels[i]->geom, &spin)) << i;
        EXPECT_FLOAT_EQ(spin, p->wheelSpin(i));
        spin = 123;
        EXPECT_FALSE(p->wheelSpinOfGeom(drone->wheels[i]->geom, &spin)) << "a drone's wheel " << i;
        EXPECT_EQ(spin, 123.0f) << "untouched";

        const dReal* R = dGeomGetRotation(p->wheels[i]->geom);
        const dReal axle[3] = {R[2], R[6], R[10]};
        EXPECT_LT(std::fabs(axle[2]), 0.05) << "axle horizontal, wheel " << i;
        dContact c{};
        c.geom.normal[2] = 1;
        contact_setSurface(&c, axle, spin);
        EXPECT_EQ(c.surface.mode, 0x331B) << "tread contact, wheel " << i;
    }
    EXPECT_FALSE(p->wheelSpinOfGeom(p->hullGeom, nullptr));
    EXPECT_EQ(wld_vehicle(1), nullptr) << "the drones are in no slot: plain contacts";
}

} // namespace

