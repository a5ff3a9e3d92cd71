// Every level and arena builds, idles and is built again.
#include "support/world_fixture.h"

#include "Base/staticworldobj.h"
#include "PI/VehicleObjects/vantorobj.h"

#include <cstring>

namespace {

// One world per case: a level number, or -1 to build arena `arena` for side `side`, and the number
// of objects the built world must hold.
struct LevelCase {
    int level, arena, side;
    int objects;
};

class Levels : public WorldTest, public ::testing::WithParamInterface<LevelCase> {};

// Each round builds, checks the objects, idles and destroys, so the second round shows that a
// world can be built again from the state destroy() leaves.
TEST_P(Levels, BuildIdleAndRebuild)
{
    const LevelCase c = GetParam();
    for (int round = 0; round < 2; ++round) {
        build(c.level, c.side, c.arena);
        EXPECT_EQ(wld_numObjects, c.objects);
        ASSERT_NE(wld_vehicle(0), nullptr);
        EXPECT_STREQ(wld_vehicle(0)->name, "player");
        EXPECT_EQ(wld_objects[wld_numObjects - 1], wld_vehicle(0)); // the player comes last
        EXPECT_NE(wld_terrain, nullptr);
        run(180);
        // The streamed message calls endGames.front() only when the check fails, that is, only
        // when the list is not empty.
        EXPECT_TRUE(endGames.empty()) << endGames.front();
        // Idling, the player's vehicle stands on its wheels.
        const Matrix4<float>& t = wld_vehicle(0)->transform;
        // data[10] is the z component of the vehicle's own z axis, and z is up in the world. Above
        // 0.9 the vehicle is tilted less than about 26 degrees.
        EXPECT_GT(t.data[10], 0.9f) << "level " << c.level << " arena " << c.arena;
        destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(World, Levels,
                         ::testing::Values(LevelCase{0, 0, 0, 14}, LevelCase{1, 0, 0, 6}, LevelCase{2, 0, 0, 3},
                                           LevelCase{3, 0, 0, 2}, LevelCase{4, 0, 0, 2}, LevelCase{5, 0, 0, 4},
                                           LevelCase{6, 0, 0, 3}, LevelCase{7, 0, 0, 3}, LevelCase{-1, 0, 0, 2},
                                           LevelCase{-1, 1, 1, 2}, LevelCase{-1, 2, 0, 2}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             // Names the cases Level0 to Level7, then Arena0Side0, Arena1Side1 and
                             // Arena2Side0.
                             return info.param.level >= 0 ? "Level" + std::to_string(info.param.level)
                                                          : "Arena" + std::to_string(info.param.arena) + "Side" +
                                                                std::to_string(info.param.side);
                         });

TEST_F(WorldTest, BadNumbersBuildNothing)
{
    // The online cases use a side outside 0 to 1 or an arena outside 0 to 2. The offline ones use
    // level 8 or -5.
    struct {
        int level;
        bool online;
        int side, arena;
    } cases[] = {{-1, true, 2, 0}, {-1, true, -1, 0}, {-1, true, 0, 3}, {-1, true, 0, -1}, {8, false, 0, 0},
                 {-5, false, 0, 0}};
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        wld_create(c.level, c.online, c.side, c.arena);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(wld_created);
        // rfind with position 0 only matches at the start, so this checks that the log begins with
        // "ERR".
        EXPECT_EQ(log.rfind("ERR", 0), 0u) << log;
    }
}

} // namespace
