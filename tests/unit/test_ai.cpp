// The computer opponents with real physics: sensors, planning, the switch
// lines, and an opponent that finds, aims at and destroys a player who
// stands still.
#include "support/world_fixture.h"

#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/ai.h"
#include "PI/scout.h"
#include "PI/sensor.h"

#include <cstdio>
#include <cstring>

namespace {

// Vehicle 0 is the player and vehicle 1 the computer opponent.
VantorObj* player() { return static_cast<VantorObj*>(wld_vehicle(0)); }
VantorObj* opponent() { return static_cast<VantorObj*>(wld_vehicle(1)); }

// Observers take a plain function, so they share this counter, and each test resets it before
// adding countShot.
int shots = 0;
void countShot(const char*) { ++shots; }

class AiTest : public WorldTest {};

TEST_F(AiTest, OpponentBeginsByScoutingAndSaysSo)
{
    build(3);
    ASSERT_EQ(sensor_count(), 1);
    EXPECT_EQ(sensor_timeUnseen(opponent(), player()), 1000.0f);
    testing::internal::CaptureStdout();
    run(1);
    const std::string log = testing::internal::GetCapturedStdout();
    // The first frame's probe may already see the player: then it aims.
    const bool scouts = log.find("enemy switched from action '' to 'scout'") != std::string::npos;
    const bool aims = log.find("enemy switched from action '' to 'aim'") != std::string::npos;
    EXPECT_TRUE(scouts || aims) << log;
    EXPECT_STREQ(wld_action(1), scouts ? "scout" : "aim");
    EXPECT_STREQ(wld_action(0), ""); // the player never plans
}

TEST_F(AiTest, PlayerStandingStillInSightIsDestroyed)
{
    // Each seed builds and destroys its own world and clears endGames, so endInt reads only that
    // run's message.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::srand(seed);
        build(3);
        shots = 0;
        nfy_addObserver("gunshot", countShot);
        testing::internal::CaptureStdout();
        // At most 3600 frames, one minute at 60 frames a second.
        const std::string end = runUntilEnd(60 * 60);
        const std::string log = testing::internal::GetCapturedStdout();
        nfy_removeObserver("gunshot", countShot);
        ASSERT_FALSE(end.empty()) << "seed " << seed << "\n" << log.substr(0, 2000);
        EXPECT_EQ(endInt("win"), 0) << end;
        EXPECT_TRUE(player()->destroyed);
        EXPECT_NE(log.find("'aim' to 'fire'"), std::string::npos);
        EXPECT_NE(log.find("player exploded"), std::string::npos);
        EXPECT_GE(shots, 1);
        destroy();
        endGames.clear();
    }
}

TEST_F(AiTest, OpponentFiresAtMostEveryTwoSeconds)
{
    build(3);
    std::vector<int> shotFrames;
    int frame = 0;
    // The observer has to be a captureless lambda to convert to a function pointer, so it reaches
    // the vector and the frame counter through statics.
    static std::vector<int>* frames = nullptr;
    static int* current = nullptr;
    frames = &shotFrames;
    current = &frame;
    auto onShot = [](const char*) { frames->push_back(*current); };
    nfy_addObserver("gunshot", onShot);
    testing::internal::CaptureStdout();
    // Keep the player alive so the opponent keeps shooting.
    for (frame = 0; frame < 60 * 12; ++frame) {
        wld_update(1.0f / 60.0f);
        if (!endGames.empty())
            break;
    }
    testing::internal::GetCapturedStdout();
    nfy_removeObserver("gunshot", onShot);
    // 120 frames is two seconds at 60 frames a second; any two consecutive shots must be at least
    // that far apart.
    for (size_t i = 1; i < shotFrames.size(); ++i)
        EXPECT_GE(shotFrames[i] - shotFrames[i - 1], 120) << "shot " << i;
}

TEST_F(AiTest, DestroyedOpponentNeverFiresAndDropsItsSensor)
{
    build(4);
    const vec3_t up = {0, 0, 1};
    testing::internal::CaptureStdout();
    // The opponent is exploded directly, then 600 frames (ten seconds) must pass with no gunshot
    // and with its sensor gone.
    opponent()->explode(&up);
    shots = 0;
    nfy_addObserver("gunshot", countShot);
    run(600);
    testing::internal::GetCapturedStdout();
    nfy_removeObserver("gunshot", countShot);
    EXPECT_EQ(shots, 0);
    EXPECT_EQ(sensor_count(), 0);
}

TEST_F(AiTest, PlayerDestroyedEmptiesThePlan)
{
    build(3);
    testing::internal::CaptureStdout();
    run(5);
    // After five frames the opponent has some action, so an empty action afterwards shows the plan
    // was emptied.
    ASSERT_STRNE(wld_action(1), "");
    const vec3_t up = {0, 0, 1};
    player()->explode(&up);
    run(1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(wld_action(1), "");
    EXPECT_EQ(scout_count(), 0);
    // The switch line ends in "to ''" when the new action is empty.
    EXPECT_NE(log.find("to ''"), std::string::npos) << log;
}

// The opponent's next action from its planner: the first step of the plan,
// or none when there is nothing to do or no plan it can follow.
TEST(AiPlan, TheNextActionIsThePlansFirstStepOrNone)
{
    // The start's facts; the chain below has a start and a goal of its own.
    struct Facts {
        bool visible, linedUp, alive;
        bool chain;
    };
    // A chain of 17 steps, one longer than the opponent takes in.
    static char atoms[18][8], actions[17][8];
    auto chain = [](planner_t* p) {
        planner_clear(p);
        // Each step needs a<i> and gives a<i+1>, so the only way from a0 to a17 is all 17 steps in
        // order, one more than the 16 the buffer takes.
        for (int i = 0; i < 17; ++i) {
            std::snprintf(atoms[i], sizeof atoms[i], "a%d", i);
            std::snprintf(atoms[i + 1], sizeof atoms[i + 1], "a%d", i + 1);
            std::snprintf(actions[i], sizeof actions[i], "step%d", i);
            planner_set_precondition(p, actions[i], atoms[i], true);
            planner_set_effect(p, actions[i], atoms[i + 1], true);
        }
    };
    // Each case gives how actions are defined, the start facts, the expected next action and the
    // exact stdout the planner prints.
    const struct {
        const char* what;
        void (*define)(planner_t*);
        Facts facts;
        const char* next;
        const char* log;
    } cases[] = {
        {"unseen", ai_defineActions, {false, false, true, false}, "scout", ""},
        {"unseen, lined up", ai_defineActions, {false, true, true, false}, "scout", ""},
        {"seen", ai_defineActions, {true, false, true, false}, "aim", ""},
        {"seen, lined up", ai_defineActions, {true, true, true, false}, "fire", ""},
        {"enemy destroyed", ai_defineActions, {true, true, false, false}, "", ""},
        {"no action reaches the goal",
         [](planner_t* p) {
             planner_clear(p);
             scout_defineAction(p);
             aim_defineAction(p);
         },
         {false, false, true, false}, "", "Did not find a path.\n"},
        {"a plan too long to take in", chain, {false, false, false, true}, "",
         "ERR Plan of size 17 cannot be returned in buffer of size 16\n"},
    };
    // Every case gets a fresh planner and fresh states; the goal is enemyalive false, except in
    // the chain case, where it is a17.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        planner_t p;
        c.define(&p);
        worldstate_t start, goal;
        planner_state_clear(&start);
        planner_state_clear(&goal);
        if (c.facts.chain) {
            planner_state_set(&p, &start, "a0", true);
            planner_state_set(&p, &goal, "a17", true);
        } else {
            planner_state_set(&p, &start, "enemyvisible", c.facts.visible);
            planner_state_set(&p, &start, "enemylinedup", c.facts.linedUp);
            planner_state_set(&p, &start, "enemyalive", c.facts.alive);
            planner_state_set(&p, &goal, "enemyalive", false);
        }
        testing::internal::CaptureStdout();
        const char* next = ai_firstStep(&p, start, goal);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log);
        // Even with no plan the result is not null: the cases expect an empty string.
        ASSERT_NE(next, nullptr);
        EXPECT_STREQ(next, c.next);
    }
}

TEST_F(AiTest, OnlinePeerAndDronesNeverPlan)
{
    // Level -1 builds an online arena; neither it nor level 2 may log any action switch, and level
    // 2 must also have no sensor.
    build(-1, 0, 0);
    testing::internal::CaptureStdout();
    run(30);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("switched"), std::string::npos);
    destroy();
    build(2);
    testing::internal::CaptureStdout();
    run(30);
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("switched"), std::string::npos);
    EXPECT_EQ(sensor_count(), 0);
}

} // namespace
