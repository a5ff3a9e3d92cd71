// The computer opponents' minds. Each frame every computer-driven vehicle in
// the world's two slots describes its situation with three facts (the enemy
// is visible, the gun is lined up, the enemy is alive), asks the planner for
// the cheapest way to destroy the player's vehicle, and runs the first step
// of the plan: "scout" (sweep the turret), "aim" (turn onto the enemy with a
// lift for the shot's drop) or "fire" (aim at what the sensor saw and shoot
// every two seconds). Driving is not planned: routes move the drive target.
// Main thread only.
#pragma once

#include "Base/vmath.h"
#include "planner/planner.h"

class VantorObj;
class VehicleObj;

// Steps of a plan the opponents can take in.
#define AI_PLAN_CAPACITY 16

void wld_think(float dt);
// The first action of the cheapest plan from start to goal, or "" when there
// is nothing to do or no plan to follow.
const char* ai_firstStep(planner_t* p, worldstate_t start, worldstate_t goal);
// Clears the planner and defines the three actions, in their order.
void ai_defineActions(planner_t* p);
void wld_endAction(int slot);
// The running action of a slot: "scout", "aim", "fire" or "".
const char* wld_action(int slot);

void aim_defineAction(planner_t* p);
void aim_beg(VantorObj* v);
void aim_update(VantorObj* self, VehicleObj* target);
void aim_end(VantorObj* v);
void fire_defineAction(planner_t* p);
void fire_beg(VantorObj* v);
void fire_update(VantorObj* self, VehicleObj* target, float dt);
void fire_end(VantorObj* v);
