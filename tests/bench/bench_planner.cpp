// bench_planner: the cost of one action-planner search. The opponents'
// domain as the game plans it every frame (the planner rebuilt and searched,
// and the search alone) from each start, then larger domains up to the
// planner's limits: a chain of atoms, independent goals, and a binary
// counter that walks up to 1023 states. "nodes" is the number of nodes a
// search expanded, "per_node" the time per expanded node.
//
//   bench_planner [--benchmark_filter=REGEX] [other Google Benchmark flags]
#include "PI/ai.h"
#include "planner/planner.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Names that outlive every planner of the run.
const std::vector<std::string>& names(const char* prefix)
{
    static std::vector<std::string> atoms, actions;
    std::vector<std::string>& v = prefix[0] == 'a' ? atoms : actions;
    if (v.empty())
        for (int i = 0; i < PLANNER_MAX_ATOMS; ++i)
            v.push_back(prefix + std::to_string(i));
    return v;
}
const char* atom(int i) { return names("atom")[i].c_str(); }
const char* action(int j) { return names("step")[j].c_str(); }

struct Problem {
    planner_t p;
    worldstate_t start, goal;
    int expectedCost;
};

void counters(benchmark::State& state, int planSize)
{
    const int nodes = planner_last_expanded();
    state.counters["nodes"] = nodes;
    state.counters["plan"] = planSize;
    state.counters["per_node"] = benchmark::Counter(
        nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runSearch(benchmark::State& state, Problem& pr)
{
    const char* plan[1024];
    worldstate_t states[1024];
    int size = 0;
    for (auto _ : state) {
        size = 1024;
        const int cost = planner_search(&pr.p, pr.start, pr.goal, plan, states, &size);
        benchmark::DoNotOptimize(cost);
        benchmark::DoNotOptimize(plan[0]);
        if (cost != pr.expectedCost) {
            state.SkipWithError("unexpected plan cost");
            break;
        }
    }
    counters(state, size);
}

// Opponent starts, by argument: bit 0 visible, bit 1 lined up; alive.
worldstate_t gameStart(planner_t* p, int arg)
{
    worldstate_t ws;
    planner_state_clear(&ws);
    planner_state_set(p, &ws, "enemyvisible", arg & 1);
    planner_state_set(p, &ws, "enemylinedup", arg & 2);
    planner_state_set(p, &ws, "enemyalive", true);
    return ws;
}

const int GAME_COSTS[4] = {21, 13, 13, 5};

// What the game does for one vehicle each frame: rebuild and search.
void BM_GameFrame(benchmark::State& state)
{
    const int arg = (int)state.range(0);
    const char* plan[16];
    worldstate_t states[16];
    int size = 0;
    for (auto _ : state) {
        planner_t p;
        ai_defineActions(&p);
        const worldstate_t start = gameStart(&p, arg);
        worldstate_t goal;
        planner_state_clear(&goal);
        planner_state_set(&p, &goal, "enemyalive", false);
        size = 16;
        const int cost = planner_search(&p, start, goal, plan, states, &size);
        benchmark::DoNotOptimize(cost);
        benchmark::DoNotOptimize(plan[0]);
        if (cost != GAME_COSTS[arg]) {
            state.SkipWithError("unexpected plan cost");
            break;
        }
    }
    counters(state, size);
}
BENCHMARK(BM_GameFrame)->DenseRange(0, 3);

void BM_GameSearch(benchmark::State& state)
{
    const int arg = (int)state.range(0);
    Problem pr;
    ai_defineActions(&pr.p);
    pr.start = gameStart(&pr.p, arg);
    planner_state_clear(&pr.goal);
    planner_state_set(&pr.p, &pr.goal, "enemyalive", false);
    pr.expectedCost = GAME_COSTS[arg];
    runSearch(state, pr);
}
BENCHMARK(BM_GameSearch)->DenseRange(0, 3);

// A chain: step k needs atom k-1 and sets atom k; the goal is the last atom.
void BM_Chain(benchmark::State& state)
{
    const int n = (int)state.range(0);
    Problem pr;
    planner_clear(&pr.p);
    for (int k = 0; k < n; ++k) {
        if (k > 0)
            planner_set_precondition(&pr.p, action(k), atom(k - 1), true);
        planner_set_effect(&pr.p, action(k), atom(k), true);
        planner_set_cost(&pr.p, action(k), 1);
    }
    planner_state_clear(&pr.start);
    planner_state_clear(&pr.goal);
    planner_state_set(&pr.p, &pr.goal, atom(n - 1), true);
    pr.expectedCost = n;
    runSearch(state, pr);
}
BENCHMARK(BM_Chain)->Arg(4)->Arg(16)->Arg(63);

// Independent goals: n atoms, each set by its own action; all must be true.
// Every order costs the same, so the search fans out over equal f: 33 goals
// is the most that the open set holds (34 give "Opened set overflow").
void BM_IndependentGoals(benchmark::State& state)
{
    const int n = (int)state.range(0);
    Problem pr;
    planner_clear(&pr.p);
    planner_state_clear(&pr.start);
    planner_state_clear(&pr.goal);
    for (int k = 0; k < n; ++k) {
        planner_set_effect(&pr.p, action(k), atom(k), true);
        planner_set_cost(&pr.p, action(k), 1);
        planner_state_set(&pr.p, &pr.goal, atom(k), true);
    }
    pr.expectedCost = 0;
    for (int k = 0; k < n; ++k)
        pr.expectedCost += 1;
    runSearch(state, pr);
}
BENCHMARK(BM_IndependentGoals)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Arg(33);

// A binary counter over n atoms counted from 0 to all ones: 2^n - 1 steps
// and as many closed nodes; 10 bits is the most the node sets hold.
void BM_Counter(benchmark::State& state)
{
    const int n = (int)state.range(0);
    Problem pr;
    planner_clear(&pr.p);
    for (int i = 0; i < n; ++i)
        planner_atom_index(&pr.p, atom(i));
    for (int k = 0; k < n; ++k) {
        for (int i = 0; i < k; ++i) {
            planner_set_precondition(&pr.p, action(k), atom(i), true);
            planner_set_effect(&pr.p, action(k), atom(i), false);
        }
        planner_set_precondition(&pr.p, action(k), atom(k), false);
        planner_set_effect(&pr.p, action(k), atom(k), true);
        planner_set_cost(&pr.p, action(k), 1);
    }
    planner_state_clear(&pr.start);
    planner_state_clear(&pr.goal);
    for (int i = 0; i < n; ++i)
        planner_state_set(&pr.p, &pr.goal, atom(i), true);
    pr.expectedCost = (1 << n) - 1;
    runSearch(state, pr);
}
BENCHMARK(BM_Counter)->Arg(4)->Arg(7)->Arg(10);

} // namespace

BENCHMARK_MAIN();
