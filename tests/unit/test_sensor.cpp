// Line-of-sight sensors against real geometry.
#include "support/world_fixture.h"

#include "Base/dbgline.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/WorldObjects/boxobj.h"
#include "PI/sensor.h"

namespace {

int nextProbeGuard = 0;

// An observer of our own next to the level's player, kept out of the
// world's object list so the world's own step leaves it alone.
class SensorTest : public WorldTest {
protected:
    VantorObj* observer = nullptr;
    VantorObj* target = nullptr;

    void SetUp() override
    {
        WorldTest::SetUp();
        build(1); // flat ground, no opponent, no sensor pairs
        target = static_cast<VantorObj*>(wld_vehicle(0));
        const vec3_t at = {-30, 0, 1};
        observer = new VantorObj("watcher", wld_world, wld_space, &at, false, false);
        refresh();
        sensor_clearAll();
        dbgline_clear();
    }
    void TearDown() override
    {
        sensor_clearAll();
        delete observer;
        WorldTest::TearDown();
    }
    // Moves a vehicle (all its bodies) by an offset and refreshes the poses.
    static void move(VantorObj* v, vec3_t by)
    {
        auto shift = [&](dBodyID b) {
            const dReal* p = dBodyGetPosition(b);
            dBodySetPosition(b, p[0] + by.x, p[1] + by.y, p[2] + by.z);
        };
        shift(v->body);
        for (VantorWheelObj* w : v->wheels)
            shift(w->body);
        if (v->turret) {
            shift(v->turret->body);
            shift(v->turret->barrel->body);
        }
    }
    void refresh()
    {
        for (VantorObj* v : {observer, target}) {
            v->DynamicWorldObj::update(0.0f);
            for (VantorWheelObj* w : v->wheels)
                w->update(0.0f);
            if (v->turret)
                v->turret->updateFromVehicle(0.0f, wld_space);
        }
    }
    // Nine frames: every probe point once.
    void lookAllRound()
    {
        for (int i = 0; i < 9; ++i)
            sensor_update(0.1f, wld_space);
    }
};

TEST_F(SensorTest, ClearLineSeesEveryProbePoint)
{
    ASSERT_TRUE(sensor_add(observer, target));
    EXPECT_EQ(sensor_timeUnseen(observer, target), 1000.0f);
    lookAllRound();
    EXPECT_EQ(sensor_timeUnseen(observer, target), 0.0f);
    EXPECT_EQ(sensor_visibleBits(observer, target), 0x1FFu);
    EXPECT_EQ(dbgline_count(), 18);
    // The estimate is the mean of the nine points: near the vehicle.
    const vec3_t e = sensor_estimate(observer, target);
    EXPECT_LT(length(e - target->getPosition()), 0.5f);
}

TEST_F(SensorTest, BlockedLineCountsUnseenTime)
{
    ASSERT_TRUE(sensor_add(observer, target));
    lookAllRound();
    const vec3_t wallAt = {-26, 0, 1}, size = {0.5f, 8, 3}, none = {0, 0, 0};
    BoxObj wall("wall", nullptr, wld_world, wld_space, &wallAt, 1, &size, &none);
    lookAllRound();
    EXPECT_NEAR(sensor_timeUnseen(observer, target), 0.9f, 1e-5);
    EXPECT_EQ(sensor_visibleBits(observer, target), 0u);
}

TEST_F(SensorTest, TargetBehindTheTurretIsUnseen)
{
    ASSERT_TRUE(sensor_add(observer, target));
    move(target, {-16, 0, 0}); // now at x -38, behind the observer facing +x
    refresh();
    lookAllRound();
    EXPECT_GT(sensor_timeUnseen(observer, target), 0.0f);
    EXPECT_EQ(sensor_visibleBits(observer, target), 0u);
}

TEST_F(SensorTest, NothingWithinRangeKeepsTheLastState)
{
    // High above the level, where nothing else stands.
    move(observer, {0, 0, 50});
    move(target, {0, 0, 50});
    refresh();
    ASSERT_TRUE(sensor_add(observer, target));
    lookAllRound();
    ASSERT_EQ(sensor_visibleBits(observer, target), 0x1FFu);
    move(target, {130, 0, 0}); // far beyond the ray's length
    refresh();
    lookAllRound();
    EXPECT_EQ(sensor_timeUnseen(observer, target), 0.0f);
    EXPECT_EQ(sensor_visibleBits(observer, target), 0x1FFu);
}

TEST_F(SensorTest, EstimateOfSomeProbePoints)
{
    ASSERT_TRUE(sensor_add(observer, target));
    // With no bits set: the target's position.
    const vec3_t p = target->getPosition();
    vec3_t e = sensor_estimate(observer, target);
    EXPECT_EQ(e.x, p.x);
    EXPECT_EQ(e.y, p.y);
    // No such pair: the origin.
    e = sensor_estimate(target, observer);
    EXPECT_EQ(length(e), 0.0f);
    EXPECT_EQ(sensor_timeUnseen(target, observer), -1.0f);
}

TEST_F(SensorTest, TableLimitsAndRemoval)
{
    for (int i = 0; i < SENSOR_MAX; ++i)
        ASSERT_TRUE(sensor_add(i % 2 ? observer : target, i % 2 ? target : observer));
    EXPECT_FALSE(sensor_add(observer, target));
    EXPECT_TRUE(sensor_remove(observer, nullptr));
    EXPECT_TRUE(sensor_remove(nullptr, observer));
    EXPECT_EQ(sensor_count(), SENSOR_MAX - 2);
    VantorObj* nobody = reinterpret_cast<VantorObj*>(&nextProbeGuard);
    EXPECT_FALSE(sensor_remove(nobody, nullptr));
}

TEST_F(SensorTest, AllPairsShareTheProbeIndex)
{
    const int k = sensor_probeIndex();
    sensor_update(0.1f, wld_space);
    EXPECT_EQ(sensor_probeIndex(), (k + 1) % 9);
}

TEST(DebugLines, HoldAtMost256Segments)
{
    dbgline_clear();
    for (int i = 0; i < 300; ++i)
        dbgline_add({float(i), 0, 0}, {float(i), 1, 0});
    EXPECT_EQ(dbgline_count(), 512);
    EXPECT_EQ(dbgline_points()[510].x, 255.0f);
    dbgline_clear();
    dbgline_add({7, 0, 0}, {7, 1, 0});
    EXPECT_EQ(dbgline_count(), 2);
    EXPECT_EQ(dbgline_points()[0].x, 7.0f);
}

} // namespace
