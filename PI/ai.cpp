/*
 * Each call to wld_think runs one planning round per computer-driven vehicle. It builds a fresh
 * planner with the scout, aim and fire actions, sets the three start facts from the sensor, the
 * turret and the target, searches for a plan to "enemyalive" false, and runs the plan's first
 * action. The target is always the vehicle in slot 0. When the first action differs from the
 * slot's running one, the old action is ended and the new one begun. The running action is then
 * updated every frame.
 */
#include "PI/ai.h"

#include "Base/log.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/scout.h"
#include "PI/sensor.h"
#include "PI/wld.h"

#include <cstring>

namespace {

// One entry per world slot, "" when idle. Entries are compared by content with strcmp.
const char* wld_currentAction[2] = {"", ""};

bool is(const char* action, const char* name) { return std::strcmp(action, name) == 0; }

// Aim at a point with a lift for the shot's drop; false when there is no
// direction to aim in (the point is the turret itself).
void aimAt(Turret* t, vec3_t point, float lift)
{
    vec3_t d = point - t->transform.column(3);
    const float len = length(d);
    // The lift grows with the square of the distance. For a target 20 away on the level, with lift
    // 0.006, d.z gains 0.006 * 400 = 2.4, raising the aim by about 6.8 degrees.
    d.z += lift * len * len;
    const float l = length(d);
    if (l > 0.0f)
        t->setAim(d * (1.0f / l));
}

} // namespace

// Out-of-range slots read as idle.
const char* wld_action(int slot) { return slot == 0 || slot == 1 ? wld_currentAction[slot] : ""; }

void aim_defineAction(planner_t* p)
{
    // With the enemy visible but not lined up, the cheapest plan is aim then fire, costing 8 + 5 =
    // 13.
    planner_set_precondition(p, "aim", "enemyvisible", true);
    planner_set_effect(p, "aim", "enemylinedup", true);
    planner_set_cost(p, "aim", 8);
}

void fire_defineAction(planner_t* p)
{
    planner_set_precondition(p, "fire", "enemylinedup", true);
    planner_set_precondition(p, "fire", "enemyvisible", true);
    planner_set_effect(p, "fire", "enemyalive", false);
    planner_set_cost(p, "fire", 5);
}

// Aim and fire keep no state between frames, so their hooks do nothing.
void aim_beg(VantorObj*) {}
void aim_end(VantorObj*) {}
void fire_beg(VantorObj*) {}
void fire_end(VantorObj*) {}

void aim_update(VantorObj* self, VehicleObj* target)
{
    Turret* t = self->turret;
    if (!t || !target)
        return;
    aimAt(t, target->getPosition(), 0.006f);
    t->target = target;
}

void fire_update(VantorObj* self, VehicleObj* target, float)
{
    Turret* t = self->turret;
    if (!t || !target)
        return;
    // Fire aims at the sensor's estimate rather than the live position, with a slightly smaller
    // lift. It shoots only once the turret's sinceShot exceeds 2.
    aimAt(t, sensor_estimate(self, static_cast<VantorObj*>(target)), 0.005f);
    if (t->sinceShot > 2.0f)
        self->fire();
}

const char* ai_firstStep(planner_t* p, worldstate_t start, worldstate_t goal)
{
    const char* plan[AI_PLAN_CAPACITY];
    worldstate_t states[AI_PLAN_CAPACITY];
    // The search takes planSize as the buffer's capacity and writes back the plan's length.
    int planSize = AI_PLAN_CAPACITY;
    // A failed search leaves plan and planSize untouched, and a plan longer
    // than the buffer keeps only its last steps: neither gives a first step.
    if (planner_search(p, start, goal, plan, states, &planSize) < 0)
        return "";
    return planSize >= 1 && planSize <= AI_PLAN_CAPACITY ? plan[0] : "";
}

void ai_defineActions(planner_t* p)
{
    planner_clear(p);
    scout_defineAction(p);
    aim_defineAction(p);
    fire_defineAction(p);
}

void wld_endAction(int slot)
{
    // Slots other than 0 and 1 are ignored.
    if (slot < 0 || slot > 1)
        return;
    VantorObj* v = static_cast<VantorObj*>(wld_vehicle(slot));
    const char* action = wld_currentAction[slot];
    // Without a vehicle, no hook runs, but the slot is still cleared.
    if (v) {
        if (is(action, "scout"))
            scout_end(v);
        else if (is(action, "aim"))
            aim_end(v);
        else if (is(action, "fire"))
            fire_end(v);
    }
    wld_currentAction[slot] = "";
}

void wld_think(float dt)
{
    VantorObj* enemyOf = static_cast<VantorObj*>(wld_vehicle(0));
    for (int slot = 0; slot < 2; ++slot) {
        VantorObj* v = static_cast<VantorObj*>(wld_vehicle(slot));
        if (!v)
            continue;
        // This runs for every destroyed vehicle, player or not, on each frame it stays destroyed,
        // before the AI check.
        if (v->destroyed) {
            sensor_remove(v, nullptr);
            sensor_remove(nullptr, v);
        }
        // Vehicles not driven by the computer, or any vehicle when slot 0 is empty, get no
        // planning.
        if (!v->isAI || !enemyOf)
            continue;

        planner_t planner;
        ai_defineActions(&planner);
        worldstate_t start, goal;
        planner_state_clear(&start);
        // "Visible" means seen within the last second.
        planner_state_set(&planner, &start, "enemyvisible", sensor_timeUnseen(v, enemyOf) < 1.0f);
        planner_state_set(&planner, &start, "enemylinedup", v->turret && v->turret->isLinedUp());
        planner_state_set(&planner, &start, "enemyalive", !enemyOf->destroyed);
        planner_state_clear(&goal);
        planner_state_set(&planner, &goal, "enemyalive", false);

        const char* next = ai_firstStep(&planner, start, goal);

        // An unchanged action, including "" to "", causes no end/begin pair.
        if (!is(next, wld_currentAction[slot])) {
            logline("%s switched from action '%s' to '%s'", v->name, wld_currentAction[slot], next);
            wld_endAction(slot);
            wld_currentAction[slot] = next;
            if (is(next, "scout"))
                scout_beg(v);
            else if (is(next, "aim"))
                aim_beg(v);
            else if (is(next, "fire"))
                fire_beg(v);
        }
        // The update also runs on the frame the action was begun.
        const char* action = wld_currentAction[slot];
        if (is(action, "scout"))
            scout_update(v, enemyOf->getPosition() - v->getPosition(), dt);
        else if (is(action, "aim"))
            aim_update(v, enemyOf);
        else if (is(action, "fire"))
            fire_update(v, enemyOf, dt);
    }
}
