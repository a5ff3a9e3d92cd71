// The end-of-game rules of every level and of online matches, driven through
// the real world step and physics: the tests put the world into a situation
// (drive, fall, tip a pole or a board, blow a vehicle up, fire a real shell)
// and check the one "endGame" message, the end camera's focus and direction,
// and what still works after the end. Also the sub-step count, replays and
// the formatting of the world's messages.
#include "support/testutil.h"
#include "support/world_fixture.h"

#include "Base/dynamicworldobj.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/WorldObjects/iconobj.h"
#include "PI/WorldObjects/targetboard.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// FRAME is a 60 Hz frame. In SubStepsCoverTheFrameTime it gives 2 sub-steps of 0.009, because 1/60
// ≈ 0.0167 is more than one 0.009 step but less than two.
const float FRAME = 1.0f / 60.0f;
// It is added to a surface's height as well, as in 1.8 + REST_Z, which stands the vehicle on level
// 0's flag platform.
const float REST_Z = 0.3133f; // body height of a vehicle standing on ground at height 0

// It is file-global because collect receives only the text. SetUp clears it, so each test sees
// only its own messages.
std::vector<std::string> posted; // "cameraControl" and "turretengine" messages

// The text is copied into a std::string, so what is stored does not depend on the pointer after
// the call returns.
void collect(const char* msg) { posted.push_back(msg); }

// The player is slot 0 and the enemy slot 1. The static_cast takes for granted that those slots
// hold a VantorObj.
VantorObj* player() { return static_cast<VantorObj*>(wld_vehicle(0)); }
VantorObj* enemy() { return static_cast<VantorObj*>(wld_vehicle(1)); }

// The n-th object of the table with that name, or null.
DynamicWorldObj* named(const char* name, int n = 0)
{
    // n is decremented on every match, and the match seen while n is still 0 is returned. So
    // named("pole", 5) skips five poles and returns the sixth. Tests rely on the null result to
    // see that every "targetboard" has been renamed.
    for (int i = 0; i < wld_numObjects; ++i)
        if (std::strcmp(wld_objects[i]->name, name) == 0 && n-- == 0)
            return wld_objects[i];
    return nullptr;
}

// Besides zeroing both velocities, this enables the body, so a body that had gone to sleep takes
// part in the next step at its new pose.
void stopBody(dBodyID b)
{
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
    dBodyEnable(b);
}

// Moves a vehicle rigidly with every part so that its body stands at pos,
// upright and facing +x, all at rest. The next frame's update shows the body
// exactly at pos.
void placeVehicle(VantorObj* v, vec3_t pos)
{
    // The body's pose is copied before any part moves, so every part is measured against the same
    // pre-move pose.
    dReal Rb[12], pb[3];
    std::memcpy(Rb, dBodyGetRotation(v->body), sizeof Rb);
    std::memcpy(pb, dBodyGetPosition(v->body), sizeof pb);
    // Turning by the inverse of the body's rotation makes the body upright.
    auto move = [&](dBodyID b) {
        // Each part keeps its offset and orientation relative to the body, so the vehicle stays
        // rigid when the body is set upright at pos.
        const dReal* p = dBodyGetPosition(b);
        const dReal* R = dBodyGetRotation(b);
        const dReal rel[3] = {p[0] - pb[0], p[1] - pb[1], p[2] - pb[2]};
        dReal np[3], nR[12] = {0};
        // np is Rb transposed times rel, and nR is Rb transposed times R, in ODE's row-major 3x4
        // layout. Example: with the body yawed 90° (its x axis along world +y), a wheel at rel
        // (0,1,0) lands at np = (1,0,0), still ahead of the body, now along +x.
        for (int i = 0; i < 3; ++i) {
            np[i] = 0;
            for (int j = 0; j < 3; ++j)
                np[i] += Rb[j * 4 + i] * rel[j];
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j)
                    nR[i * 4 + k] += Rb[j * 4 + i] * R[j * 4 + k];
        }
        dBodySetPosition(b, pos.x + np[0], pos.y + np[1], pos.z + np[2]);
        dBodySetRotation(b, nR);
        stopBody(b);
    };
    // The parts are moved before the body. Its rotation is set to identity only after every part
    // has been placed from the copied pose. The turret and barrel are moved only when a turret
    // exists.
    for (VantorWheelObj* w : v->wheels)
        move(w->body);
    if (v->turret) {
        move(v->turret->body);
        move(v->turret->barrel->body);
    }
    dMatrix3 I;
    dRSetIdentity(I);
    dBodySetPosition(v->body, pos.x, pos.y, pos.z);
    dBodySetRotation(v->body, I);
    stopBody(v->body);
}

// Turns a free object about the world y axis where it is.
void tilt(DynamicWorldObj* o, float degrees)
{
    // This replaces the whole rotation rather than adding to it. A positive angle swings the
    // object's z axis toward +x: at 60° its z component (transform.data[10] in the tests) is 0.5,
    // at 90° it is 0.
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, degrees * M_PI / 180.0);
    dBodySetRotation(o->body, R);
    stopBody(o->body);
}

// Tips a target board forward (toward +x) about its hinge at its foot.
void tipBoard(DynamicWorldObj* o, float degrees)
{
    // The board's centre is turned about the hinge anchor in the x-z plane by the same angle that
    // tilt then applies, so position and orientation agree. Example: a centre 1 above the anchor
    // (rx 0, rz 1) tipped 90° ends at offset (1, 0, 0), lying along +x.
    TargetBoard* board = static_cast<TargetBoard*>(o);
    dVector3 a;
    dJointGetHingeAnchor(board->hinge, a);
    const dReal* p = dBodyGetPosition(o->body);
    const double t = degrees * M_PI / 180.0;
    const double rx = p[0] - a[0], rz = p[2] - a[2];
    dBodySetPosition(o->body, a[0] + rx * std::cos(t) + rz * std::sin(t), p[1], a[2] - rx * std::sin(t) + rz * std::cos(t));
    tilt(o, degrees);
}

// dCollide tests the two geometries at their current poses without stepping the world. Up to 8
// contacts are asked for, and only whether there is at least one matters.
bool touches(dGeomID a, dGeomID b)
{
    dContactGeom c[8];
    return dCollide(a, b, 8, c, sizeof(dContactGeom)) > 0;
}

// The comparison is exact, with no tolerance. Tests expect either exact axis unit vectors or the
// {9,9,9} preset left untouched.
bool sameDirection(vec3_t a, vec3_t b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class Rules : public WorldTest {
protected:
    // posted is cleared after the base setup and before the observers are added, so no message
    // from an earlier test survives.
    void SetUp() override
    {
        WorldTest::SetUp();
        posted.clear();
        nfy_addObserver("cameraControl", collect);
        nfy_addObserver("turretengine", collect);
    }

    // The observers are removed before the base teardown runs.
    void TearDown() override
    {
        nfy_removeObserver("cameraControl", collect);
        nfy_removeObserver("turretengine", collect);
        WorldTest::TearDown();
    }

    // Checks the one "endGame" posted so far, then keeps stepping the ended
    // world and checks that no second one comes.
    void expectOneEnd(int win, int forfeit, const std::string& where = "")
    {
        ASSERT_EQ(endGames.size(), 1u) << where;
        EXPECT_EQ(endInt("win"), win) << where << ": " << endGames[0];
        EXPECT_EQ(endInt("forfeit"), forfeit) << where << ": " << endGames[0];
        EXPECT_EQ(endInt("level"), wld_level) << where << ": " << endGames[0];
        EXPECT_TRUE(wld_ended) << where;
        run(30);
        EXPECT_EQ(endGames.size(), 1u) << where << ": " << endGames.back();
    }

    // After the build, 30 frames let the vehicles settle before a test changes anything, and no
    // end may come while they do.
    void settle(int level, int side = 0, int arena = 0)
    {
        build(level, side, arena);
        run(30);
        // The streamed endGames.front() is evaluated only when the assertion fails, that is only
        // when the vector is not empty. The same pattern is used throughout.
        ASSERT_TRUE(endGames.empty()) << endGames.front();
    }
};

// ---------------------------------------------------------------- level 0

TEST_F(Rules, Level0DrivingIntoThePylonsLoses)
{
    // The test treats an empty result from runUntilEnd as no end within the 900-frame budget.
    settle(0);
    nfy_post("accelcontrol setting=1");
    ASSERT_NE(runUntilEnd(900), "");
    // The truck drives along y = 0 into the first pole of the west column.
    EXPECT_EQ(wld_endFocus, named("pole", 0));
    // A z component below 0.4 means the pole is down. At 70°, 0.34 already counts as down.
    EXPECT_LT(wld_endFocus->transform.data[10], 0.4f);
    EXPECT_FLOAT_EQ(endFloat("shotdist"), -1.0f);
    // The truck reaches the pole from the west, so the player minus the pole points along -x (see
    // EndDirection for the rule).
    EXPECT_TRUE(sameDirection(wld_endDirection, {-1, 0, 0})) << vecText(wld_endDirection);
    expectOneEnd(0, 0);
}

TEST_F(Rules, Level0FallingIntoTheRavineLoses)
{
    settle(0);
    // The body starts 0.5 high and falls below the -0.7 fall line of the offline levels.
    placeVehicle(player(), {-4, 5, 0.5f}); // beside the bridge, over the ravine
    ASSERT_NE(runUntilEnd(300), "");
    EXPECT_LT(player()->transform.data[14], -0.7f);
    // A fall focuses the player's front left wheel, not the body.
    EXPECT_EQ(wld_endFocus, player()->wheels[0]);
    expectOneEnd(0, 0);
}

TEST_F(Rules, Level0DrivingIntoTheFlagWinsAndSpinsIt)
{
    settle(0);
    IconObj* flag = static_cast<IconObj*>(named("enemyflag"));
    ASSERT_NE(flag, nullptr);
    // The flag's position is checked exactly, so the placement 2.5 short of it on the x axis is
    // known.
    const vec3_t where = flag->transform.column(3);
    EXPECT_TRUE(sameDirection(where, {18, 0, 1.8f})) << vecText(where);
    placeVehicle(player(), {15.5f, 0, 2.0f}); // near the top of the ramp, facing the flag
    // Standing still 2.5 away for 30 frames neither captures nor ends anything. Only the drive
    // afterwards reaches the flag.
    run(30);
    ASSERT_TRUE(endGames.empty());
    EXPECT_FALSE(flag->captured);

    nfy_post("accelcontrol setting=1");
    ASSERT_NE(runUntilEnd(600), "");
    EXPECT_TRUE(flag->captured);
    EXPECT_EQ(wld_endFocus, flag);
    EXPECT_FLOAT_EQ(endFloat("shotdist"), -1.0f);
    EXPECT_TRUE(sameDirection(wld_endDirection, {-1, 0, 0})) << vecText(wld_endDirection);
    // The flag spins about z where it stands.
    EXPECT_TRUE(dBodyIsEnabled(flag->body));
    const dReal* w = dBodyGetAngularVel(flag->body);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 8);
    // x0 is taken before expectOneEnd's 30 frames. At 8 rad/s, half a second turns the unit x axis
    // by 4 rad, a chord of 2·sin(2) ≈ 1.82, well over the 0.5 checked.
    const vec3_t x0 = flag->transform.column(0);
    expectOneEnd(1, 0);
    const vec3_t x1 = flag->transform.column(0);
    EXPECT_GT(length(x1 - x0), 0.5f) << "the flag does not turn";
    // The spin does not move the flag: its origin stays within 1e-4 of where it stood.
    EXPECT_NEAR(length(flag->transform.column(3) - where), 0.0f, 1e-4f);
}

TEST_F(Rules, Level0FlagTouchedOnlyByAWheelStaysFree)
{
    settle(0);
    IconObj* flag = static_cast<IconObj*>(named("enemyflag"));
    // Beside the flag on its platform, the flag at the left: the front left
    // wheel's outer face reaches into the flag, the hull and nose stay clear.
    placeVehicle(player(), {17.4f, -1.05f, 1.8f + REST_Z});
    ASSERT_TRUE(touches(flag->geom, player()->wheels[0]->geom));
    ASSERT_FALSE(touches(flag->geom, player()->hullGeom));
    ASSERT_FALSE(touches(flag->geom, player()->noseGeom));
    run(60);
    EXPECT_TRUE(touches(flag->geom, player()->wheels[0]->geom));
    EXPECT_FALSE(flag->captured);
    EXPECT_TRUE(endGames.empty()) << endGames.front();

    // A tenth closer, the hull reaches it too.
    placeVehicle(player(), {17.4f, -0.95f, 1.8f + REST_Z});
    ASSERT_TRUE(touches(flag->geom, player()->hullGeom));
    run(1);
    EXPECT_TRUE(flag->captured);
    expectOneEnd(1, 0);
}

// Several situations arising in the same frame: which verdict and focus win.
struct Level0Case {
    const char* name;
    bool tipPole, fall, atFlag;
    int win;
    enum { POLE, WHEEL0, FLAG } focus;
};
void PrintTo(const Level0Case& c, std::ostream* os) { *os << c.name; }

class Level0Frame : public Rules, public ::testing::WithParamInterface<Level0Case> {};

TEST_P(Level0Frame, VerdictAndFocus)
{
    const Level0Case c = GetParam();
    settle(0);
    // Pole 5 is lifted 0.3 and laid flat (z component 0), far below the down threshold.
    DynamicWorldObj* pole = named("pole", 5);
    IconObj* flag = static_cast<IconObj*>(named("enemyflag"));
    if (c.tipPole) {
        const dReal* p = dBodyGetPosition(pole->body);
        dBodySetPosition(pole->body, p[0], p[1], p[2] + 0.3);
        tilt(pole, 90);
    }
    if (c.fall)
        placeVehicle(player(), {-4, 5, -1.0f});
    if (c.atFlag)
        placeVehicle(player(), flag->transform.column(3) + vec3_t{0, 0.8f, REST_Z});
    run(1);
    ASSERT_EQ(endGames.size(), 1u);
    // The expected focus is chosen from the case, so one test body covers every combination.
    const WorldObj* focus = c.focus == Level0Case::POLE     ? static_cast<WorldObj*>(pole)
                            : c.focus == Level0Case::WHEEL0 ? static_cast<WorldObj*>(player()->wheels[0])
                                                            : flag;
    EXPECT_EQ(wld_endFocus, focus);
    EXPECT_FLOAT_EQ(endFloat("shotdist"), -1.0f);
    expectOneEnd(c.win, 0);
}

// The table fixes the priority: the flag wins over a downed pole. A fall's wheel focus replaces a
// pole's focus when both happen in one frame.
INSTANTIATE_TEST_SUITE_P(Rules, Level0Frame,
                         ::testing::Values(Level0Case{"Pole", true, false, false, 0, Level0Case::POLE},
                                           Level0Case{"Fall", false, true, false, 0, Level0Case::WHEEL0},
                                           Level0Case{"PoleAndFall", true, true, false, 0, Level0Case::WHEEL0},
                                           Level0Case{"Flag", false, false, true, 1, Level0Case::FLAG},
                                           Level0Case{"PoleAndFlag", true, false, true, 1, Level0Case::FLAG}),
                         [](const ::testing::TestParamInfo<Level0Case>& i) { return std::string(i.param.name); });

// The same pole 9 is used for both angles, each time in a freshly built world.
TEST_F(Rules, Level0PoleTiltThreshold)
{
    // Tilted 60 degrees (z axis at 0.5) a pole still stands for the rules;
    // 70 degrees (0.34) is down. The 60-degree pole then topples by itself.
    for (float degrees : {70.0f, 60.0f}) {
        SCOPED_TRACE(degrees);
        settle(0);
        DynamicWorldObj* pole = named("pole", 9);
        const dReal* p = dBodyGetPosition(pole->body);
        dBodySetPosition(pole->body, p[0], p[1], p[2] + 0.3);
        tilt(pole, degrees);
        run(1);
        // Any cut-off between 60 and 70 separates the two angles. 70° must end the game in the
        // first frame. 60° must end it only after the pole has toppled by itself.
        if (degrees > 66) {
            ASSERT_EQ(endGames.size(), 1u);
        } else {
            EXPECT_TRUE(endGames.empty()) << endGames.front();
            ASSERT_NE(runUntilEnd(300), "");
            EXPECT_LT(pole->transform.data[10], 0.4f);
        }
        EXPECT_EQ(wld_endFocus, pole);
        expectOneEnd(0, 0);
        // The world is destroyed and the captured ends cleared, so the next iteration's settle and
        // asserts see only its own end.
        destroy();
        endGames.clear();
    }
}

// ---------------------------------------------------------------- level 1

struct Level1Case {
    const char* name;
    // Each inner vector is tipped before a single run(1). The frames run in order.
    std::vector<std::vector<int>> frames; // the boards tipped before each frame
    bool pastLine;                        // the player crosses x = -20.8 in the last frame
    int focusBoard;                       // -1: the player's front left wheel
};
void PrintTo(const Level1Case& c, std::ostream* os) { *os << c.name; }

class Level1Boards : public Rules, public ::testing::WithParamInterface<Level1Case> {};

TEST_P(Level1Boards, LastBoardDownWins)
{
    const Level1Case c = GetParam();
    settle(1);
    std::vector<DynamicWorldObj*> boards;
    for (int i = 0; i < 5; ++i)
        boards.push_back(named("targetboard", i));
    // Between frames the test runs 20 more frames, which shows that a frame before the last
    // decides nothing.
    for (size_t f = 0; f < c.frames.size(); ++f) {
        for (int b : c.frames[f])
            tipBoard(boards[b], 85);
        const bool last = f + 1 == c.frames.size();
        if (last && c.pastLine)
            placeVehicle(player(), {-20.5f, 0, REST_Z});
        run(1);
        // A fallen board is renamed in the frame the rule first sees it.
        for (int b : c.frames[f])
            EXPECT_STREQ(boards[b]->name, "downedtarget") << "board " << b;
        if (!last) {
            run(20);
            ASSERT_TRUE(endGames.empty()) << endGames.front();
        }
    }
    ASSERT_EQ(endGames.size(), 1u);
    // The focus is either the expected board or, when focusBoard is negative, the front left
    // wheel.
    EXPECT_EQ(wld_endFocus, c.focusBoard >= 0 ? static_cast<WorldObj*>(boards[c.focusBoard]) : player()->wheels[0]);
    EXPECT_FLOAT_EQ(endFloat("shotdist"), -1.0f);
    if (c.focusBoard >= 0) {
        // The direction is checked only when the player is farther from the board along x than
        // along y. Then the end direction lies on the x axis, with -1 because the player is west
        // of the board.
        const vec3_t d = player()->transform.column(3) - boards[c.focusBoard]->transform.column(3);
        ASSERT_GT(std::fabs(d.x), std::fabs(d.y));
        EXPECT_TRUE(sameDirection(wld_endDirection, {-1, 0, 0})) << vecText(wld_endDirection);
    }
    expectOneEnd(1, 0);
}

// In every board case the focus is the highest-numbered board of the deciding frame: 3 of {0,3},
// and 4 when all five fall together.
INSTANTIATE_TEST_SUITE_P(
    Rules, Level1Boards,
    ::testing::Values(
        // The last board of the table fell first: it no longer counts, the
        // focus is the one that fell in the deciding frame.
        Level1Case{"OneByOne", {{4}, {0}, {1}, {2}, {3}}, false, 3},
        Level1Case{"TwoFramesSameTime", {{1, 2, 4}, {0, 3}}, false, 3},
        Level1Case{"AllAtOnce", {{0, 1, 2, 3, 4}}, false, 4},
        // Line crossed while the last board falls: both verdicts, a win
        // is reported and the fall-back focus is wheel 0.
        Level1Case{"LastBoardWhilePastTheLine", {{0, 1, 2, 3}, {4}}, true, -1}),
    [](const ::testing::TestParamInfo<Level1Case>& i) { return std::string(i.param.name); });

TEST_F(Rules, Level1BoardsLeaningPastBalanceFallAndWin)
{
    // At 70 degrees (z axis at 0.34) a board still stands for the rules; it
    // keeps falling and counts once past 74 degrees.
    settle(1);
    for (int i = 0; i < 5; ++i)
        tipBoard(named("targetboard", i), 70);
    run(1);
    EXPECT_TRUE(endGames.empty()) << endGames.front();
    EXPECT_NE(named("targetboard", 4), nullptr);
    ASSERT_NE(runUntilEnd(300), "");
    // All five boards are renamed by the end, so no "targetboard" is left.
    EXPECT_EQ(named("targetboard"), nullptr);
    ASSERT_NE(wld_endFocus, nullptr);
    EXPECT_STREQ(wld_endFocus->name, "downedtarget");
    // A board counts as down below about 0.28, the z component at 74° (cos 74° ≈ 0.276).
    EXPECT_LT(wld_endFocus->transform.data[10], 0.28f);
    expectOneEnd(1, 0);
}

// ---------------------------------------------------------------- level 2

TEST_F(Rules, Level2DronesDownedOneAfterTheOther)
{
    settle(2);
    VantorObj* d0 = static_cast<VantorObj*>(named("drone", 0));
    VantorObj* d1 = static_cast<VantorObj*>(named("drone", 1));
    const vec3_t up = {0, 0, 1};
    // explode is asserted to succeed. The rename shows up only after the next frame's update.
    ASSERT_TRUE(d0->explode(&up));
    run(1);
    EXPECT_STREQ(d0->name, "downeddrone");
    EXPECT_STREQ(d1->name, "drone");
    // One downed drone alone, even after a second of play, does not end the level.
    run(60);
    ASSERT_TRUE(endGames.empty()) << endGames.front();
    ASSERT_TRUE(d1->explode(&up));
    run(1);
    EXPECT_STREQ(d1->name, "downeddrone");
    EXPECT_EQ(wld_endFocus, d1);
    EXPECT_FLOAT_EQ(endFloat("shotdist"), -1.0f); // no enemy slot in this level
    expectOneEnd(1, 0);
}

TEST_F(Rules, Level2DroneThatGetsAwayLoses)
{
    // Left alone the drones follow their route south; the first to pass
    // y = -25 loses the level.
    settle(2);
    // 2400 frames is 40 s at 60 Hz, enough for the route south in this test.
    ASSERT_NE(runUntilEnd(2400), "");
    VantorObj* d0 = static_cast<VantorObj*>(named("drone", 0));
    EXPECT_EQ(wld_endFocus, d0);
    // data[13] is the y translation. Only drone 0 is past -25, so the first drone to cross is the
    // focus.
    EXPECT_LT(d0->transform.data[13], -25.0f);
    EXPECT_GT(named("drone", 1)->transform.data[13], -25.0f);
    expectOneEnd(0, 0);
}

struct Level2Case {
    const char* name;
    bool down0, down1, escape0, pastLine;
    int win;
    // focus is -1 when the line crossing takes the focus.
    int focus; // 0 or 1: that drone; -1: the player's front left wheel
};
void PrintTo(const Level2Case& c, std::ostream* os) { *os << c.name; }

class Level2Frame : public Rules, public ::testing::WithParamInterface<Level2Case> {};

TEST_P(Level2Frame, VerdictAndFocus)
{
    const Level2Case c = GetParam();
    settle(2);
    VantorObj* d[2] = {static_cast<VantorObj*>(named("drone", 0)), static_cast<VantorObj*>(named("drone", 1))};
    const vec3_t up = {0, 0, 1};
    if (c.escape0)
        placeVehicle(d[0], {2, -26, REST_Z});
    if (c.down0)
        d[0]->explode(&up);
    if (c.down1)
        d[1]->explode(&up);
    if (c.pastLine)
        placeVehicle(player(), {-20.5f, 0, REST_Z});
    run(1);
    ASSERT_EQ(endGames.size(), 1u);
    EXPECT_EQ(wld_endFocus, c.focus >= 0 ? static_cast<WorldObj*>(d[c.focus]) : player()->wheels[0]);
    EXPECT_STREQ(d[0]->name, c.down0 ? "downeddrone" : "drone");
    EXPECT_STREQ(d[1]->name, c.down1 ? "downeddrone" : "drone");
    expectOneEnd(c.win, 0);
}

// Crossing the start line takes the focus to the front left wheel even when both drones are down
// and a win is reported. An escape loses even though the other drone falls in the same frame.
INSTANTIATE_TEST_SUITE_P(Rules, Level2Frame,
                         ::testing::Values(Level2Case{"BothDowned", true, true, false, false, 1, 1},
                                           Level2Case{"EscapedWhileTheOtherIsDowned", false, true, true, false, 0, 0},
                                           Level2Case{"BothDownedWhilePastTheLine", true, true, false, true, 1, -1},
                                           Level2Case{"PastTheLine", false, false, false, true, 0, -1}),
                         [](const ::testing::TestParamInfo<Level2Case>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------- falls and lines

struct ThresholdCase {
    int level;
    vec3_t pos; // where the player's body is put for one frame
    bool ends;
};
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << "level " << c.level << " at " << vecText(c.pos); }

class Thresholds : public Rules, public ::testing::WithParamInterface<ThresholdCase> {};

// The player's body is held at c.pos for exactly one frame. A case that does not end must also
// leave the player intact.
TEST_P(Thresholds, OneFrameAtThePosition)
{
    const ThresholdCase c = GetParam();
    settle(c.level);
    placeVehicle(player(), c.pos);
    run(1);
    if (!c.ends) {
        EXPECT_TRUE(endGames.empty()) << endGames.front();
        EXPECT_FALSE(player()->destroyed);
        return;
    }
    ASSERT_EQ(endGames.size(), 1u);
    EXPECT_EQ(wld_endFocus, player()->wheels[0]);
    EXPECT_FLOAT_EQ(endFloat("shotdist"), -1.0f);
    expectOneEnd(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, Thresholds,
                         ::testing::Values(
                             // falls: -0.7 offline, -1.5 in level 5 (its ground lies 1 higher)
                             ThresholdCase{0, {-4, 5, -0.65f}, false}, ThresholdCase{0, {-4, 5, -0.75f}, true},
                             ThresholdCase{3, {-12, 0, -0.75f}, true}, ThresholdCase{4, {-22, 22, -0.75f}, true},
                             ThresholdCase{5, {-24, 24, -1.0f}, false}, ThresholdCase{5, {-24, 24, -1.45f}, false},
                             ThresholdCase{5, {-24, 24, -1.55f}, true}, ThresholdCase{6, {-15, 5, -0.75f}, true},
                             ThresholdCase{7, {-16, 0, -0.75f}, true},
                             // the start line of levels 1 and 2
                             ThresholdCase{1, {-20.9f, 0, REST_Z}, false},
                             ThresholdCase{1, {-20.7f, 0, REST_Z}, true},
                             ThresholdCase{2, {-20.9f, 0, REST_Z}, false},
                             ThresholdCase{2, {-20.7f, 0, REST_Z}, true},
                             // online: nothing above -1.5
                             ThresholdCase{-1, {-10, 14, -1.45f}, false}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& i) {
                             // The case index is appended because several cases share a level and
                             // test names must be unique.
                             return (i.param.level >= 0 ? "Level" + std::to_string(i.param.level) : std::string("Online")) +
                                    "_" + std::to_string(i.index);
                         });

// ------------------------------------------------------- the end direction

struct DirectionCase {
    vec3_t d; // the player's position minus the focus's
    vec3_t expected;
};
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << "d " << vecText(c.d); }

class EndDirection : public Rules, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(EndDirection, FromThePlayerToTheFocus)
{
    // A pole lying 2 above the player, offset by -d, is the focus.
    const DirectionCase c = GetParam();
    settle(0);
    // The player stands on flat ground at x = -10, so every offset below is measured from a known
    // point.
    const vec3_t at = {-10, 0, 0.3125f};
    placeVehicle(player(), at);
    DynamicWorldObj* pole = named("pole", 0);
    // The pole ends at the player minus (dx, dy, -2), so the player minus the pole is exactly (dx,
    // dy, -2).
    const vec3_t p = at - vec3_t{c.d.x, c.d.y, -2};
    dBodySetPosition(pole->body, p.x, p.y, p.z);
    tilt(pole, 90);
    // The {9,9,9} preset would stay in place if the end left the direction alone.
    wld_endDirection = {9, 9, 9};
    run(1);
    ASSERT_EQ(endGames.size(), 1u);
    ASSERT_EQ(wld_endFocus, pole);
    EXPECT_TRUE(sameDirection(wld_endDirection, c.expected)) << vecText(wld_endDirection);
}

// The rule the table pins down: when |dx| > |dy| the direction is the sign of dx on x, otherwise
// the sign of dy on y, with 0 taken as negative. So (3,3) gives +y, (3,-3) gives -y, (-5,1) gives
// -x, and (0,0) gives -y.
INSTANTIATE_TEST_SUITE_P(Rules, EndDirection,
                         ::testing::Values(DirectionCase{{5, 0, 0}, {1, 0, 0}}, DirectionCase{{-5, 1, 0}, {-1, 0, 0}},
                                           DirectionCase{{3, -3, 0}, {0, -1, 0}}, DirectionCase{{3, 3, 0}, {0, 1, 0}},
                                           DirectionCase{{0, 0, 0}, {0, -1, 0}}, DirectionCase{{1, -4, 0}, {0, -1, 0}}));

// ---------------------------------------------------- armed opponents: 3..7

// A real shell fired by the player at the enemy standing in its line.
struct ShotCase {
    int level;
    vec3_t playerAt, enemyAt;
};
void PrintTo(const ShotCase& c, std::ostream* os) { *os << "level " << c.level; }

class ShotWins : public Rules, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(ShotWins, ShotDistanceIsFromMuzzleToHit)
{
    const ShotCase c = GetParam();
    settle(c.level);
    placeVehicle(player(), c.playerAt);
    placeVehicle(enemy(), c.enemyAt);
    // Five frames let the two placed vehicles come to rest before the shot.
    run(5);
    ASSERT_TRUE(endGames.empty()) << endGames.front();
    Turret* gun = player()->turret;
    // The muzzle is 1.5 along the barrel's own x axis from its origin. The shell's recorded start
    // must match it within 1e-5.
    const vec3_t muzzle = gun->barrel->transform.column(3) + 1.5f * gun->barrel->transform.column(0);
    wld_endDirection = {9, 9, 9};
    nfy_post("fire");
    ASSERT_TRUE(wld_playerFired());
    // The first shot of a fresh turret occupies ring slot 0.
    ASSERT_NE(gun->bullets[0], nullptr);
    ASSERT_NE(runUntilEnd(120), "");
    EXPECT_TRUE(enemy()->destroyed);
    EXPECT_FALSE(player()->destroyed);
    ASSERT_TRUE(enemy()->hitBy.set);
    EXPECT_NEAR(length(enemy()->hitBy.startPos - muzzle), 0.0f, 1e-5f);
    const float shotdist = endFloat("shotdist");
    // shotdist is the straight distance from the shell's start to the point where it hit.
    EXPECT_NEAR(shotdist, length(enemy()->hitBy.position - enemy()->hitBy.startPos), 1e-5f);
    // The shell stopped short of the enemy's centre, past its back.
    const float toEnemy = c.enemyAt.x - muzzle.x;
    EXPECT_LT(shotdist, toEnemy);
    EXPECT_GT(shotdist, toEnemy - 1.3f);
    // A shot win sets no focus, so the direction keeps its preset.
    EXPECT_TRUE(sameDirection(wld_endDirection, {9, 9, 9})) << "no focus: the direction stays";
    expectOneEnd(1, 0);
}

// In both cases the enemy stands 6 ahead of the player on the same line.
INSTANTIATE_TEST_SUITE_P(Rules, ShotWins,
                         ::testing::Values(ShotCase{3, {10, 6, REST_Z}, {16, 6, REST_Z}},
                                           ShotCase{4, {2, 0, REST_Z}, {8, 0, REST_Z}}));

struct DestroyCase {
    int level;
    bool player, enemy;
    int win; // -1: the game goes on
};
void PrintTo(const DestroyCase& c, std::ostream* os) { *os << "level " << c.level << (c.player ? " player" : "") << (c.enemy ? " enemy" : ""); }

class Destroyed : public Rules, public ::testing::WithParamInterface<DestroyCase> {};

// Both vehicles explode with the direction +x, without any shell. Where the table expects no end
// (win -1), 120 more frames must pass quietly.
TEST_P(Destroyed, VerdictWithoutAHit)
{
    const DestroyCase c = GetParam();
    settle(c.level);
    const vec3_t dir = {1, 0, 0};
    if (c.player) {
        ASSERT_TRUE(player()->explode(&dir));
    }
    if (c.enemy) {
        ASSERT_TRUE(enemy()->explode(&dir));
    }
    wld_endDirection = {9, 9, 9};
    run(1);
    if (c.win < 0) {
        run(120);
        EXPECT_TRUE(endGames.empty()) << endGames.front();
        return;
    }
    ASSERT_EQ(endGames.size(), 1u);
    EXPECT_FLOAT_EQ(endFloat("shotdist"), -1.0f);
    EXPECT_TRUE(sameDirection(wld_endDirection, {9, 9, 9})) << vecText(wld_endDirection);
    expectOneEnd(c.win, 0);
}

// In levels 5, 6 and 7, destroying the enemy ends nothing. Losing the player ends every level in
// the table. In level 3, destroying both is reported as a win.
INSTANTIATE_TEST_SUITE_P(Rules, Destroyed,
                         ::testing::Values(DestroyCase{3, true, false, 0}, DestroyCase{3, false, true, 1},
                                           DestroyCase{3, true, true, 1}, DestroyCase{4, true, false, 0},
                                           DestroyCase{4, false, true, 1}, DestroyCase{5, true, false, 0},
                                           DestroyCase{5, false, true, -1}, DestroyCase{6, true, false, 0},
                                           DestroyCase{6, false, true, -1}, DestroyCase{7, true, false, 0},
                                           DestroyCase{7, false, true, -1}),
                         [](const ::testing::TestParamInfo<DestroyCase>& i) {
                             return "Level" + std::to_string(i.param.level) + (i.param.player ? "Player" : "") +
                                    (i.param.enemy ? "Enemy" : "");
                         });

// A vehicle put beside a flag, the flag at its left.
struct FlagCase {
    int level;
    const char* flag;
    int slot; // who touches it
    float dy; // where it stands, from the flag
    int win;  // -1: stays free
};
void PrintTo(const FlagCase& c, std::ostream* os) { *os << "level " << c.level << " " << c.flag << " by slot " << c.slot; }

class Flags : public Rules, public ::testing::WithParamInterface<FlagCase> {};

// The vehicle stands beside the flag at offset dy on the flag's surface. Its hull must already
// touch the flag before the frame runs.
TEST_P(Flags, CaptureByTheRightHull)
{
    const FlagCase c = GetParam();
    settle(c.level);
    IconObj* flag = static_cast<IconObj*>(named(c.flag));
    ASSERT_NE(flag, nullptr);
    VantorObj* v = static_cast<VantorObj*>(wld_vehicle(c.slot));
    placeVehicle(v, flag->transform.column(3) + vec3_t{0, c.dy, REST_Z});
    ASSERT_TRUE(touches(flag->geom, v->hullGeom));
    run(1);
    if (c.win < 0) {
        run(60);
        EXPECT_FALSE(flag->captured);
        EXPECT_TRUE(endGames.empty()) << endGames.front();
        return;
    }
    EXPECT_TRUE(flag->captured);
    ASSERT_EQ(endGames.size(), 1u);
    EXPECT_EQ(wld_endFocus, flag);
    const dReal* w = dBodyGetAngularVel(flag->body);
    EXPECT_EQ(w[2], 8);
    EXPECT_TRUE(dBodyIsEnabled(flag->body));
    EXPECT_FLOAT_EQ(endFloat("shotdist"), -1.0f);
    if (c.slot == 0) {
        // With the player directly north or south of the flag, dx is 0, so the direction falls on
        // y with the sign of dy.
        EXPECT_TRUE(sameDirection(wld_endDirection, {0, c.dy > 0 ? 1.0f : -1.0f, 0})) << vecText(wld_endDirection);
    }
    expectOneEnd(c.win, 0);
}

// Each flag is captured only by the other side: the enemy taking level 5's team flag loses, while
// each side touching its own flag leaves it free.
INSTANTIATE_TEST_SUITE_P(Rules, Flags,
                         // The start camp of level 5 lies south-east of its team flag:
                         // vehicles touch that flag from the north.
                         ::testing::Values(FlagCase{0, "enemyflag", 0, -0.8f, 1}, FlagCase{5, "enemyflag", 0, -0.8f, 1},
                                           FlagCase{5, "teamflag", 1, 0.8f, 0}, FlagCase{5, "teamflag", 0, 0.8f, -1},
                                           FlagCase{5, "enemyflag", 1, -0.8f, -1}, FlagCase{6, "enemyflag", 0, 0.8f, 1},
                                           FlagCase{7, "enemyflag", 0, -0.8f, 1}, FlagCase{7, "enemyflag", 1, -0.8f, -1}),
                         [](const ::testing::TestParamInfo<FlagCase>& i) {
                             return "Level" + std::to_string(i.param.level) + "_" + i.param.flag + "_By" +
                                    (i.param.slot == 0 ? "Player" : "Enemy");
                         });

// The enemy is shot first (no win in this level), then the player fires six
// more shells, so the one that hit is long gone from the turret's ring; then
// the game ends: a win reports the early hit, a loss never a distance.
class Level7EarlierHit : public Rules, public ::testing::WithParamInterface<bool> {};

TEST_P(Level7EarlierHit, ShotDistanceAtTheEnd)
{
    const bool takeFlag = GetParam();
    settle(7);
    // The enemy is put in the gun's line for the first shot.
    placeVehicle(enemy(), {-10, 0, REST_Z});
    run(5);
    Turret* gun = player()->turret;
    nfy_post("fire");
    // The game keeps running frame by frame until the enemy is destroyed, for at most 120 frames.
    for (int i = 0; i < 120 && !enemy()->destroyed; ++i)
        run(1);
    ASSERT_TRUE(enemy()->destroyed);
    ASSERT_TRUE(enemy()->hitBy.set);
    const float hitDist = length(enemy()->hitBy.position - enemy()->hitBy.startPos);
    // The hit is recorded at least 2 from the muzzle, so it can be told apart from the -1 of no
    // distance.
    EXPECT_GT(hitDist, 2.0f);
    EXPECT_TRUE(endGames.empty()) << endGames.front();

    // Raise the gun well over the wreck and go round the ring.
    gun->setAim({0.7f, 0, 0.7f});
    run(150);
    for (int shot = 0; shot < TURRET_BULLETS; ++shot) {
        nfy_post("fire");
        run(10);
    }
    // The first shot used slot 0. TURRET_BULLETS more shots fill slots 1 to N-1 and then 0 again,
    // so the next slot is 1.
    EXPECT_EQ(gun->nextBullet, 1);
    run(60);
    // The earlier hit must still be the one recorded, or the final check would not test an old
    // hit.
    ASSERT_NEAR(length(enemy()->hitBy.position - enemy()->hitBy.startPos), hitDist, 1e-6f)
        << "a later shell hit the wreck";

    if (takeFlag) {
        IconObj* flag = static_cast<IconObj*>(named("enemyflag"));
        placeVehicle(player(), flag->transform.column(3) + vec3_t{0, 0.8f, REST_Z});
    } else {
        const vec3_t up = {0, 0, 1};
        player()->explode(&up);
    }
    run(1);
    ASSERT_EQ(endGames.size(), 1u);
    // A flag win reports the early hit's distance. Losing by destruction reports -1.
    EXPECT_NEAR(endFloat("shotdist"), takeFlag ? hitDist : -1.0f, 1e-5f);
    expectOneEnd(takeFlag ? 1 : 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, Level7EarlierHit, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "FlagWin" : "PlayerDestroyed");
                         });

// ---------------------------------------------------------------- online

struct OnlineCase {
    const char* name;
    bool localForfeit, peerForfeit, playerDestroyed, enemyDestroyed;
    const char* message;
};
void PrintTo(const OnlineCase& c, std::ostream* os) { *os << c.name; }

class Online : public Rules, public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(Online, EndMessage)
{
    const OnlineCase c = GetParam();
    // Level -1 is the online match, here on side 0 and arena 0.
    settle(-1, 0, 0);
    const vec3_t up = {0, 0, 1};
    // Both forfeit flags are set directly before the single deciding frame.
    wld_localForfeit = c.localForfeit;
    wld_peerForfeited = c.peerForfeit;
    if (c.playerDestroyed)
        player()->explode(&up);
    if (c.enemyDestroyed)
        enemy()->explode(&up);
    wld_endDirection = {9, 9, 9};
    run(1);
    ASSERT_EQ(endGames.size(), 1u);
    EXPECT_EQ(endGames[0], c.message);
    EXPECT_EQ(wld_endFocus, nullptr);
    EXPECT_TRUE(sameDirection(wld_endDirection, {9, 9, 9})) << vecText(wld_endDirection);
    // A forfeit arriving after the end changes nothing.
    wld_peerForfeited = true;
    wld_localForfeit = true;
    // A win comes from the peer's forfeit or the enemy's destruction, even when the local side
    // forfeits or is destroyed too. forfeit is 1 when either side forfeits.
    const int win = c.peerForfeit || c.enemyDestroyed ? 1 : 0;
    expectOneEnd(win, c.localForfeit || c.peerForfeit ? 1 : 0);
}

// %f formats shotdist with six decimals, so -1 is printed as -1.000000.
INSTANTIATE_TEST_SUITE_P(
    Rules, Online,
    ::testing::Values(
        OnlineCase{"LocalForfeit", true, false, false, false, "endGame win=0 forfeit=1 level=-1 shotdist=-1.000000"},
        OnlineCase{"PeerForfeit", false, true, false, false, "endGame win=1 forfeit=1 level=-1 shotdist=-1.000000"},
        OnlineCase{"BothForfeit", true, true, false, false, "endGame win=1 forfeit=1 level=-1 shotdist=-1.000000"},
        OnlineCase{"PlayerDestroyed", false, false, true, false, "endGame win=0 forfeit=0 level=-1 shotdist=-1.000000"},
        OnlineCase{"EnemyDestroyed", false, false, false, true, "endGame win=1 forfeit=0 level=-1 shotdist=-1.000000"},
        OnlineCase{"BothDestroyed", false, false, true, true, "endGame win=1 forfeit=0 level=-1 shotdist=-1.000000"}),
    [](const ::testing::TestParamInfo<OnlineCase>& i) { return std::string(i.param.name); });

TEST_F(Rules, OnlineFallExplodesUpwardAndLosesNextFrame)
{
    // The match is on side 1 and arena 2, with the body placed below the online fall line of -1.5.
    settle(-1, 1, 2);
    placeVehicle(player(), {22, -22, -1.6f});
    // The fall destroys the truck in its first frame, but the end comes only one frame later.
    run(1);
    EXPECT_TRUE(player()->destroyed) << "the fall explodes the truck";
    EXPECT_TRUE(endGames.empty()) << endGames.front();
    const double vz = dBodyGetLinearVel(player()->body)[2];
    run(1);
    // Over one frame, gravity alone would lower the vertical speed. A rise of more than 0.2 shows
    // the explosion kicked upward.
    EXPECT_GT(dBodyGetLinearVel(player()->body)[2], vz + 0.2) << "the kick points up";
    ASSERT_EQ(endGames.size(), 1u);
    EXPECT_EQ(endGames[0], "endGame win=0 forfeit=0 level=-1 shotdist=-1.000000");
    expectOneEnd(0, 0);
}

// ---------------------------------------------------- after the end

TEST_F(Rules, AfterTheEndTheGunIsSilentButTheTruckStillDrives)
{
    settle(3);
    Turret* gun = player()->turret;
    nfy_post("fire");
    // The first shot is recorded and then cleared, so the later check sees only a new shot.
    ASSERT_TRUE(wld_playerFired());
    wld_clearPlayerFired();
    const vec3_t dir = {1, 0, 0};
    enemy()->explode(&dir);
    run(1);
    ASSERT_EQ(endGames.size(), 1u);

    // After the end, fire neither advances the ring index nor fills the next slot.
    const int next = gun->nextBullet;
    nfy_post("fire");
    EXPECT_FALSE(wld_playerFired());
    EXPECT_EQ(gun->nextBullet, next);
    EXPECT_EQ(gun->bullets[next], nullptr);

    const vec3_t start = player()->transform.column(3);
    // Steering and throttle messages are still applied after the end, and 90 frames move the truck
    // more than 0.5.
    nfy_post("steer setting=0.25");
    nfy_post("accelcontrol setting=1");
    EXPECT_FLOAT_EQ(player()->steer, 0.25f);
    EXPECT_FLOAT_EQ(player()->accel, 1.0f);
    run(90);
    EXPECT_GT(length(player()->transform.column(3) - start), 0.5f);
    EXPECT_EQ(endGames.size(), 1u);
}

// ---------------------------------------------------- the step itself

// Counts its calls; appended to the world's table like any object.
class Counter : public DynamicWorldObj {
public:
    // updates and substeps are reset by the test before each call. substepDt keeps the dt of the
    // latest sub-step.
    int updates = 0, substeps = 0;
    float substepDt = 0;
    explicit Counter(dWorldID w) : DynamicWorldObj("counter", nullptr, w) {}
    void update(float dt) override
    {
        ++updates;
        // The base update is still called, so the counter otherwise behaves like any dynamic
        // object in the table.
        DynamicWorldObj::update(dt);
    }
    void highFrequencyUpdate(float dt) override
    {
        ++substeps;
        substepDt = dt;
    }
};

TEST_F(Rules, SubStepsCoverTheFrameTime)
{
    settle(1);
    Counter* counter = new Counter(wld_world);
    // The counter is appended after settling, so only the wld_update calls below count.
    wld_objects[wld_numObjects++] = counter; // the world deletes it
    const struct {
        float dt;
        int substeps;
    } cases[] = {{FRAME, 2}, {0.009f, 1}, {0.0091f, 2}, {0.05f, 6}, {0.0f, 0}, {-0.01f, 0}};
    for (const auto& c : cases) {
        counter->updates = counter->substeps = 0;
        wld_update(c.dt);
        EXPECT_EQ(counter->updates, 1) << c.dt;
        EXPECT_EQ(counter->substeps, c.substeps) << c.dt;
    }
    // The last two cases run no sub-step, so this is the 0.05 frame's step, fixed at 0.009 rather
    // than a share of the frame.
    EXPECT_FLOAT_EQ(counter->substepDt, 0.009f);
}

TEST_F(Rules, ReplayShowsEachObjectFramesBack)
{
    settle(3);
    nfy_post("accelcontrol setting=1");
    // The truck drives and turns, so its transforms differ from frame to frame.
    nfy_post("steer setting=0.3");
    std::vector<WorldObj*> shown;
    // The list holds each table object and, through the VantorObj view, its wheels, turret and
    // barrel.
    for (int i = 0; i < wld_numObjects; ++i) {
        shown.push_back(wld_objects[i]);
        VantorObj* v = static_cast<VantorObj*>(wld_objects[i]);
        for (VantorWheelObj* w : v->wheels)
            shown.push_back(w);
        shown.push_back(v->turret);
        shown.push_back(v->turret->barrel);
    }
    const int frames = 40;
    // history holds each shown object's transform after each of the 40 frames. Index f is frame f.
    std::map<WorldObj*, std::vector<Matrix4<float>>> history;
    for (int f = 0; f < frames; ++f) {
        run(1);
        for (WorldObj* o : shown)
            history[o].push_back(o->transform);
    }
    const Matrix4<float>& first = history[player()][0];
    // Without movement every frame would look the same, and the replay check would prove nothing.
    ASSERT_GT(length(player()->transform.column(3) - first.column(3)), 0.1f) << "the player should have moved";
    for (int k : {0, 1, 7, frames - 1}) {
        // wld_setReplayFrame(-k) shows the state k frames back. k = 7 must match history index 32,
        // and k = 39 the first frame. The match is compared byte for byte.
        wld_setReplayFrame(-k);
        for (WorldObj* o : shown) {
            const Matrix4<float>& want = history[o][frames - 1 - k];
            EXPECT_EQ(std::memcmp(o->transform.data, want.data, sizeof want.data), 0) << o->name << " k=" << k;
        }
    }
}

// ---------------------------------------------------- messages

struct CameraCase {
    int level;
    float orbit, elevation, distance;
};
void PrintTo(const CameraCase& c, std::ostream* os) { *os << "level " << c.level; }

class CameraMessage : public Rules, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraMessage, PostedWhole)
{
    const CameraCase c = GetParam();
    // build is called without settle and without a frame, so the camera message is the only one
    // posted.
    build(c.level);
    ASSERT_EQ(posted.size(), 1u);
    char want[160];
    // %f prints six decimals. For level 1 the text is 13+1+13+8+1+17+8+1+12+8 = 82 characters,
    // checked below.
    std::snprintf(want, sizeof want, "cameraControl orbitSetting=%f elevationSetting=%f distSetting=%f", c.orbit,
                  c.elevation, c.distance);
    EXPECT_EQ(posted[0], want);
    const char* msg = posted[0].c_str();
    // Parsing each field back with nfy_getFloat must give the values the level posted.
    EXPECT_FLOAT_EQ(nfy_getFloat(msg, "orbitSetting"), c.orbit);
    EXPECT_FLOAT_EQ(nfy_getFloat(msg, "elevationSetting"), c.elevation);
    EXPECT_FLOAT_EQ(nfy_getFloat(msg, "distSetting"), c.distance);
    if (c.level == 1) {
        EXPECT_EQ(posted[0].size(), 82u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, CameraMessage,
                         ::testing::Values(CameraCase{0, 0, 0.22f, 3.5f}, CameraCase{1, 0.2f, 0.3f, 5},
                                           CameraCase{2, 0.2f, 0.3f, 5}, CameraCase{3, 0.2f, 0.3f, 5},
                                           CameraCase{4, 0, 0.22f, 3.5f}, CameraCase{5, 0, 0.12f, 2.6f},
                                           CameraCase{6, 0.2f, 0.3f, 5}, CameraCase{7, 0.2f, 0.3f, 5},
                                           CameraCase{-1, 0, 0.22f, 3.3f}));

TEST_F(Rules, TurretEngineMessage)
{
    settle(3);
    // Every frame while the player's truck is intact.
    const size_t before = posted.size();
    // One "turretengine" message comes per frame. rfind with position 0 checks only the prefix.
    run(3);
    EXPECT_EQ(posted.size() - before, 3u);
    for (size_t i = before; i < posted.size(); ++i)
        EXPECT_EQ(posted[i].rfind("turretengine vel=", 0), 0u) << posted[i];

    // The low-pass value and the whole text, however long the numbers.
    posted.clear();
    // The hinge motor velocity is set to -1.25 and the low-pass value is preset, so one post gives
    // known numbers.
    dJointSetHingeParam(player()->turretJoint, dParamVel, -1.25);
    wld_turretLowpass = 1.0f;
    wld_postTurretEngine();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FLOAT_EQ(nfy_getFloat(posted[0].c_str(), "vel"), -1.25f);
    // The expected 0.55 matches weighting the old 1.0 by 0.8 and the velocity -1.25 by 0.2 (0.8 -
    // 0.25). The stored value is updated to the same number.
    EXPECT_FLOAT_EQ(nfy_getFloat(posted[0].c_str(), "lowpass"), 0.55f);
    EXPECT_FLOAT_EQ(wld_turretLowpass, 0.55f);

    posted.clear();
    // With a value near -FLT_MAX, %f prints all of its integer digits, so the whole text runs past
    // 80 characters and must still arrive complete.
    wld_turretLowpass = -FLT_MAX;
    wld_postTurretEngine();
    ASSERT_EQ(posted.size(), 1u);
    char want[200];
    // want is built from wld_turretLowpass after the post, the value the message carries.
    std::snprintf(want, sizeof want, "turretengine vel=%f lowpass=%f", -1.25f, wld_turretLowpass);
    EXPECT_GT(std::strlen(want), 80u);
    EXPECT_EQ(posted[0], want);

    // Nothing from a destroyed truck.
    posted.clear();
    const vec3_t up = {0, 0, 1};
    // After the explosion, two frames must post no "turretengine" message.
    player()->explode(&up);
    run(2);
    EXPECT_TRUE(posted.empty()) << posted.front();
}

} // namespace
