// The game world: one level or online arena at a time, with its physics
// world, terrain, objects and vehicles, stepped by the frame and drawn in
// its shadow, main and edge passes. Main thread only.
//
// For now a world is only a level number: creating one makes the game
// screen show, with nothing in it yet.
#pragma once

#include "Base/shader.h"
#include "Base/vmath.h"

class WorldObj;
class VehicleObj;

extern bool wld_created;
extern int wld_level; // -1 in an online match
extern bool wld_ended;
extern WorldObj* wld_endFocus;
extern vec3_t wld_endDirection;
extern bool wld_localForfeit;
extern bool wld_peerForfeited;

// Offline: level 0..7 (side and arena ignored). Online: level -1, side 0..1,
// arena 0..2; values outside these ranges build nothing.
void wld_create(int level, bool online, int side, int arena);
void wld_destroy();
VehicleObj* wld_vehicle(int slot);
vec3_t wld_poi();
vec3_t wld_doi();
vec3_t wld_aim();
void wld_update(float dt);
void wld_postTurretEngine();
void wld_setReplayFrame(int offset);
void wld_drawMain(renderctx_t* ctx);
void wld_drawShadow(renderctx_t* ctx);
void wld_drawEdges(renderctx_t* ctx);
bool wld_playerFired();
void wld_clearPlayerFired();
bool wld_playerDestroyed();
bool wld_enemyDestroyed();
