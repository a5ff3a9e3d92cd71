// Action planner: goal-oriented action planning over named boolean facts
// (atoms). Each action has a precondition and an effect (partial world
// states) and a positive integer cost; planner_search finds the cheapest
// sequence of actions from a start state to a goal state with an A* search.
// The planner knows nothing of the game: the opponents fill one every frame.
//
// Capacities: 63 atoms and 63 actions per planner (the 64th table slot is
// never filled); one open and one closed set of 1024 nodes each, held by this
// module and shared by every search. Nothing is allocated; a planner_t only
// stores the caller's name pointers, so the names must outlive it. One search
// at a time, main thread only. Diagnostics are single lines on standard output.
//
// Guards where the rules leave room:
// - Costs must be positive: planner_set_cost refuses a cost below 1 (returns
//   false, the old cost stays; a new action named in the call is still
//   stored, with cost 1), and the search never applies an action whose
//   cost in the table is below 1 (written there directly), so every search
//   ends.
// - Path costs near the int maximum: a step whose g + h would exceed
//   2147483647 is not taken (that path's cost cannot be represented), and the
//   selection picks the lowest-index node of the smallest f whatever that f
//   is, so an open set that is not empty always yields a node.
// - A negative *planSize counts as 0; a null planSize means capacity 0 and
//   the plan's length is not reported.
// - A null name is never stored: the index look-ups return -1 for it.
// - The description texts keep what fits: the output is the longest prefix
//   of the full text that fits in size - 1 bytes, always terminated (nothing
//   is written when the buffer is null or size < 1). Atoms and conditions
//   without a name (slots past the tables' ends) are left out.
// - planner_describe_state upper-cases a true atom's name as it copies it
//   into the buffer: every byte's code reduced by 32 (modulo 256), which
//   upper-cases lower-case letters; any other byte is shifted too ('_' gives
//   '?', a blank gives a NUL that ends the text there). The caller's name is
//   never changed, and any name length that fits the buffer is handled.
#pragma once

#include <cstdint>

// Table sizes: 64 slots, of which PLANNER_MAX_ATOMS - 1 (63) can be used.
constexpr int PLANNER_MAX_ATOMS = 64;
constexpr int PLANNER_MAX_ACTIONS = 64;
// Nodes in each of the open and the closed set.
constexpr int PLANNER_MAX_NODES = 1024;

// A partial assignment of the atoms: bit i of values is atom i's value,
// meaningful only when bit i of dontcare is clear.
struct worldstate_t {
    uint64_t values;
    uint64_t dontcare;
};

// The problem description; nothing in it is allocated.
struct planner_t {
    const char* atomNames[PLANNER_MAX_ATOMS];
    int numAtoms;
    const char* actionNames[PLANNER_MAX_ACTIONS];
    worldstate_t preconditions[PLANNER_MAX_ACTIONS];
    worldstate_t effects[PLANNER_MAX_ACTIONS];
    int costs[PLANNER_MAX_ACTIONS];
    int numActions;
};

// One node of the search.
struct plannode_t {
    worldstate_t state;  // the node's world state
    int g;               // cost of the path from the start
    int h;               // goal atoms with the wrong value
    int f;               // g + h
    const char* action;  // the action that produced state; null for the start
    worldstate_t parent; // the state that action was applied to
};

// No atoms, no actions, null names, costs 0, cleared conditions and effects.
void planner_clear(planner_t* p);
// Index of the first atom named name (text comparison); a new name is stored
// while fewer than 63 atoms exist; else -1.
int planner_atom_index(planner_t* p, const char* name);
// The same for actions; a new action gets cost 1 and a cleared precondition
// and effect.
int planner_action_index(planner_t* p, const char* name);

// values 0, dontcare all ones: cares about no atom.
void planner_state_clear(worldstate_t* ws);
// Flips the atom's don't-care bit and, for a true value, sets its value bit
// (a false value leaves it as it was). Stores the atom if new; false, with
// the state unchanged, when the atom table is full.
bool planner_state_set(planner_t* p, worldstate_t* ws, const char* atomName, bool value);
// Store the action (cost 1 if new), then the atom, each while its table has
// room (so a call that fails on one full table still stores the other name);
// false when either table is full.
bool planner_set_precondition(planner_t* p, const char* actionName, const char* atomName, bool value);
bool planner_set_effect(planner_t* p, const char* actionName, const char* atomName, bool value);
// Stores the action if new; false when the action table is full or the cost
// is below 1.
bool planner_set_cost(planner_t* p, const char* actionName, int cost);

// The actions applicable in from, in index order, at most capacity of them:
// names[k], costs[k] and to[k] are the k-th action's name, cost and result.
// Returns the number written.
int planner_transitions(planner_t* p, worldstate_t from, worldstate_t* to,
                        const char** names, int* costs, int capacity);

// The cheapest plan from start to goal. On entry *planSize is how many
// entries plan and states hold; on return it is the plan's length (it may
// exceed the capacity: then the arrays hold the plan's last steps). plan[k]
// is step k's name, states[k] the state after it. Returns the plan's cost,
// or -1 (with *planSize and the arrays untouched) when there is none or a
// node set overflowed.
int planner_search(planner_t* p, worldstate_t start, worldstate_t goal,
                   const char** plan, worldstate_t* states, int* planSize);

// The cared atoms as "name," pieces, true ones upper-cased.
void planner_describe_state(planner_t* p, const worldstate_t* ws, char* buf, int size);
// Every action: "name:\n", then "  atom==v\n" per precondition atom and
// "  atom:=v\n" per effect atom.
void planner_describe(planner_t* p, char* buf, int size);

// Nodes taken out of the open set by the last search (the goal included):
// what the search expanded. For tests and benchmarks.
int planner_last_expanded();
// The node sets as the last search left them (read-only).
const plannode_t* planner_open_set(int* count);
const plannode_t* planner_closed_set(int* count);
