// The "scout" action of the computer opponents: sweep the turret's aim back
// and forth over the half-plane facing the enemy until the sensor sees it.
// Capacity: SCOUT_MAX vehicles scouting at once. Main thread only.
#pragma once

#include "Base/vmath.h"
#include "planner/planner.h"

class VantorObj;

#define SCOUT_MAX 4

void scout_defineAction(planner_t* p);
void scout_beg(VantorObj* v);
void scout_update(VantorObj* v, vec3_t toEnemy, float dt);
void scout_end(VantorObj* v);
int scout_count();
