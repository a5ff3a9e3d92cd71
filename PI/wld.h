// The game world: one level or online arena at a time.
//
// wld_create builds the physics world, the terrain, the level's objects and
// vehicles, gives computer-driven vehicles their routes and sensors, hands
// the player's vehicle the input and tells the camera where to start;
// wld_destroy takes it all down. wld_update steps it by one frame: object
// updates, sensors, routes, the opponents' planning, physics in sub-steps of
// WLD_SUBSTEP seconds with the contact rules, then the end-of-game rules,
// which post "endGame" once. The world owns the physics world, its space and
// contact group and every object in wld_objects (at most WLD_MAX_OBJECTS);
// vehicles own their parts. Main thread only.
#pragma once

#include "Base/shader.h"
#include "Base/vmath.h"

#include <ode/ode.h>

class DynamicWorldObj;
class StaticWorldObj;
class WorldObj;
class VehicleObj;

#define WLD_MAX_OBJECTS 256
#define WLD_SUBSTEP 0.009f
#define WLD_LEVELS 8
#define WLD_ARENAS 3

extern bool wld_created;
extern int wld_level; // -1 in an online match
extern dWorldID wld_world;
extern dSpaceID wld_space;
extern dJointGroupID wld_contactGroup;
extern StaticWorldObj* wld_terrain;
extern DynamicWorldObj* wld_objects[WLD_MAX_OBJECTS];
extern int wld_numObjects;
extern VehicleObj* wld_vehicles[2]; // 0 the player, 1 the enemy or the peer
extern bool wld_ended;
extern WorldObj* wld_endFocus;
extern vec3_t wld_endDirection;
extern bool wld_localForfeit;
extern bool wld_peerForfeited;
extern float wld_turretLowpass;

// Offline: level 0..7 (side and arena ignored). Online: level -1, side 0..1,
// arena 0..2. Numbers outside these ranges (they can come from a lobby
// datagram) build nothing and say so with an "ERR" line.
void wld_create(int level, bool online, int side, int arena);
// Builds an offline level's terrain, objects and enemy; fills the camera
// settings and returns the player's start.
vec3_t buildLevel(int level, float& orbit, float& elevation, float& distance);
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

// The contact rules: the near callback of the world's collision pass, and
// the surface it gives one contact point: a wheel's (its axle in world
// coordinates and its spin in radians per second) or, with no axle, the
// plain one.
void nearCallback(void* data, dGeomID o1, dGeomID o2);
void contact_setSurface(dContact* c, const dReal* axle, float spin);

// Physics sub-steps that cover a frame of dt seconds (none for dt <= 0).
int wld_substeps(float dt);

// ---- The peer state record (layout, checks and helpers: PI/netstate.h) ----
struct netstate_t;
// pack true: writes the player's vehicle (slot 0) into rec, which is zeroed
// first: aim, controls, flags 0x02/0x04/0x08 and the nine poses, and the
// nine velocities too when withVelocities (the long form); false when there
// is no world or no player. pack false: applies rec to the peer's vehicle
// (slot 1): poses with a visual blend (and velocities when withVelocities),
// throttle and steering, aim, then the flags: 0x04 the peer fires, 0x08 the
// player's vehicle explodes, 0x02 the peer forfeits. Returns true when all
// of the record was taken, false when something was refused as bad input or
// there is no world or no peer. Bit 0x01 and byte 15 are the controller's.
bool wld_netState(netstate_t* rec, bool pack, bool withVelocities);
// The vehicle in slot (0 the player, 1 the peer) explodes upward, once; the
// next wld_update of an online world reports the end it makes. Nothing
// without a world or a vehicle there.
void wld_explodeVehicle(int slot);
// ---- end of the peer state record ----
