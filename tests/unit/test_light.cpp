// The light camera: start and reset values, the orthographic box, the frame
// built from position and target with +Y as the up reference, and the lazy
// rebuild that leaves the view matrix alone until light_update.
#include "support/testutil.h"
#include "Base/light.h"

#include <gtest/gtest.h>

namespace {

Matrix4<float> translation(vec3_t t)
{
    Matrix4<float> m;
    m.data[12] = t.x;
    m.data[13] = t.y;
    m.data[14] = t.z;
    return m;
}

vec3_t transformPoint(const Matrix4<float>& m, vec3_t p)
{
    auto row = [&](int r) { return m.data[r] * p.x + m.data[4 + r] * p.y + m.data[8 + r] * p.z + m.data[12 + r]; };
    return {row(0), row(1), row(2)};
}

// Rows of the view matrix's rotation part are the light's right, up and back.
vec3_t viewRow(const Matrix4<float>& v, int r) { return {v.at(r, 0), v.at(r, 1), v.at(r, 2)}; }

// Each case starts from the light as the program starts with it, and
// leaves it so.
class Light : public ::testing::Test {
protected:
    void SetUp() override { light_reset(); }
    void TearDown() override { light_reset(); }
};

} // namespace

TEST_F(Light, StateBeforeInit)
{
    expectVecNear(light_getPosition(), {0, 0, 0}, 0.0f);
    expectMatrixNear(light_getView(), Matrix4<float>(), 0.0f);
    expectMatrixNear(light_getProjection(), Matrix4<float>(), 0.0f);
}

TEST_F(Light, InitThenUpdateLooksStraightDown)
{
    light_init();
    // Until the first update the view is still the identity.
    expectMatrixNear(light_getView(), Matrix4<float>(), 0.0f);
    expectVecNear(light_getPosition(), {0, 0, 50}, 0.0f);

    light_update(1.0f / 60.0f);
    const Matrix4<float> v = light_getView();
    expectVecNear(viewRow(v, 0), {1, 0, 0}, 1e-6f); // right
    expectVecNear(viewRow(v, 1), {0, 1, 0}, 1e-6f); // up
    expectVecNear(viewRow(v, 2), {0, 0, 1}, 1e-6f); // back
    expectMatrixNear(v, translation({0, 0, -50}), 1e-5f);
    expectVecNear(light_getDirection(), {0, 0, -1}, 1e-6f);
}

TEST_F(Light, OrthographicBox)
{
    struct Case {
        float half, nearDist, farDist;
        float xx, zz, zw;
    };
    const Case cases[] = {
        {40, 10, 290, 0.025f, -0.0071429f, -1.0714286f}, // the box after light_init
        {4, 1, 44, 0.25f, -0.0465116f, -1.0465116f},     // the game's box at camera distance 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "half " << c.half);
        light_setOrtho(c.half, c.nearDist, c.farDist);
        const Matrix4<float> p = light_getProjection();
        Matrix4<float> want;
        want.at(0, 0) = c.xx;
        want.at(1, 1) = c.xx;
        want.at(2, 2) = c.zz;
        want.at(2, 3) = c.zw;
        expectMatrixNear(p, want, 1e-6f);
        // The near plane maps to depth -1, the far plane to +1.
        EXPECT_NEAR(transformPoint(p, {0, 0, -c.nearDist}).z, -1.0f, 1e-5f);
        EXPECT_NEAR(transformPoint(p, {0, 0, -c.farDist}).z, 1.0f, 1e-5f);
        EXPECT_NEAR(transformPoint(p, {c.half, -c.half, -c.nearDist}).x, 1.0f, 1e-6f);
    }

    light_init();
    expectMatrixNear(light_getProjection(), [] {
        Matrix4<float> m;
        m.at(0, 0) = m.at(1, 1) = 0.025f;
        m.at(2, 2) = -0.0071429f;
        m.at(2, 3) = -1.0714286f;
        return m;
    }(), 1e-6f);
}

TEST_F(Light, FrameFollowsPositionAndTarget)
{
    struct Case {
        vec3_t target, position;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 14}},        // the game's placement, 14 above the point of interest
        {{12, -7, 3}, {12, -7, 17}},
        {{0, 0, 0}, {10, 0, 10}},       // tilted about Y
        {{1, 2, 3}, {-4, 6, 11}},       // tilted about both axes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position.x << "," << c.position.y << "," << c.position.z);
        light_init();
        light_setTarget(c.target);
        light_setPosition(c.position);
        light_update(0.0f);
        const Matrix4<float> v = light_getView();
        const vec3_t right = viewRow(v, 0), up = viewRow(v, 1), back = viewRow(v, 2);

        // An orthonormal, right-handed frame whose right vector lies in the
        // world XZ plane (+Y is the up reference).
        EXPECT_NEAR(length(right), 1.0f, 1e-5f);
        EXPECT_NEAR(length(up), 1.0f, 1e-5f);
        EXPECT_NEAR(dot(right, up), 0.0f, 1e-5f);
        expectVecNear(cross(right, up), back, 1e-5f);
        EXPECT_NEAR(right.y, 0.0f, 1e-6f);
        EXPECT_GT(up.y, -1e-6f);

        // The light sits at the origin of its view and looks along -Z at the target.
        expectVecNear(transformPoint(v, c.position), {0, 0, 0}, 1e-4f);
        const float dist = length(c.position - c.target);
        expectVecNear(transformPoint(v, c.target), {0, 0, -dist}, 1e-4f);
        expectVecNear(light_getDirection(), normalize(c.target - c.position), 1e-6f);
        expectVecNear(back, normalize(c.position - c.target), 1e-5f);
    }
}

TEST_F(Light, ViewRebuiltOnlyByUpdate)
{
    light_init();
    light_setTarget({0, 0, 0});
    light_setPosition({0, 0, 14});
    light_update(0.0f);
    const Matrix4<float> built = light_getView();
    expectMatrixNear(built, translation({0, 0, -14}), 1e-5f);

    light_update(0.0f); // nothing moved: nothing changes
    expectMatrixNear(light_getView(), built, 0.0f);

    // A setter without an update: the old view, but position and direction are current.
    light_setPosition({10, 0, 10});
    expectMatrixNear(light_getView(), built, 0.0f);
    expectVecNear(light_getPosition(), {10, 0, 10}, 0.0f);
    expectVecNear(light_getDirection(), normalize(vec3_t{-1, 0, -1}), 1e-6f);
    light_setTarget({10, 0, 0});
    expectMatrixNear(light_getView(), built, 0.0f);
    expectVecNear(light_getDirection(), {0, 0, -1}, 1e-6f);
    light_update(0.0f);
    expectMatrixNear(light_getView(), translation({-10, 0, -10}), 1e-5f);

    // The box changes at once and the view stays as built.
    light_setOrtho(4, 1, 44);
    EXPECT_NEAR(light_getProjection().at(0, 0), 0.25f, 1e-6f);
    light_update(0.0f);
    expectMatrixNear(light_getView(), translation({-10, 0, -10}), 1e-5f);
}

TEST_F(Light, InitPutsTheLightBack)
{
    light_init();
    light_setTarget({5, 5, 0});
    light_setPosition({5, 5, 14});
    light_setOrtho(4, 1, 44);
    light_update(0.0f);

    light_init();
    expectMatrixNear(light_getView(), Matrix4<float>(), 0.0f);
    expectVecNear(light_getPosition(), {0, 0, 50}, 0.0f);
    expectVecNear(light_getDirection(), {0, 0, -1}, 0.0f);
    EXPECT_NEAR(light_getProjection().at(0, 0), 0.025f, 1e-7f);
    // The next update rebuilds for the reset pose, although a rebuild happened before.
    light_update(0.0f);
    expectMatrixNear(light_getView(), translation({0, 0, -50}), 1e-5f);
}
