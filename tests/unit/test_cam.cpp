// The orbit camera: start values, control messages and their fixed order,
// the per-frame eye, height limit and matrices, the smoothing of focus and
// heading, projection, aim direction, screen rays, side-plane culling and
// the automatic orbit.
#include "support/testutil.h"
#include "Base/cam.h"

#include "Base/nfy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const float DT = 1.0f / 60.0f;
const double PI = 3.14159265358979323846;
// The eye after cam_init and one update: orbit 2.5, elevation 0.16, distance 8.
const vec3_t START_OFFSET = {6.3273f, -4.7266f, 1.2745f};

void expectIdentity(const Matrix4<float>& m) { expectMatrixNear(m, Matrix4<float>(), 0.0f); }

// Matrix times the point (p, 1): clip coordinates x, y and w.
struct Clip {
    float x, y, w;
};
Clip transform(const Matrix4<float>& m, vec3_t p)
{
    auto row = [&](int r) { return m.data[r] * p.x + m.data[4 + r] * p.y + m.data[8 + r] * p.z + m.data[12 + r]; };
    return {row(0), row(1), row(3)};
}

vec3_t transformPoint(const Matrix4<float>& m, vec3_t p)
{
    auto row = [&](int r) { return m.data[r] * p.x + m.data[4 + r] * p.y + m.data[8 + r] * p.z + m.data[12 + r]; };
    return {row(0), row(1), row(2)};
}

// Eye offset from the focus for an azimuth (heading + orbit), elevation and distance.
vec3_t orbitOffset(double azimuth, double elevation, double d)
{
    return {float(-d * std::cos(elevation) * std::cos(azimuth)), float(-d * std::cos(elevation) * std::sin(azimuth)),
            float(d * std::sin(elevation))};
}

// Each case starts from the camera as the program starts with it and
// leaves it so, its observer off the bus.
class FreshCam : public ::testing::Test {
protected:
    void SetUp() override { cam_reset(); }
    void TearDown() override { cam_reset(); }
};
class CamStart : public FreshCam {};
class CamBus : public FreshCam {};

// The game's start-up: cam_init, then the controller's distance limits.
class Cam : public FreshCam {
protected:
    void SetUp() override
    {
        FreshCam::SetUp();
        cam_init();
        cam_distMin = 2.0f;
        cam_distMax = 18.0f;
    }
};

} // namespace

TEST_F(CamStart, StateBeforeInit)
{
    EXPECT_EQ(cam_distMin, 10.0f);
    EXPECT_EQ(cam_distMax, 1100.0f);
    EXPECT_EQ(cam_getDistance(), 0.0f);
    EXPECT_EQ(cam_getOrbit(), 0.0f);
    EXPECT_EQ(cam_getElevation(), 0.0f);
    expectVecNear(cam_getEye(), {0, 0, 0}, 0.0f);
    expectIdentity(cam_getView());
    expectIdentity(cam_getProjection());
    expectIdentity(cam_getWorldMatrix());
    expectIdentity(cam_getFocusRelMatrix());
    expectVecNear(cam_getRight(), {1, 0, 0}, 0.0f);
    expectVecNear(cam_getUp(), {0, 1, 0}, 0.0f);
    expectVecNear(cam_getBack(), {0, 0, 1}, 0.0f);
    EXPECT_EQ(nfy_observerCount(), 0);
    // Side planes start as the -X and +X planes through the eye.
    EXPECT_TRUE(cam_isCulled({2, 0, 0}, 1.0f));
    EXPECT_TRUE(cam_isCulled({-2, 0, 0}, 1.0f));
    EXPECT_FALSE(cam_isCulled({0.5f, 30, -7}, 1.0f));
}

TEST_F(CamStart, InitSetsStartValuesAndRegistersTheObserver)
{
    cam_setProjection(false, 2.0f, 0.1f, 150.0f);
    cam_init();
    EXPECT_EQ(cam_getOrbit(), 2.5f);
    EXPECT_EQ(cam_getElevation(), 0.16f);
    EXPECT_EQ(cam_getDistance(), 8.0f);
    expectVecNear(cam_getEye(), {-4.0f, 0.0f, 1.4f}, 0.0f);
    expectIdentity(cam_getProjection());
    expectIdentity(cam_getWorldMatrix()); // no update yet
    expectIdentity(cam_getView());
    EXPECT_EQ(cam_distMin, 10.0f); // the limits are the controller's business
    EXPECT_EQ(cam_distMax, 1100.0f);
    EXPECT_EQ(nfy_observerCount(), 1);
}

TEST_F(Cam, FirstUpdatePlacesTheEyeAndBuildsTheFrame)
{
    cam_update(DT);
    const vec3_t eye = cam_getEye();
    expectVecNear(eye, START_OFFSET, 1e-4f);
    EXPECT_EQ(cam_getOrbit(), 2.5f);
    EXPECT_EQ(cam_getElevation(), 0.16f);
    EXPECT_EQ(cam_getDistance(), 8.0f);

    const vec3_t back = cam_getBack(), right = cam_getRight(), up = cam_getUp();
    expectVecNear(back, eye * (1.0f / 8.0f), 1e-5f);
    EXPECT_NEAR(right.z, 0.0f, 1e-6f); // world Z is the up reference
    EXPECT_NEAR(length(right), 1.0f, 1e-5f);
    EXPECT_NEAR(length(up), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(right, back), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(up, back), 0.0f, 1e-6f);
    EXPECT_GT(up.z, 0.0f);
    expectVecNear(cross(right, up), back, 1e-5f); // right-handed

    const Matrix4<float> w = cam_getWorldMatrix();
    const vec3_t cols[4] = {right, up, back, eye};
    for (int c = 0; c < 4; ++c) {
        expectVecNear(w.column(c), cols[c], 0.0f);
        EXPECT_EQ(w.data[4 * c + 3], c == 3 ? 1.0f : 0.0f);
    }
    // With the focus at the origin the focus-relative matrix is the same frame.
    expectMatrixNear(cam_getFocusRelMatrix(), w, 1e-6f);
}

TEST_F(Cam, ViewAzimuthIsHeadingPlusOrbit)
{
    struct Case {
        float heading, orbit;
        vec3_t eye, right;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {-8, 0, 0}, {0, -1, 0}},          // on -X, looking toward +X
        {0.0f, float(PI / 2), {0, -8, 0}, {1, 0, 0}},  // on -Y, looking toward +Y
        {float(PI / 2), 0.0f, {0, -8, 0}, {1, 0, 0}},
        {1.0f, -1.0f, {-8, 0, 0}, {0, -1, 0}},
        {0.5f, float(PI), {8 * std::cos(0.5f), 8 * std::sin(0.5f), 0}, {-std::sin(0.5f), std::cos(0.5f), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << " orbit " << c.orbit);
        cam_onCameraControl("cameraControl elevationSetting=0.0");
        cam_onCameraControl("cameraControl distSetting=8.0");
        char msg[64];
        std::snprintf(msg, sizeof msg, "cameraControl orbitSetting=%f", double(c.orbit));
        cam_onCameraControl(msg);
        cam_setHeading(c.heading);
        cam_update(DT);
        expectVecNear(cam_getEye(), c.eye, 1e-4f);
        expectVecNear(cam_getRight(), c.right, 1e-5f);
        expectVecNear(cam_getUp(), {0, 0, 1}, 1e-5f);
    }
}

TEST_F(Cam, ViewIsTheInverseOfTheCameraMatrix)
{
    const vec3_t focus = {3.0f, -2.0f, 1.0f};
    cam_setFocus(focus);
    cam_update(DT);
    const Matrix4<float> view = cam_getView(), world = cam_getWorldMatrix();
    expectMatrixNear(view * world, Matrix4<float>(), 1e-5f);
    expectMatrixNear(world * view, Matrix4<float>(), 1e-5f);
    // The eye goes to the origin, the focus straight ahead at the distance.
    expectVecNear(transformPoint(view, cam_getEye()), {0, 0, 0}, 1e-4f);
    expectVecNear(transformPoint(view, focus), {0, 0, -8}, 1e-4f);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        expectVecNear(cam_getViewColumn(c), view.column(c), 0.0f);
    }
}

TEST(CamDeath, ViewColumnIndexIsChecked)
{
    EXPECT_DEATH(cam_getViewColumn(4), "c >= 0 && c < 4");
    EXPECT_DEATH(cam_getViewColumn(-1), "c >= 0 && c < 4");
}

// Each row starts from cam_init (distance 8, orbit 2.5, elevation 0.16,
// limits 2 and 18) and applies its messages in turn.
TEST_F(Cam, ControlMessages)
{
    struct Case {
        std::vector<const char*> msgs;
        float distance, orbit, elevation;
    };
    const Case cases[] = {
        {{"cameraControl distScale=2.0"}, 16.0f, 2.5f, 0.16f},
        {{"cameraControl distScale=2.0", "cameraControl distScale=2.0"}, 18.0f, 2.5f, 0.16f},
        {{"cameraControl distScale=0.0"}, 2.0f, 2.5f, 0.16f},
        {{"cameraControl distScale=0.5"}, 4.0f, 2.5f, 0.16f},
        {{"cameraControl orbitSetting=3.0", "cameraControl orbitDelta=0.5"}, 8.0f, -2.7832f, 0.16f},
        {{"cameraControl orbitSetting=-3.0", "cameraControl orbitDelta=-0.5"}, 8.0f, 2.7832f, 0.16f},
        {{"cameraControl orbitDelta=0.5"}, 8.0f, 3.0f, 0.16f},
        // The nearest float to pi lies above pi: only a comparison in double
        // precision turns it into the float nearest -pi.
        {{"cameraControl orbitSetting=0.0", "cameraControl orbitDelta=3.1415927"}, 8.0f, -3.1415925f, 0.16f},
        {{"cameraControl elevationDelta=2.0"}, 8.0f, 2.5f, 1.5704821f},
        {{"cameraControl elevationDelta=-4.0"}, 8.0f, 2.5f, -1.5704821f},
        {{"cameraControl elevationDelta=-0.36"}, 8.0f, 2.5f, -0.2f},
        {{"cameraControl elevationDelta=0.1 orbitDelta=-0.5"}, 8.0f, 2.0f, 0.26f},
        // Settings come after deltas and scales, whatever the order in the text.
        {{"cameraControl orbitDelta=1.0 orbitSetting=0.3"}, 8.0f, 0.3f, 0.16f},
        {{"cameraControl orbitSetting=0.3 orbitDelta=1.0"}, 8.0f, 0.3f, 0.16f},
        {{"cameraControl elevationSetting=-0.2 elevationDelta=0.5"}, 8.0f, 2.5f, -0.2f},
        {{"cameraControl distSetting=3.5 distScale=2.0"}, 3.5f, 2.5f, 0.16f},
        // Nothing after "=", or no keys at all: nothing changes.
        {{"cameraControl distSetting="}, 8.0f, 2.5f, 0.16f},
        {{"cameraControl"}, 8.0f, 2.5f, 0.16f},
        {{"cameraControl unknownKey=4.0"}, 8.0f, 2.5f, 0.16f},
        // Settings are neither clamped nor wrapped; the next scale clamps again.
        {{"cameraControl distSetting=50"}, 50.0f, 2.5f, 0.16f},
        {{"cameraControl distSetting=50", "cameraControl distScale=1.0"}, 18.0f, 2.5f, 0.16f},
        {{"cameraControl distSetting=1.0", "cameraControl distScale=1.0"}, 2.0f, 2.5f, 0.16f},
        {{"cameraControl orbitSetting=5.0 elevationSetting=2.0"}, 8.0f, 5.0f, 2.0f},
        {{"cameraControl orbitSetting=0.0 elevationSetting=0.22 distSetting=3.5"}, 3.5f, 0.0f, 0.22f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msgs.back());
        cam_init();
        for (const char* m : c.msgs)
            cam_onCameraControl(m);
        EXPECT_NEAR(cam_getDistance(), c.distance, 1e-5f);
        EXPECT_NEAR(cam_getOrbit(), c.orbit, 1e-4f);
        EXPECT_NEAR(cam_getElevation(), c.elevation, 1e-6f);
    }
}

TEST_F(Cam, MessagesReachTheCameraThroughTheBus)
{
    EXPECT_EQ(nfy_post("cameraControl distSetting=12.5"), 1);
    EXPECT_EQ(cam_getDistance(), 12.5f);
    // A first word that begins the registered name reaches the camera too.
    EXPECT_EQ(nfy_post("camera orbitSetting=1.25"), 1);
    EXPECT_EQ(cam_getOrbit(), 1.25f);
    EXPECT_EQ(nfy_post("cam elevationSetting=0.3"), 1);
    EXPECT_EQ(cam_getElevation(), 0.3f);
    // A longer first word, or another name, does not.
    EXPECT_EQ(nfy_post("cameraControlX distSetting=3"), 0);
    EXPECT_EQ(nfy_post("camsel distSetting=3"), 0);
    EXPECT_EQ(cam_getDistance(), 12.5f);
    // The key no game message carries still rebuilds the projection.
    EXPECT_EQ(nfy_post("cameraControl aspectRatio=2.0"), 1);
    EXPECT_NEAR(cam_getProjection().data[0], 0.9813052f, 1e-6f);
    EXPECT_NEAR(cam_getProjection().data[14], -0.2001334f, 1e-6f);
}

TEST_F(CamBus, NotReachedBeforeInit)
{
    EXPECT_EQ(nfy_post("cameraControl distSetting=12.5"), 0);
    EXPECT_EQ(cam_getDistance(), 0.0f);
}

TEST_F(Cam, ProjectionElements)
{
    for (bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "shifted" : "not shifted");
        cam_setProjection(shift, 2.0f, 0.1f, 150.0f);
        const Matrix4<float> p = cam_getProjection();
        for (int i = 0; i < 16; ++i) {
            float expected = 0.0f;
            switch (i) {
            case 0: expected = 0.9813052f; break;           // row 0, column 0
            case 5: expected = 1.9626104f; break;           // row 1, column 1
            case 9: expected = shift ? -0.25f : 0.0f; break; // row 1, column 2
            case 10: expected = -1.0013342f; break;         // row 2, column 2
            case 11: expected = -1.0f; break;               // row 3, column 2
            case 14: expected = -0.2001334f; break;         // row 2, column 3
            }
            EXPECT_NEAR(p.data[i], expected, 1e-6f) << "element " << i;
        }
    }
}

TEST_F(Cam, HeightLimitRaisesTheEyeAndLowersTheElevationForGood)
{
    cam_onCameraControl("cameraControl elevationSetting=-0.5");
    cam_update(DT);
    const vec3_t unlimited = orbitOffset(2.5, -0.5, 8.0);
    ASSERT_NEAR(unlimited.z, -3.8354f, 1e-4f);
    const vec3_t eye = cam_getEye();
    EXPECT_NEAR(eye.x, unlimited.x, 1e-5f);
    EXPECT_NEAR(eye.y, unlimited.y, 1e-5f);
    EXPECT_FLOAT_EQ(eye.z, -0.12f);
    EXPECT_NEAR(cam_getElevation(), -0.017091f, 1e-6f);
    EXPECT_EQ(cam_getDistance(), 8.0f);
    expectVecNear(cam_getWorldMatrix().column(3), eye, 0.0f);
    expectVecNear(cam_getBack(), normalize(eye), 1e-6f);
    // The focus-relative frame keeps the elevation the update started with.
    expectVecNear(cam_getFocusRelMatrix().column(3), unlimited, 1e-4f);
    expectVecNear(cam_getFocusRelMatrix().column(2), normalize(unlimited), 1e-5f);

    // The lowered elevation stands: the next eye comes from it.
    cam_update(DT);
    const vec3_t next = orbitOffset(2.5, -0.017091, 8.0);
    EXPECT_NEAR(cam_getEye().x, next.x, 1e-4f);
    EXPECT_NEAR(cam_getEye().y, next.y, 1e-4f);
    EXPECT_FLOAT_EQ(cam_getEye().z, -0.12f);
    expectVecNear(cam_getFocusRelMatrix().column(3), next, 1e-4f);

    // A lower minimum lets the eye go below the focus.
    cam_onCameraControl("cameraControl elevationSetting=-0.5");
    cam_setMinHeight(-10.0f);
    cam_update(DT);
    expectVecNear(cam_getEye(), unlimited, 1e-4f);
    EXPECT_EQ(cam_getElevation(), -0.5f);
}

TEST_F(Cam, SetFocusJumpsAndGoalIsFollowed)
{
    const vec3_t p = {5.0f, -3.0f, 2.0f};
    cam_setFocus(p);
    cam_update(DT);
    expectVecNear(cam_getEye() - p, START_OFFSET, 1e-4f);
    cam_update(DT);
    expectVecNear(cam_getEye() - p, START_OFFSET, 1e-4f);
    expectVecNear(cam_getFocusRelMatrix().column(3), START_OFFSET, 1e-4f);

    // A fresh controller moves the focus by (kp + ki) times the error.
    cam_setFocus({0, 0, 0});
    cam_setGoal({1, 0, 0});
    cam_update(DT);
    expectVecNear(cam_getEye() - START_OFFSET, {0.13f, 0, 0}, 1e-4f);
    // The focus-relative frame does not move with the focus.
    expectVecNear(cam_getFocusRelMatrix().column(3), START_OFFSET, 1e-4f);

    // Later updates close on the goal.
    float last = 0.13f;
    for (int i = 0; i < 5; ++i) {
        cam_update(DT);
        const float x = cam_getEye().x - START_OFFSET.x;
        EXPECT_GT(x, last);
        EXPECT_LT(x, 1.0f);
        last = x;
    }
    for (int i = 0; i < 1200; ++i)
        cam_update(DT);
    expectVecNear(cam_getEye() - START_OFFSET, {1, 0, 0}, 1e-3f);

    // Setting the focus resets the controller: the next goal starts fresh.
    cam_setFocus({0, 0, 0});
    cam_setGoal({0, 0, -2});
    cam_update(DT);
    expectVecNear(cam_getEye() - START_OFFSET, {0, 0, -0.26f}, 1e-4f);
}

TEST_F(Cam, HeadingIsSetOrFollowedTheShortWayRound)
{
    cam_setHeading(1.0f);
    cam_update(DT);
    expectVecNear(cam_getEye(), orbitOffset(3.5, 0.16, 8.0), 1e-4f);
    cam_update(DT);
    expectVecNear(cam_getEye(), orbitOffset(3.5, 0.16, 8.0), 1e-4f);

    // Setting the heading resets its controller, which then moves by
    // (kp + ki) times the error.
    cam_setHeading(1.0f);
    cam_setHeadingTarget(1.5f);
    cam_update(DT);
    expectVecNear(cam_getEye(), orbitOffset(3.55, 0.16, 8.0), 1e-4f);

    // From 3.0 toward -3.0 the error wraps to -0.2832: the heading grows
    // past pi instead of falling by 0.6.
    cam_setHeading(3.0f);
    cam_setHeadingTarget(-3.0f);
    cam_update(DT);
    expectVecNear(cam_getEye(), orbitOffset(3.0 + 0.1 * (2 * PI - 6.0) + 2.5, 0.16, 8.0), 1e-4f);
    EXPECT_EQ(cam_getOrbit(), 2.5f); // the heading is not part of the orbit
}

TEST_F(Cam, GainSettersReplaceGainsWithoutReset)
{
    cam_setHeadingPid(-1.0f, 0.0f, 0.0f);
    cam_setHeadingTarget(0.5f);
    cam_update(DT);
    expectVecNear(cam_getEye(), orbitOffset(3.0, 0.16, 8.0), 1e-4f);

    cam_setFocus({0, 0, 0});
    cam_setGoal({1, 0, 0});
    cam_update(DT); // focus x 0.13, the controller's previous error -1
    // A pure derivative gain of -dt now undoes exactly the last step (error
    // -0.87 after -1); after a reset it would give 0 and the focus would stay.
    cam_setFocusPid(0.0f, 0.0f, -DT);
    cam_update(DT);
    EXPECT_NEAR(cam_getEye().x - orbitOffset(3.0, 0.16, 8.0).x, 0.0f, 1e-4f);
}

TEST_F(Cam, SetEyeHoldsUntilTheNextUpdate)
{
    cam_setEye({1, 2, 3});
    expectVecNear(cam_getEye(), {1, 2, 3}, 0.0f);
    cam_update(DT);
    expectVecNear(cam_getEye(), START_OFFSET, 1e-4f);
}

TEST_F(Cam, AimDirectionFollowsOrbitAndElevationOnly)
{
    struct Case {
        const char* msg;
        vec3_t dir;
    };
    const float c4 = std::cos(0.4f), s4 = std::sin(0.4f);
    const Case cases[] = {
        {"cameraControl orbitSetting=0.0 elevationSetting=0.4", {1, 0, 0}},
        {"cameraControl orbitSetting=1.5707963 elevationSetting=0.4", {0, 1, 0}},
        {"cameraControl orbitSetting=3.1415927 elevationSetting=0.0", {-c4, 0, s4}},
        {"cameraControl orbitSetting=0.0 elevationSetting=0.8", {c4, 0, -s4}},
        {"cameraControl orbitSetting=0.0 elevationSetting=-1.1707963", {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        cam_onCameraControl(c.msg);
        for (float heading : {0.0f, 1.2f}) {
            cam_setHeading(heading);
            expectVecNear(cam_aimDirection(), c.dir, 1e-5f);
        }
    }
}

// Points from screenRay lie one unit in front of the eye and project back
// through projection * view onto the device coordinates they came from.
TEST_F(Cam, ScreenRayProjectsBackToItsDeviceCoordinates)
{
    cam_setProjection(false, 2.0f, 0.1f, 150.0f);
    cam_setFocus({3, 4, 1});
    cam_update(DT);
    expectVecNear(cam_screenRay(0, 0), cam_getEye() - cam_getBack(), 1e-6f);
    const Matrix4<float> pv = cam_getProjection() * cam_getView();
    const float pts[][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-0.5f, 0.75f}, {0.9f, 0.9f}};
    for (const auto& xy : pts) {
        SCOPED_TRACE(testing::Message() << "(" << xy[0] << ", " << xy[1] << ")");
        const vec3_t p = cam_screenRay(xy[0], xy[1]);
        EXPECT_NEAR(dot(p - cam_getEye(), cam_getBack()), -1.0f, 1e-5f);
        const Clip c = transform(pv, p);
        EXPECT_NEAR(c.x / c.w, xy[0], 1e-4f);
        EXPECT_NEAR(c.y / c.w, xy[1], 1e-4f);
    }
}

// The eye at (-8, 0, 0) looks toward +X, so right is -Y. A point 10 ahead and
// `lateral` to the right lies (lateral - 10 t) / sqrt(1 + t^2) outside the
// right plane, t being the tangent of half the horizontal field of view.
TEST_F(Cam, CullsSpheresBeyondTheSidePlanes)
{
    struct Case {
        float aspect; // 0: no projection set, the start field of view (54 degrees)
        float lateral, up, ahead, radius;
        bool culled;
    };
    const float t54 = 0.5095255f, t2 = 2.0f * 0.5095255f;
    const float s54 = std::sqrt(1 + t54 * t54);
    const Case cases[] = {
        {0, 0, 0, 10, 0, false},
        {0, 10 * t54 + 1, 0, 10, 0.9f / s54, true},
        {0, 10 * t54 + 1, 0, 10, 1.1f / s54, false},
        {0, -(10 * t54 + 1), 0, 10, 0.9f / s54, true},
        {0, -(10 * t54 + 1), 0, 10, 1.1f / s54, false},
        {0, 0, 500, 10, 0, false}, // above or below the view is not tested
        {0, 0, 0, -10, 1, true},   // behind the eye
        {2, 10 * t54 + 1, 0, 10, 0, false}, // the wider view takes it in
        {2, 10 * t2 + 1, 0, 10, 0.5f, true},
        {2, -(10 * t2 - 1), 0, 10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "aspect " << c.aspect << " lateral " << c.lateral << " ahead " << c.ahead
                                        << " radius " << c.radius);
        cam_init();
        if (c.aspect > 0)
            cam_setProjection(false, c.aspect, 0.1f, 150.0f);
        cam_onCameraControl("cameraControl orbitSetting=0.0 elevationSetting=0.0 distSetting=8.0");
        cam_update(DT);
        ASSERT_NEAR(cam_getEye().x, -8.0f, 1e-5f);
        const vec3_t p = cam_getEye() + vec3_t{c.ahead, -c.lateral, c.up};
        EXPECT_EQ(cam_isCulled(p, c.radius), c.culled);
    }
}

TEST_F(Cam, AutoOrbitTurnsAtAnAcceleratingRateOutsideTheDeadZone)
{
    cam_update(DT);
    const vec3_t back = cam_getBack();

    // Inside the dead zone nothing turns.
    cam_autoOrbit(back * 0.5f, 0.6f, DT);
    cam_autoOrbit(back * 0.5f, 0.6f, DT);
    EXPECT_EQ(cam_getOrbit(), 2.5f);
    // No duration: no turn.
    cam_autoOrbit(back, 0.1f, 0.0f);
    EXPECT_EQ(cam_getOrbit(), 2.5f);

    // c = 1: the rate grows by 0.09 per call; the orbit by rate * dt.
    cam_init();
    cam_update(DT);
    cam_autoOrbit(back, 0.1f, DT);
    EXPECT_NEAR(cam_getOrbit(), 2.5f + 0.09f * DT, 1e-6f);
    cam_autoOrbit(back, 0.1f, DT);
    EXPECT_NEAR(cam_getOrbit(), 2.5f + 0.27f * DT, 1e-6f);

    // The other way round for a direction behind the view.
    cam_init();
    cam_update(DT);
    cam_autoOrbit(back * -1.0f, 0.1f, DT);
    EXPECT_NEAR(cam_getOrbit(), 2.5f - 0.09f * DT, 1e-6f);
}
