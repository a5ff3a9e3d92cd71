// Action planner: problem tables, transitions, the A* search over the two
// module node sets, and the description texts.
#include "planner/planner.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The usable slots of each table: the last one is never filled.
const int ATOM_LIMIT = PLANNER_MAX_ATOMS - 1;
const int ACTION_LIMIT = PLANNER_MAX_ACTIONS - 1;

// Module-level node sets shared by every planner_t: each planner_search overwrites what the last
// one left.
plannode_t openSet[PLANNER_MAX_NODES];
int numOpen;
plannode_t closedSet[PLANNER_MAX_NODES];
int numClosed;
int expanded;

// Matches by pointer first, then by text. A miss claims the next slot: with *count 3 it returns 3
// and leaves *count at 4; at the limit it returns -1 and changes nothing. The caller stores the
// name in the new slot.
int nameIndex(const char* const* names, int* count, int limit, const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < *count; ++i)
        if (names[i] == name || (names[i] && std::strcmp(names[i], name) == 0))
            return i;
    return *count < limit ? (*count)++ : -1;
}

// XOR marks the differing bits, and the mask keeps only the atoms the precondition cares about. A
// precondition caring about atoms 0 and 1 with values 0b01 accepts from.values 0b01 but rejects
// 0b11. The state's own dontcare is not consulted.
inline bool applies(worldstate_t from, worldstate_t pre)
{
    return ((from.values ^ pre.values) & ~pre.dontcare) == 0;
}

// Cared effect bits overwrite the value and the rest keep from's value; the result cares about an
// atom when either side did.
inline worldstate_t applyEffect(worldstate_t from, worldstate_t eff)
{
    worldstate_t to;
    to.values = (eff.values & ~eff.dontcare) | (from.values & eff.dontcare);
    to.dontcare = from.dontcare & eff.dontcare;
    return to;
}

// The heuristic h: the number of goal-cared atoms with the wrong value.
inline int wrongAtoms(worldstate_t s, worldstate_t goal)
{
    return __builtin_popcountll((s.values ^ goal.values) & ~goal.dontcare);
}

// First node of the set whose values equal the given ones, or -1.
inline int find(const plannode_t* set, int count, uint64_t values)
{
    // Matches values alone, so states that differ only in dontcare count as one node.
    for (int i = 0; i < count; ++i)
        if (set[i].state.values == values)
            return i;
    return -1;
}

// Unordered removal: the last node moves into the freed slot.
inline void removeNode(plannode_t* set, int* count, int i)
{
    // An index held before the call may now name another node.
    set[i] = set[--*count];
}

// Walks the parents from the goal node back to the start and hands the plan
// out (see planner_search).
int rebuild(const plannode_t& goalNode, const char** plan, worldstate_t* states, int* planSize)
{
    // The plan's length is unknown until the walk ends, so steps go in from the arrays' end
    // backward and are moved down afterwards. With capacity 5 and 3 steps they land at 4, 3 and 2,
    // then shift to 0..2. With more steps than capacity, only the last n steps are written,
    // already at 0..n-1.
    int n = planSize ? *planSize : 0;
    if (n < 0)
        n = 0;
    int steps = 0;
    plannode_t cur = goalNode;
    while (cur.action) {
        ++steps;
        if (steps <= n) {
            plan[n - steps] = cur.action;
            states[n - steps] = cur.state;
        }
        const int k = find(closedSet, numClosed, cur.parent.values);
        // Every step leads to another closed node (g falls strictly along
        // the parents), so a longer walk could only be a loop.
        if (k < 0 || steps > numClosed)
            break;
        cur = closedSet[k];
    }
    if (steps <= n) {
        if (steps > 0 && steps < n) {
            std::memmove(plan, plan + (n - steps), sizeof(*plan) * steps);
            std::memmove(states, states + (n - steps), sizeof(*states) * steps);
        }
    } else {
        std::printf("ERR Plan of size %d cannot be returned in buffer of size %d\n", steps, n);
    }
    if (planSize)
        *planSize = steps;
    // h is 0 at the goal, so f is the plan's cost g.
    return goalNode.f;
}

// A text buffer that keeps what fits and stays terminated.
struct TextOut {
    // Always points at the terminator of what was written so far.
    char* at;
    int room; // bytes left, the terminator's included

    // Appends a formatted piece; returns where it went (its bytes that fit),
    // or null when nothing more fits.
    template <typename... Args>
    char* piece(const char* fmt, Args... args)
    {
        if (room <= 1)
            return nullptr;
        char* start = at;
        // snprintf stores at most room - 1 characters and a terminator, but it returns the full
        // length.
        const int len = std::snprintf(at, room, fmt, args...);
        if (len < 0) {
            *at = '\0';
            return nullptr;
        }
        // With room 5 and an 8-character piece, 4 characters are kept and room drops to 1, so the
        // next call returns null.
        const int kept = len < room ? len : room - 1;
        at += kept;
        room -= kept;
        return start;
    }
};

} // namespace

void planner_clear(planner_t* p)
{
    p->numAtoms = 0;
    p->numActions = 0;
    for (int i = 0; i < PLANNER_MAX_ATOMS; ++i)
        p->atomNames[i] = nullptr;
    for (int j = 0; j < PLANNER_MAX_ACTIONS; ++j) {
        p->actionNames[j] = nullptr;
        p->costs[j] = 0;
        planner_state_clear(&p->preconditions[j]);
        planner_state_clear(&p->effects[j]);
    }
}

int planner_atom_index(planner_t* p, const char* name)
{
    const int before = p->numAtoms;
    const int i = nameIndex(p->atomNames, &p->numAtoms, ATOM_LIMIT, name);
    // Only a new index equals the count before the look-up; -1 never does.
    if (i >= before)
        p->atomNames[i] = name;
    return i;
}

int planner_action_index(planner_t* p, const char* name)
{
    const int before = p->numActions;
    const int j = nameIndex(p->actionNames, &p->numActions, ACTION_LIMIT, name);
    if (j >= before) {
        p->actionNames[j] = name;
        p->costs[j] = 1;
    }
    return j;
}

void planner_state_clear(worldstate_t* ws)
{
    ws->values = 0;
    ws->dontcare = ~uint64_t(0);
}

bool planner_state_set(planner_t* p, worldstate_t* ws, const char* atomName, bool value)
{
    const int i = planner_atom_index(p, atomName);
    if (i < 0)
        return false;
    // i is at most 62, so the shift stays within 64 bits.
    const uint64_t bit = uint64_t(1) << i;
    ws->dontcare ^= bit;
    if (value)
        ws->values |= bit;
    return true;
}

bool planner_set_precondition(planner_t* p, const char* actionName, const char* atomName, bool value)
{
    // Both names are resolved first; planner_state_set then finds the atom's index already stored.
    const int j = planner_action_index(p, actionName);
    const int i = planner_atom_index(p, atomName);
    if (j < 0 || i < 0)
        return false;
    return planner_state_set(p, &p->preconditions[j], atomName, value);
}

bool planner_set_effect(planner_t* p, const char* actionName, const char* atomName, bool value)
{
    const int j = planner_action_index(p, actionName);
    const int i = planner_atom_index(p, atomName);
    if (j < 0 || i < 0)
        return false;
    return planner_state_set(p, &p->effects[j], atomName, value);
}

bool planner_set_cost(planner_t* p, const char* actionName, int cost)
{
    const int j = planner_action_index(p, actionName);
    if (j < 0 || cost < 1)
        return false;
    p->costs[j] = cost;
    return true;
}

int planner_transitions(planner_t* p, worldstate_t from, worldstate_t* to,
                        const char** names, int* costs, int capacity)
{
    int n = 0;
    for (int j = 0; j < p->numActions && n < capacity; ++j) {
        if (!applies(from, p->preconditions[j]))
            continue;
        names[n] = p->actionNames[j];
        costs[n] = p->costs[j];
        to[n] = applyEffect(from, p->effects[j]);
        ++n;
    }
    return n;
}

int planner_search(planner_t* p, worldstate_t start, worldstate_t goal,
                   const char** plan, worldstate_t* states, int* planSize)
{
    numClosed = 0;
    expanded = 0;
    const int h0 = wrongAtoms(start, goal);
    // The start node's null action ends the walk in rebuild.
    openSet[0] = plannode_t{start, 0, h0, h0, nullptr, start};
    numOpen = 1;

    for (;;) {
        // The smallest f; among equal f the lowest index.
        int best = 0;
        for (int i = 1; i < numOpen; ++i)
            if (openSet[i].f < openSet[best].f)
                best = i;
        const plannode_t node = openSet[best];
        removeNode(openSet, &numOpen, best);
        ++expanded;

        // Testing at removal rather than at generation lets a goal node with a smaller f, found
        // later, be chosen first.
        if (node.h == 0)
            return rebuild(node, plan, states, planSize);

        closedSet[numClosed++] = node;
        // Checked after the store, which at index 1023 is still in bounds.
        if (numClosed == PLANNER_MAX_NODES) {
            std::printf("Closed set overflow\n");
            return -1;
        }

        for (int j = 0; j < p->numActions; ++j) {
            if (!applies(node.state, p->preconditions[j]))
                continue;
            const int cost = p->costs[j];
            if (cost < 1)
                continue; // never applied: the search could loop forever
            const worldstate_t to = applyEffect(node.state, p->effects[j]);
            const int h = wrongAtoms(to, goal);
            // Summed in long long so that the check itself cannot overflow.
            const long long g = (long long)node.g + cost;
            if (g + h > INT_MAX)
                continue; // a path whose cost no int can hold
            // A cheaper path to a known state drops the old node: a closed node with g 5 reached
            // again with g 3 is removed, and the state re-enters the open set with g 3. An equal
            // or dearer path adds nothing.
            int io = find(openSet, numOpen, to.values);
            int ic = find(closedSet, numClosed, to.values);
            if (io >= 0 && g < openSet[io].g) {
                removeNode(openSet, &numOpen, io);
                io = -1;
            }
            if (ic >= 0 && g < closedSet[ic].g) {
                removeNode(closedSet, &numClosed, ic);
                ic = -1;
            }
            if (io < 0 && ic < 0) {
                // node.state becomes the parent, the key that rebuild follows back.
                openSet[numOpen++] = plannode_t{to, int(g), h, int(g + h), p->actionNames[j], node.state};
                if (numOpen == PLANNER_MAX_NODES) {
                    std::printf("Opened set overflow\n");
                    return -1;
                }
            }
        }
        // No node is left to expand, and the goal was not reached.
        if (numOpen == 0) {
            std::printf("Did not find a path.\n");
            return -1;
        }
    }
}

void planner_describe_state(planner_t* p, const worldstate_t* ws, char* buf, int size)
{
    if (!buf || size < 1)
        return;
    buf[0] = '\0';
    TextOut out{buf, size};
    // Scans every slot, skipping atoms the state does not care about and slots without a name.
    for (int i = 0; i < PLANNER_MAX_ATOMS; ++i) {
        const uint64_t bit = uint64_t(1) << i;
        if ((ws->dontcare & bit) || !p->atomNames[i])
            continue;
        const char* name = p->atomNames[i];
        // piece returns where this text went in the buffer, so the loop below rewrites that copy;
        // null means the buffer is full.
        char* at = out.piece("%s,", name);
        if (!at)
            return;
        if (ws->values & bit) {
            // Upper-case the copy, never the caller's name; stop at the
            // piece's end in case the name was cut.
            for (const char* c = name; *c && at < out.at; ++c, ++at)
                *at = char((unsigned char)*c - 32);
        }
    }
}

void planner_describe(planner_t* p, char* buf, int size)
{
    if (!buf || size < 1)
        return;
    buf[0] = '\0';
    TextOut out{buf, size};
    // For each action, precondition atoms come before effect atoms, each group in index order; the
    // first piece that does not fit ends the text.
    for (int j = 0; j < p->numActions; ++j) {
        if (!p->actionNames[j])
            continue;
        if (!out.piece("%s:\n", p->actionNames[j]))
            return;
        const worldstate_t pre = p->preconditions[j];
        const worldstate_t eff = p->effects[j];
        for (int i = 0; i < PLANNER_MAX_ATOMS; ++i) {
            const uint64_t bit = uint64_t(1) << i;
            if (!(pre.dontcare & bit) && p->atomNames[i] &&
                !out.piece("  %s==%d\n", p->atomNames[i], (pre.values & bit) ? 1 : 0))
                return;
        }
        for (int i = 0; i < PLANNER_MAX_ATOMS; ++i) {
            const uint64_t bit = uint64_t(1) << i;
            if (!(eff.dontcare & bit) && p->atomNames[i] &&
                !out.piece("  %s:=%d\n", p->atomNames[i], (eff.values & bit) ? 1 : 0))
                return;
        }
    }
}

int planner_last_expanded()
{
    return expanded;
}

// Both accessors return the module arrays themselves, so the next search changes what they show.
const plannode_t* planner_open_set(int* count)
{
    if (count)
        *count = numOpen;
    return openSet;
}

const plannode_t* planner_closed_set(int* count)
{
    if (count)
        *count = numClosed;
    return closedSet;
}
