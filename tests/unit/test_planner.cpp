// Action planner: the opponents' domain from every start, the table limits,
// the node-set overflows, plans longer than the caller's arrays, the search's
// tie-breaks and re-openings, the cost guards, the description texts with
// short buffers, and a comparison with a brute-force shortest-path search on
// random domains.
#include "PI/ai.h"
#include "planner/planner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <vector>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

worldstate_t cleared()
{
    worldstate_t ws;
    planner_state_clear(&ws);
    return ws;
}

// A state built from a cleared one with the given atoms set.
worldstate_t state(planner_t* p, std::initializer_list<std::pair<const char*, bool>> atoms)
{
    worldstate_t ws = cleared();
    for (const auto& a : atoms)
        EXPECT_TRUE(planner_state_set(p, &ws, a.first, a.second));
    return ws;
}

const char* const SENTINEL_NAME = "untouched";
const worldstate_t SENTINEL_STATE = {0x5a5a5a5a5a5a5a5aull, 0xa5a5a5a5a5a5a5a5ull};

bool sameState(worldstate_t a, worldstate_t b)
{
    return a.values == b.values && a.dontcare == b.dontcare;
}

struct SearchResult {
    int cost;
    int size;                         // *planSize on return
    std::vector<std::string> plan;    // the entries written (at most capacity)
    std::vector<worldstate_t> states; // the same for the states
    std::string out;                  // what the search printed
};

// Runs a search into arrays of `capacity` entries guarded by a sentinel
// entry on each side, which must stay as they were.
SearchResult search(planner_t* p, worldstate_t start, worldstate_t goal, int capacity)
{
    std::vector<const char*> plan(capacity + 2, SENTINEL_NAME);
    std::vector<worldstate_t> states(capacity + 2, SENTINEL_STATE);
    SearchResult r;
    r.size = capacity;
    CaptureStdout();
    r.cost = planner_search(p, start, goal, plan.data() + 1, states.data() + 1, &r.size);
    r.out = GetCapturedStdout();
    EXPECT_EQ(plan[0], SENTINEL_NAME);
    EXPECT_EQ(plan[capacity + 1], SENTINEL_NAME);
    EXPECT_TRUE(sameState(states[0], SENTINEL_STATE));
    EXPECT_TRUE(sameState(states[capacity + 1], SENTINEL_STATE));
    const int written = r.size < capacity ? r.size : capacity;
    for (int k = 0; k < written; ++k) {
        r.plan.push_back(plan[k + 1] ? plan[k + 1] : "(null)");
        r.states.push_back(states[k + 1]);
    }
    return r;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string s;
    for (const auto& n : names)
        s += (s.empty() ? "" : " ") + n;
    return s;
}

uint64_t bitsOf(std::initializer_list<int> atoms)
{
    uint64_t v = 0;
    for (int i : atoms)
        v |= uint64_t(1) << i;
    return v;
}

} // namespace

// ---------------------------------------------------------------- game domain

TEST(PlannerGame, DefinitionOrderGivesTheIndices)
{
    planner_t p;
    ai_defineActions(&p);
    ASSERT_EQ(p.numAtoms, 3);
    ASSERT_EQ(p.numActions, 3);
    EXPECT_STREQ(p.atomNames[0], "enemyvisible");
    EXPECT_STREQ(p.atomNames[1], "enemylinedup");
    EXPECT_STREQ(p.atomNames[2], "enemyalive");
    EXPECT_STREQ(p.actionNames[0], "scout");
    EXPECT_STREQ(p.actionNames[1], "aim");
    EXPECT_STREQ(p.actionNames[2], "fire");
    EXPECT_EQ(p.costs[0], 8);
    EXPECT_EQ(p.costs[1], 8);
    EXPECT_EQ(p.costs[2], 5);
    // fire: visible and lined up required, alive set false, nothing else.
    EXPECT_EQ(p.preconditions[2].dontcare, ~bitsOf({0, 1}));
    EXPECT_EQ(p.preconditions[2].values, bitsOf({0, 1}));
    EXPECT_EQ(p.effects[2].dontcare, ~bitsOf({2}));
    EXPECT_EQ(p.effects[2].values, 0u);
}

TEST(PlannerGame, EveryStartGivesTheListedPlanAndCost)
{
    struct Case {
        bool visible, linedUp, alive;
        const char* plan;
        int cost;
    };
    const Case cases[] = {
        {false, false, true, "scout aim fire", 21},
        {true, false, true, "aim fire", 13},
        {false, true, true, "scout fire", 13},
        {true, true, true, "fire", 5},
        {false, false, false, "", 0},
        {true, false, false, "", 0},
        {false, true, false, "", 0},
        {true, true, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << " linedup " << c.linedUp
                                        << " alive " << c.alive);
        planner_t p;
        ai_defineActions(&p);
        const worldstate_t start = state(&p, {{"enemyvisible", c.visible},
                                              {"enemylinedup", c.linedUp},
                                              {"enemyalive", c.alive}});
        const worldstate_t goal = state(&p, {{"enemyalive", false}});
        const SearchResult r = search(&p, start, goal, 16);
        EXPECT_EQ(r.cost, c.cost);
        EXPECT_EQ(joined(r.plan), c.plan);
        EXPECT_EQ(r.out, "");
        // Each state is the one before it with the step's effect applied.
        worldstate_t at = start;
        for (size_t k = 0; k < r.plan.size(); ++k) {
            const int j = planner_action_index(&p, r.plan[k].c_str());
            ASSERT_GE(j, 0);
            at.values = (p.effects[j].values & ~p.effects[j].dontcare) | (at.values & p.effects[j].dontcare);
            at.dontcare &= p.effects[j].dontcare;
            EXPECT_TRUE(sameState(r.states[k], at)) << "after step " << k;
        }
    }
}

TEST(PlannerGame, UnsetAtomsReadAsFalseAndPlanNamesAreTheStoredPointers)
{
    planner_t p;
    ai_defineActions(&p);
    const char* scout = p.actionNames[0];
    // Only "enemyalive" set: visible and lined up are not cared about.
    const worldstate_t start = state(&p, {{"enemyalive", true}});
    const worldstate_t goal = state(&p, {{"enemyalive", false}});
    const char* plan[16];
    worldstate_t states[16];
    int size = 16;
    EXPECT_EQ(planner_search(&p, start, goal, plan, states, &size), 21);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(plan[0], scout);
    EXPECT_STREQ(plan[1], "aim");
    EXPECT_STREQ(plan[2], "fire");
    // fire cares about alive, scout and aim about the atoms they set.
    EXPECT_EQ(states[2].dontcare, ~bitsOf({0, 1, 2}));
    EXPECT_EQ(states[2].values, bitsOf({0, 1}));
}

// -------------------------------------------------------------- tables, states

TEST(PlannerTables, ClearEmptiesEverything)
{
    planner_t p;
    std::memset(&p, 0x7f, sizeof p);
    planner_clear(&p);
    EXPECT_EQ(p.numAtoms, 0);
    EXPECT_EQ(p.numActions, 0);
    for (int i = 0; i < PLANNER_MAX_ATOMS; ++i)
        EXPECT_EQ(p.atomNames[i], nullptr);
    for (int j = 0; j < PLANNER_MAX_ACTIONS; ++j) {
        EXPECT_EQ(p.actionNames[j], nullptr);
        EXPECT_EQ(p.costs[j], 0);
        EXPECT_TRUE(sameState(p.preconditions[j], cleared()));
        EXPECT_TRUE(sameState(p.effects[j], cleared()));
    }
    EXPECT_EQ(cleared().values, 0u);
    EXPECT_EQ(cleared().dontcare, ~uint64_t(0));
}

TEST(PlannerTables, NamesAreComparedAsTextAndStoredAsGiven)
{
    planner_t p;
    planner_clear(&p);
    char first[] = "fuel";
    char again[] = "fuel";
    EXPECT_EQ(planner_atom_index(&p, first), 0);
    EXPECT_EQ(planner_atom_index(&p, "ammo"), 1);
    EXPECT_EQ(planner_atom_index(&p, again), 0);
    EXPECT_EQ(p.atomNames[0], first); // the pointer, not a copy
    EXPECT_EQ(p.numAtoms, 2);
    EXPECT_EQ(planner_atom_index(&p, nullptr), -1);
    EXPECT_EQ(p.numAtoms, 2);

    EXPECT_EQ(planner_action_index(&p, "drive"), 0);
    EXPECT_EQ(p.costs[0], 1);
    EXPECT_TRUE(sameState(p.preconditions[0], cleared()));
    EXPECT_TRUE(planner_set_cost(&p, "drive", 7));
    EXPECT_EQ(planner_action_index(&p, "drive"), 0);
    EXPECT_EQ(p.costs[0], 7); // an existing action keeps its cost
}

TEST(PlannerTables, AtomTableHolds63)
{
    planner_t p;
    planner_clear(&p);
    static char names[65][16];
    for (int i = 0; i < 65; ++i)
        std::snprintf(names[i], sizeof names[i], "a%d", i);
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(planner_atom_index(&p, names[i]), i);
    EXPECT_EQ(planner_atom_index(&p, names[63]), -1);
    EXPECT_EQ(planner_atom_index(&p, names[64]), -1);
    EXPECT_EQ(p.numAtoms, 63);
    EXPECT_EQ(p.atomNames[63], nullptr);
    EXPECT_EQ(planner_atom_index(&p, "a62"), 62); // known names still found

    worldstate_t ws = cleared();
    EXPECT_FALSE(planner_state_set(&p, &ws, names[63], true));
    EXPECT_TRUE(sameState(ws, cleared()));
    EXPECT_TRUE(planner_state_set(&p, &ws, "a62", true));
    EXPECT_EQ(ws.values, uint64_t(1) << 62);

    // A new action is stored before the atom is looked at.
    EXPECT_FALSE(planner_set_precondition(&p, "act", names[63], true));
    EXPECT_FALSE(planner_set_effect(&p, "other", names[63], false));
    ASSERT_EQ(p.numActions, 2);
    EXPECT_STREQ(p.actionNames[0], "act");
    EXPECT_STREQ(p.actionNames[1], "other");
    EXPECT_EQ(p.costs[0], 1);
    EXPECT_EQ(p.costs[1], 1);
    EXPECT_TRUE(sameState(p.preconditions[0], cleared()));
    EXPECT_TRUE(sameState(p.effects[1], cleared()));
}

TEST(PlannerTables, ActionTableHolds63)
{
    planner_t p;
    planner_clear(&p);
    static char names[64][16];
    for (int j = 0; j < 64; ++j)
        std::snprintf(names[j], sizeof names[j], "x%d", j);
    for (int j = 0; j < 63; ++j)
        ASSERT_EQ(planner_action_index(&p, names[j]), j);
    EXPECT_EQ(planner_action_index(&p, names[63]), -1);
    EXPECT_EQ(p.numActions, 63);
    EXPECT_EQ(p.actionNames[63], nullptr);
    EXPECT_EQ(p.costs[63], 0);

    EXPECT_FALSE(planner_set_cost(&p, names[63], 4));
    EXPECT_FALSE(planner_set_precondition(&p, names[63], "ready", true));
    EXPECT_FALSE(planner_set_effect(&p, names[63], "done", true));
    EXPECT_EQ(p.numActions, 63);
    EXPECT_TRUE(sameState(p.preconditions[63], cleared()));
    EXPECT_EQ(p.numAtoms, 2); // the atoms were still looked up and stored
    // Known actions still take conditions.
    EXPECT_TRUE(planner_set_effect(&p, "x62", "done", true));
    EXPECT_TRUE(planner_set_cost(&p, "x62", 3));
    EXPECT_EQ(p.costs[62], 3);
}

TEST(PlannerTables, StateSetFlipsCareAndOnlySetsValues)
{
    planner_t p;
    planner_clear(&p);
    worldstate_t ws = cleared();
    EXPECT_TRUE(planner_state_set(&p, &ws, "a", true));
    EXPECT_TRUE(planner_state_set(&p, &ws, "b", false));
    EXPECT_EQ(ws.dontcare, ~bitsOf({0, 1}));
    EXPECT_EQ(ws.values, bitsOf({0}));
    // A second set of "a" makes it don't-care again; false leaves the bit.
    EXPECT_TRUE(planner_state_set(&p, &ws, "a", false));
    EXPECT_EQ(ws.dontcare, ~bitsOf({1}));
    EXPECT_EQ(ws.values, bitsOf({0}));
    EXPECT_TRUE(planner_state_set(&p, &ws, "b", true));
    EXPECT_EQ(ws.dontcare, ~uint64_t(0));
    EXPECT_EQ(ws.values, bitsOf({0, 1}));
}

TEST(PlannerTables, CostsMustBePositive)
{
    planner_t p;
    planner_clear(&p);
    EXPECT_FALSE(planner_set_cost(&p, "free", 0));
    EXPECT_EQ(p.numActions, 1); // stored with its default cost
    EXPECT_EQ(p.costs[0], 1);
    EXPECT_TRUE(planner_set_cost(&p, "free", 6));
    EXPECT_FALSE(planner_set_cost(&p, "free", -2));
    EXPECT_EQ(p.costs[0], 6);
}

// ------------------------------------------------------------------ transitions

TEST(PlannerTransitions, ApplicableActionsInOrderWithTheirResults)
{
    planner_t p;
    planner_clear(&p);
    // atoms: a(0) b(1) c(2)
    planner_set_precondition(&p, "needA", "a", true);
    planner_set_effect(&p, "needA", "b", true);
    planner_set_cost(&p, "needA", 2);
    planner_set_precondition(&p, "needNotC", "c", false);
    planner_set_effect(&p, "needNotC", "a", false);
    planner_set_effect(&p, "needNotC", "c", true);
    planner_set_cost(&p, "needNotC", 3);
    planner_set_precondition(&p, "needB", "b", true);
    planner_set_effect(&p, "anything", "b", false);

    // From {a=1, c don't care}: c reads as its values bit, 0.
    const worldstate_t from = state(&p, {{"a", true}});
    worldstate_t to[4];
    const char* names[4];
    int costs[4];
    ASSERT_EQ(planner_transitions(&p, from, to, names, costs, 4), 3);
    EXPECT_STREQ(names[0], "needA");
    EXPECT_STREQ(names[1], "needNotC");
    EXPECT_STREQ(names[2], "anything");
    EXPECT_EQ(costs[0], 2);
    EXPECT_EQ(costs[1], 3);
    EXPECT_EQ(costs[2], 1);
    // The effect's atoms take its values and become cared; the rest keep.
    EXPECT_EQ(to[0].values, bitsOf({0, 1}));
    EXPECT_EQ(to[0].dontcare, ~bitsOf({0, 1}));
    EXPECT_EQ(to[1].values, bitsOf({2}));
    EXPECT_EQ(to[1].dontcare, ~bitsOf({0, 2}));
    EXPECT_EQ(to[2].values, bitsOf({0}));
    EXPECT_EQ(to[2].dontcare, ~bitsOf({0, 1}));

    // The capacity bounds what is written.
    to[1] = SENTINEL_STATE;
    EXPECT_EQ(planner_transitions(&p, from, to, names, costs, 1), 1);
    EXPECT_STREQ(names[0], "needA");
    EXPECT_TRUE(sameState(to[1], SENTINEL_STATE));
    EXPECT_EQ(planner_transitions(&p, from, to, names, costs, 0), 0);
    EXPECT_EQ(planner_transitions(&p, from, to, names, costs, -3), 0);
    planner_t empty;
    planner_clear(&empty);
    EXPECT_EQ(planner_transitions(&empty, from, to, names, costs, 4), 0);
}

// ---------------------------------------------------------------------- search

TEST(PlannerSearch, StartAtTheGoalGivesTheEmptyPlan)
{
    planner_t p;
    ai_defineActions(&p);
    const worldstate_t start = state(&p, {{"enemyalive", false}});
    const SearchResult r = search(&p, start, start, 4);
    EXPECT_EQ(r.cost, 0);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(planner_last_expanded(), 1);
}

TEST(PlannerSearch, UnreachableGoalFailsAndLeavesTheOutputAlone)
{
    planner_t p;
    ai_defineActions(&p);
    const worldstate_t start = state(&p, {{"enemyalive", true}});
    // Nothing ever sets "enemyalive" true again once it is false.
    const worldstate_t goal = state(&p, {{"enemyalive", false}, {"resurrected", true}});
    const SearchResult r = search(&p, start, goal, 4);
    EXPECT_EQ(r.cost, -1);
    EXPECT_EQ(r.size, 4);
    EXPECT_EQ(r.plan, std::vector<std::string>(4, SENTINEL_NAME));
    EXPECT_EQ(r.out, "Did not find a path.\n");
}

TEST(PlannerSearch, PlanLongerThanTheArraysKeepsItsLastSteps)
{
    planner_t p;
    ai_defineActions(&p);
    const worldstate_t start = state(&p, {{"enemyvisible", false}, {"enemylinedup", false}, {"enemyalive", true}});
    const worldstate_t goal = state(&p, {{"enemyalive", false}});
    struct Case {
        int capacity;
        const char* plan;
        const char* out;
    };
    const Case cases[] = {
        {3, "scout aim fire", ""},
        {2, "aim fire", "ERR Plan of size 3 cannot be returned in buffer of size 2\n"},
        {1, "fire", "ERR Plan of size 3 cannot be returned in buffer of size 1\n"},
        {0, "", "ERR Plan of size 3 cannot be returned in buffer of size 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
        const SearchResult r = search(&p, start, goal, c.capacity);
        EXPECT_EQ(r.cost, 21);
        EXPECT_EQ(r.size, 3);
        EXPECT_EQ(joined(r.plan), c.plan);
        EXPECT_EQ(r.out, c.out);
        if (c.capacity > 0) { // the last state written is the goal's
            EXPECT_EQ(r.states.back().values, bitsOf({0, 1}));
        }
    }

    // A negative capacity counts as none; a null size pointer too.
    int size = -5;
    CaptureStdout();
    EXPECT_EQ(planner_search(&p, start, goal, nullptr, nullptr, &size), 21);
    EXPECT_EQ(GetCapturedStdout(), "ERR Plan of size 3 cannot be returned in buffer of size 0\n");
    EXPECT_EQ(size, 3);
    CaptureStdout();
    EXPECT_EQ(planner_search(&p, start, goal, nullptr, nullptr, nullptr), 21);
    GetCapturedStdout();
}

TEST(PlannerSearch, EqualFGoesToTheLowestIndexNotTheOldestNode)
{
    // Three ways in (A, B, C, each 1) and two ways out (finishB, finishC,
    // each 1): every plan costs 2. Taking a node out moves the last open node
    // into its slot, so after "a" the open set reads [c, b]: "c" is expanded
    // before "b", and {c,done} ends up below {b,done}.
    planner_t p;
    planner_clear(&p);
    planner_set_effect(&p, "A", "a", true);
    planner_set_effect(&p, "B", "b", true);
    planner_set_effect(&p, "C", "c", true);
    planner_set_precondition(&p, "finishB", "b", true);
    planner_set_effect(&p, "finishB", "done", true);
    planner_set_precondition(&p, "finishC", "c", true);
    planner_set_effect(&p, "finishC", "done", true);
    const worldstate_t goal = state(&p, {{"done", true}});
    const SearchResult r = search(&p, cleared(), goal, 8);
    EXPECT_EQ(r.cost, 2);
    EXPECT_EQ(joined(r.plan), "C finishC");

    int numClosed = 0;
    const plannode_t* closed = planner_closed_set(&numClosed);
    ASSERT_EQ(numClosed, 4);
    const uint64_t order[] = {0, bitsOf({0}), bitsOf({2}), bitsOf({1})}; // start, a, c, b
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(closed[k].state.values, order[k]) << "closed node " << k;

    // {a,c} was first reached from a; the equal-cost path from c changed
    // nothing.
    int numOpen = 0;
    const plannode_t* open = planner_open_set(&numOpen);
    bool seen = false;
    for (int i = 0; i < numOpen; ++i) {
        if (open[i].state.values != bitsOf({0, 2}))
            continue;
        seen = true;
        EXPECT_STREQ(open[i].action, "C");
        EXPECT_EQ(open[i].parent.values, bitsOf({0}));
        EXPECT_EQ(open[i].g, 2);
    }
    EXPECT_TRUE(seen);
}

TEST(PlannerSearch, CheaperPathReplacesAnOpenNode)
{
    // atoms x(0) y(1) done(2); "long" reaches x for 10, "step1" + "step2"
    // for 2. Expanding {y} first finds {x,y} for 11 through "long", then x
    // for 2, which replaces the open x of 10; expanding that x finds {x,y}
    // for 3 through "step1", which replaces the open {x,y} of 11.
    planner_t p;
    planner_clear(&p);
    planner_set_effect(&p, "long", "x", true);
    planner_set_cost(&p, "long", 10);
    planner_set_effect(&p, "step1", "y", true);
    planner_set_precondition(&p, "step2", "y", true);
    planner_set_effect(&p, "step2", "x", true);
    planner_set_effect(&p, "step2", "y", false);
    planner_set_precondition(&p, "finish", "x", true);
    planner_set_effect(&p, "finish", "done", true);
    const worldstate_t goal = state(&p, {{"done", true}});
    const SearchResult r = search(&p, cleared(), goal, 8);
    EXPECT_EQ(r.cost, 3);
    EXPECT_EQ(joined(r.plan), "step1 step2 finish");

    int numOpen = 0;
    const plannode_t* open = planner_open_set(&numOpen);
    ASSERT_EQ(numOpen, 1);
    EXPECT_EQ(open[0].state.values, bitsOf({0, 1}));
    EXPECT_EQ(open[0].g, 3);
    EXPECT_EQ(open[0].f, 4);
    EXPECT_STREQ(open[0].action, "step1");
    EXPECT_EQ(open[0].parent.values, bitsOf({0}));
}

TEST(PlannerSearch, CheaperPathReopensAClosedNode)
{
    // Goal: g0..g11 all true; the start has g0..g10. The heuristic misjudges
    // the cheap path: "scramble" (1) clears g0..g10, so its state looks 12
    // steps away, and M = start + m is first closed through "costly" (10).
    // "toM" then reaches M for 2, which takes it out of the closed set.
    planner_t p;
    planner_clear(&p);
    static char goalNames[12][16];
    for (int i = 0; i < 12; ++i) {
        std::snprintf(goalNames[i], sizeof goalNames[i], "g%d", i);
        planner_atom_index(&p, goalNames[i]);
    }
    planner_set_effect(&p, "costly", "m", true);
    planner_set_cost(&p, "costly", 10);
    planner_set_precondition(&p, "scramble", "m", false);
    planner_set_effect(&p, "scramble", "a", true);
    planner_set_precondition(&p, "toM", "a", true);
    planner_set_effect(&p, "toM", "a", false);
    planner_set_effect(&p, "toM", "m", true);
    planner_set_precondition(&p, "finish", "m", true);
    planner_set_effect(&p, "finish", "g11", true);
    planner_set_cost(&p, "finish", 4);
    for (int i = 0; i < 11; ++i) {
        planner_set_effect(&p, "scramble", goalNames[i], false);
        planner_set_effect(&p, "toM", goalNames[i], true);
    }
    worldstate_t start = cleared();
    worldstate_t goal = cleared();
    for (int i = 0; i < 12; ++i) {
        planner_state_set(&p, &start, goalNames[i], i < 11);
        planner_state_set(&p, &goal, goalNames[i], true);
    }
    const SearchResult r = search(&p, start, goal, 8);
    EXPECT_EQ(r.cost, 6);
    EXPECT_EQ(joined(r.plan), "scramble toM finish");
    EXPECT_EQ(r.out, "");
}

TEST(PlannerSearch, StatesThatDifferOnlyInCareAreOneNode)
{
    // "touch" makes y cared but leaves its value bit 0: the same node as the
    // start, so the search expands only the start.
    planner_t p;
    planner_clear(&p);
    planner_set_effect(&p, "touch", "y", false);
    const worldstate_t goal = state(&p, {{"x", true}});
    const SearchResult r = search(&p, cleared(), goal, 4);
    EXPECT_EQ(r.cost, -1);
    EXPECT_EQ(r.out, "Did not find a path.\n");
    EXPECT_EQ(planner_last_expanded(), 1);
}

// A binary counter over `bits` atoms: "inc<k>" needs bits 0..k-1 true and bit
// k false, clears bits 0..k-1 and sets bit k. From each state one action
// applies, so the search walks 2^bits states one by one.
void defineCounter(planner_t* p, int bits, std::vector<std::string>* names)
{
    planner_clear(p);
    names->clear();
    names->reserve(2 * bits);
    for (int i = 0; i < bits; ++i)
        names->push_back("bit" + std::to_string(i));
    for (int i = 0; i < bits; ++i)
        planner_atom_index(p, (*names)[i].c_str());
    for (int k = 0; k < bits; ++k) {
        names->push_back("inc" + std::to_string(k));
        const char* act = names->back().c_str();
        for (int i = 0; i < k; ++i) {
            planner_set_precondition(p, act, (*names)[i].c_str(), true);
            planner_set_effect(p, act, (*names)[i].c_str(), false);
        }
        planner_set_precondition(p, act, (*names)[k].c_str(), false);
        planner_set_effect(p, act, (*names)[k].c_str(), true);
        planner_set_cost(p, act, k + 1);
    }
}

TEST(PlannerSearch, ClosedSetHolds1023Nodes)
{
    planner_t p;
    std::vector<std::string> names;
    defineCounter(&p, 10, &names);
    // All ten bits: 1023 steps, 1023 nodes closed before the goal is taken.
    worldstate_t goal = cleared();
    for (int i = 0; i < 10; ++i)
        planner_state_set(&p, &goal, names[i].c_str(), true);
    const SearchResult r = search(&p, cleared(), goal, 1024);
    EXPECT_EQ(r.size, 1023);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(planner_last_expanded(), 1024);
    // Step s increments the counter to s, with inc<k> for k trailing ones.
    int cost = 0;
    for (int s = 1; s <= 1023; ++s)
        cost += __builtin_ctz(s) + 1;
    EXPECT_EQ(r.cost, cost);
    ASSERT_EQ(r.plan.size(), 1023u);
    EXPECT_EQ(r.plan[0], "inc0");
    EXPECT_EQ(r.plan[511], "inc9");
    EXPECT_EQ(r.states[511].values, 512u);

    // One more goal atom that nothing sets: the 1024th state fills the set.
    planner_state_set(&p, &goal, "never", true);
    const SearchResult over = search(&p, cleared(), goal, 4);
    EXPECT_EQ(over.cost, -1);
    EXPECT_EQ(over.size, 4);
    EXPECT_EQ(over.out, "Closed set overflow\n");
    int numClosed = 0;
    planner_closed_set(&numClosed);
    EXPECT_EQ(numClosed, PLANNER_MAX_NODES);
}

TEST(PlannerSearch, OpenSetOverflows)
{
    // Twenty independent atoms: expanding the two-atom states opens the
    // three-atom ones (1140 of them) long before 1024 are closed.
    planner_t p;
    planner_clear(&p);
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("s" + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        planner_set_effect(&p, names[i].c_str(), names[i].c_str(), true);
    const worldstate_t goal = state(&p, {{"never", true}});
    const SearchResult r = search(&p, cleared(), goal, 4);
    EXPECT_EQ(r.cost, -1);
    EXPECT_EQ(r.size, 4);
    EXPECT_EQ(r.out, "Opened set overflow\n");
    int numOpen = 0;
    planner_open_set(&numOpen);
    EXPECT_EQ(numOpen, PLANNER_MAX_NODES);
}

TEST(PlannerSearch, CostsUpToTheIntMaximum)
{
    // x costs INT_MAX - 1 with one goal atom still wrong (f = INT_MAX), then
    // "fin" adds 1: the plan's cost is exactly INT_MAX, and both nodes of
    // f = INT_MAX are selected.
    planner_t p;
    planner_clear(&p);
    planner_set_effect(&p, "huge", "x", true);
    planner_set_cost(&p, "huge", INT_MAX - 1);
    planner_set_precondition(&p, "fin", "x", true);
    planner_set_effect(&p, "fin", "y", true);
    const worldstate_t goal = state(&p, {{"x", true}, {"y", true}});
    SearchResult r = search(&p, cleared(), goal, 4);
    EXPECT_EQ(r.cost, INT_MAX);
    EXPECT_EQ(joined(r.plan), "huge fin");
    EXPECT_EQ(r.out, "");

    // One more: the path's cost no longer fits, so there is none.
    planner_set_cost(&p, "fin", 2);
    r = search(&p, cleared(), goal, 4);
    EXPECT_EQ(r.cost, -1);
    EXPECT_EQ(r.out, "Did not find a path.\n");

    // A cheap detour is still found beside the unrepresentable path.
    planner_set_effect(&p, "detour", "x", true);
    planner_set_effect(&p, "detour", "y", true);
    planner_set_cost(&p, "detour", 1000);
    r = search(&p, cleared(), goal, 4);
    EXPECT_EQ(r.cost, 1000);
    EXPECT_EQ(joined(r.plan), "detour");
}

TEST(PlannerSearch, ActionsWithoutAPositiveCostAreNeverApplied)
{
    // Costs written into the table directly: a negative pair would make a
    // cycle that keeps getting cheaper; zero costs are refused the same way.
    for (int cost : {0, -1, INT_MIN}) {
        SCOPED_TRACE(cost);
        planner_t p;
        planner_clear(&p);
        planner_set_effect(&p, "on", "x", true);
        planner_set_precondition(&p, "off", "x", true);
        planner_set_effect(&p, "off", "x", false);
        p.costs[0] = cost;
        p.costs[1] = cost;
        const worldstate_t goal = state(&p, {{"never", true}});
        const SearchResult r = search(&p, cleared(), goal, 4);
        EXPECT_EQ(r.cost, -1);
        EXPECT_EQ(r.out, "Did not find a path.\n");
        EXPECT_EQ(planner_last_expanded(), 1);
    }
}

// ---------------------------------------------------------------- descriptions

namespace {

// Describes into a buffer of every size from 0 to past the full text and
// checks that each result is the text's longest prefix that fits, that
// nothing past `size` was written, and returns the full text.
template <typename Describe>
std::string checkEverySize(Describe describe)
{
    char big[4096];
    describe(big, (int)sizeof big);
    const std::string full = big;
    for (int size = 0; size <= (int)full.size() + 2; ++size) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        std::vector<char> buf(size + 8, '#');
        describe(buf.data(), size);
        for (size_t k = size; k < buf.size(); ++k)
            EXPECT_EQ(buf[k], '#') << "written past the buffer at " << k;
        if (size == 0)
            continue;
        const size_t keep = std::min(full.size(), size_t(size - 1));
        EXPECT_EQ(std::string(buf.data()), full.substr(0, keep));
    }
    return full;
}

} // namespace

TEST(PlannerDescribe, StateListsCaredAtomsTrueOnesUpperCased)
{
    planner_t p;
    planner_clear(&p);
    char visible[] = "enemyvisible";
    char linedUp[] = "enemylinedup";
    char alive[] = "enemyalive";
    char under[] = "low_fuel";
    worldstate_t ws = cleared();
    planner_state_set(&p, &ws, visible, false);
    planner_state_set(&p, &ws, linedUp, true); // then made don't-care again
    planner_state_set(&p, &ws, linedUp, true);
    planner_state_set(&p, &ws, alive, true);
    planner_state_set(&p, &ws, under, true);
    const std::string full = checkEverySize(
        [&](char* buf, int size) { planner_describe_state(&p, &ws, buf, size); });
    // Every byte of a true name is reduced by 32: '_' becomes '?'.
    EXPECT_EQ(full, "enemyvisible,ENEMYALIVE,LOW?FUEL,");
    // The caller's names are untouched.
    EXPECT_STREQ(alive, "enemyalive");
    EXPECT_STREQ(under, "low_fuel");

    // Nothing cared: the empty text. A null buffer is left alone.
    char buf[8] = "xyz";
    const worldstate_t none = cleared();
    planner_describe_state(&p, &none, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    planner_describe_state(&p, &ws, nullptr, 16);
}

TEST(PlannerDescribe, StateSkipsAtomsWithoutAName)
{
    planner_t p;
    planner_clear(&p);
    planner_atom_index(&p, "a");
    const worldstate_t ws = {~uint64_t(0), 0}; // cares about all 64 bits
    char buf[64];
    planner_describe_state(&p, &ws, buf, sizeof buf);
    EXPECT_STREQ(buf, "A,");
}

TEST(PlannerDescribe, ActionsWithConditionsInAtomOrder)
{
    planner_t p;
    ai_defineActions(&p);
    const std::string full = checkEverySize([&](char* buf, int size) { planner_describe(&p, buf, size); });
    EXPECT_EQ(full,
              "scout:\n"
              "  enemyvisible:=1\n"
              "aim:\n"
              "  enemyvisible==1\n"
              "  enemylinedup:=1\n"
              "fire:\n"
              "  enemyvisible==1\n"
              "  enemylinedup==1\n"
              "  enemyalive:=0\n");
}

// ------------------------------------------------------- against brute force

namespace {

// Cheapest cost from start to any state satisfying the goal, by Dijkstra over
// the 2^n value patterns, with the planner's own applicability and effect
// rules; -1 when the goal cannot be reached.
int dijkstra(const planner_t& p, int n, uint64_t start, worldstate_t goal)
{
    const int count = 1 << n;
    std::vector<long long> dist(count, -1);
    using Item = std::pair<long long, uint64_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    dist[start] = 0;
    queue.push({0, start});
    while (!queue.empty()) {
        const auto [d, v] = queue.top();
        queue.pop();
        if (d != dist[v])
            continue;
        if (((v ^ goal.values) & ~goal.dontcare) == 0)
            return (int)d;
        for (int j = 0; j < p.numActions; ++j) {
            const worldstate_t pre = p.preconditions[j];
            const worldstate_t eff = p.effects[j];
            if ((v ^ pre.values) & ~pre.dontcare)
                continue;
            const uint64_t to = (eff.values & ~eff.dontcare) | (v & eff.dontcare);
            const long long nd = d + p.costs[j];
            if (dist[to] < 0 || nd < dist[to]) {
                dist[to] = nd;
                queue.push({nd, to});
            }
        }
    }
    return -1;
}

} // namespace

TEST(PlannerBruteForce, CheapestCostMatchesDijkstraOnRandomDomains)
{
    std::mt19937 rng(20240611);
    std::vector<std::string> atomNames, actionNames;
    for (int i = 0; i < 8; ++i)
        atomNames.push_back("atom" + std::to_string(i));
    for (int j = 0; j < 12; ++j)
        actionNames.push_back("act" + std::to_string(j));
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };

    // One random domain, start and goal; returns what went wrong, or "".
    int found = 0, unreachable = 0;
    auto trial = [&]() -> std::string {
        const int n = 2 + int(rng() % 7);
        const int m = 1 + int(rng() % 12);
        planner_t p;
        planner_clear(&p);
        for (int i = 0; i < n; ++i)
            planner_atom_index(&p, atomNames[i].c_str());
        for (int j = 0; j < m; ++j) {
            const char* act = actionNames[j].c_str();
            int sets = 0;
            for (int i = 0; i < n; ++i) {
                if (chance(30))
                    planner_set_precondition(&p, act, atomNames[i].c_str(), chance(50));
                if (chance(30) || (i == n - 1 && sets == 0)) {
                    planner_set_effect(&p, act, atomNames[i].c_str(), chance(50));
                    ++sets;
                }
            }
            // At least one per atom it sets keeps the heuristic from
            // overestimating a step.
            planner_set_cost(&p, act, sets + int(rng() % 5));
        }
        worldstate_t start = cleared(), goal = cleared();
        for (int i = 0; i < n; ++i) {
            if (chance(60))
                planner_state_set(&p, &start, atomNames[i].c_str(), chance(50));
            if (chance(40))
                planner_state_set(&p, &goal, atomNames[i].c_str(), chance(50));
        }

        const int expected = dijkstra(p, n, start.values, goal);
        const char* plan[300];
        worldstate_t states[300];
        int size = 300;
        const int cost = planner_search(&p, start, goal, plan, states, &size);
        if (cost != expected)
            return "cost " + std::to_string(cost) + ", cheapest " + std::to_string(expected);
        if (cost < 0) {
            ++unreachable;
            return "";
        }
        ++found;
        // The plan applies step by step, its states are the results, its
        // costs add up and it ends at the goal.
        if (size < 0 || size > 300)
            return "plan size " + std::to_string(size);
        worldstate_t at = start;
        int sum = 0;
        for (int k = 0; k < size; ++k) {
            int j = 0;
            while (j < p.numActions && p.actionNames[j] != plan[k])
                ++j;
            if (j == p.numActions)
                return "unknown action at step " + std::to_string(k);
            if ((at.values ^ p.preconditions[j].values) & ~p.preconditions[j].dontcare)
                return "step " + std::to_string(k) + " does not apply";
            at.values = (p.effects[j].values & ~p.effects[j].dontcare) | (at.values & p.effects[j].dontcare);
            at.dontcare &= p.effects[j].dontcare;
            if (!sameState(states[k], at))
                return "wrong state after step " + std::to_string(k);
            sum += p.costs[j];
        }
        if (sum != cost)
            return "steps add up to " + std::to_string(sum) + ", result " + std::to_string(cost);
        if ((at.values ^ goal.values) & ~goal.dontcare)
            return "the plan does not reach the goal";
        return "";
    };

    std::string failure;
    CaptureStdout();
    for (int k = 0; k < 3000 && failure.empty(); ++k) {
        failure = trial();
        if (!failure.empty())
            failure = "trial " + std::to_string(k) + ": " + failure;
    }
    const std::string out = GetCapturedStdout();
    ASSERT_EQ(failure, "");
    // Each failed search printed its one line, nothing else was printed.
    std::string expectedOut;
    for (int k = 0; k < unreachable; ++k)
        expectedOut += "Did not find a path.\n";
    EXPECT_EQ(out, expectedOut);
    // Both outcomes were exercised.
    EXPECT_GT(found, 1000);
    EXPECT_GT(unreachable, 100);
}
