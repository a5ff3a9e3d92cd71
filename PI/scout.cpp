/*
 * Turns each scouting vehicle's turret a small angle about the vertical on every update, and
 * reverses the sweep when the aim has turned away from the enemy. scout_beg registers a vehicle
 * with a 0.3-degree step, and scout_update asserts that it is registered. scout_end moves the last
 * entry into the freed slot.
 */
#include "PI/scout.h"

#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"

#include <cmath>

namespace {

struct entry_t {
    VantorObj* vehicle;
    float step; // degrees per update, + counter-clockwise seen from above
};

entry_t entries[SCOUT_MAX];
int sz = 0;
const int maxsz = SCOUT_MAX;

} // namespace

void scout_defineAction(planner_t* p)
{
    planner_set_effect(p, "scout", "enemyvisible", true);
    planner_set_cost(p, "scout", 8);
}

void scout_beg(VantorObj* v)
{
    assert(sz < maxsz);
    if (v->turret)
        v->turret->target = nullptr;
    entries[sz++] = {v, 0.3f};
}

void scout_update(VantorObj* v, vec3_t toEnemy, float)
{
    toEnemy.z = 0.0f;
    int idx = 0;
    while (idx < sz && entries[idx].vehicle != v)
        ++idx;
    assert(idx < sz);
    Turret* t = v->turret;
    if (!t)
        return;
    entry_t& e = entries[idx];
    // Degrees to radians: 0.5 degrees is about 0.0087.
    const float s = float(double(e.step) * M_PI / 180.0);
    const vec3_t a = t->aimDir;
    const vec3_t turned = {a.x * std::cos(s) - a.y * std::sin(s), a.x * std::sin(s) + a.y * std::cos(s), a.z};
    const float len = length(turned);
    if (len > 0.0f)
        t->setAim(turned * (1.0f / len));
    // Once the aim is more than 90 degrees from the enemy's horizontal direction, the step becomes
    // 0.5 degrees. Its sign depends on the side of the turret's second axis on which the enemy
    // lies.
    if (dot(t->aimDir, toEnemy) < 0.0f)
        e.step = dot(toEnemy, t->transform.column(1)) > 0.0f ? 0.5f : -0.5f;
}

void scout_end(VantorObj* v)
{
    for (int i = 0; i < sz; ++i) {
        if (entries[i].vehicle == v) {
            entries[i] = entries[sz - 1];
            --sz;
            return;
        }
    }
}

int scout_count() { return sz; }
