// World creation and destruction, the levels and the online arenas.
#include "PI/wld.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "Base/staticworldobj.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/WorldObjects/iconobj.h"
#include "PI/WorldObjects/markerpole.h"
#include "PI/WorldObjects/targetboard.h"
#include "PI/ai.h"
#include "PI/models.h"
#include "PI/route.h"
#include "PI/sensor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Set only at the end of a successful wld_create and cleared at the end of wld_destroy; each of
// them checks the opposite value first, so the two must alternate.
bool wld_created = false;
int wld_level = -1;
dWorldID wld_world = nullptr;
dSpaceID wld_space = nullptr;
dJointGroupID wld_contactGroup = nullptr;
StaticWorldObj* wld_terrain = nullptr;
DynamicWorldObj* wld_objects[WLD_MAX_OBJECTS];
int wld_numObjects = 0;
VehicleObj* wld_vehicles[2];
bool wld_ended = false;
// Cleared by wld_create and wld_destroy; the end rules point it at the object that decided the
// game.
WorldObj* wld_endFocus = nullptr;
// wld_create does not reset it: a game that ends with no focus keeps the direction of the previous
// one.
vec3_t wld_endDirection = {1.0f, 0.0f, 0.0f};
// Both forfeit flags are cleared near the end of wld_create, and the end rules read them every
// frame.
bool wld_localForfeit = false;
bool wld_peerForfeited = false;

namespace {

// The player's vehicle, or null in a world without one; wld_poi, wld_doi and wld_aim fail their
// GH_CHECK while it is null.
VehicleObj* objectOfInterest = nullptr;

// The terrain model of each online arena.
const int wld_arenaTerrain[WLD_ARENAS] = {6, 2, 3};

void append(DynamicWorldObj* obj)
{
    // Capacity check before the store, so a 257th object fails here instead of writing past the
    // array.
    GH_CHECK(wld_numObjects < WLD_MAX_OBJECTS);
    wld_objects[wld_numObjects++] = obj;
}

// An object of the level's own that takes part in replays.
template <typename T>
void place(const char* name, vec3_t pos)
{
    // The constructor gets the address of the local copy of pos. The replay buffer is added before
    // the object joins wld_objects, so every placed object can follow wld_setReplayFrame.
    T* obj = new T(name, wld_world, wld_space, &pos);
    obj->addReplayBuffer();
    append(obj);
}

void terrain(int model, vec3_t pos)
{
    dReal p[3] = {pos.x, pos.y, pos.z};
    // The physics world argument is null: the terrain is static geometry in the space only.
    wld_terrain = new StaticWorldObj("terrain", models_terrains[model], nullptr, wld_space, p);
}

// The armed opponent of levels 3 to 7, with its route.
void enemy(vec3_t pos, const vec3_t* route, int points)
{
    // The enemy always takes slot 1. Levels 6 and 7 pass no points, so their enemy gets no route
    // at all, not an empty one.
    VantorObj* v = new VantorObj("enemy", wld_world, wld_space, &pos, false, false);
    wld_vehicles[1] = v;
    if (points > 0) {
        route_add(v);
        for (int i = 0; i < points; ++i)
            route_addWaypoint(v, &route[i]);
    }
    append(v);
}

// Picks one of two mirrored starts; the choice follows std::rand's seed.
bool randomBit() { return (std::rand() & 1) != 0; }

} // namespace

vec3_t buildLevel(int level, float& orbit, float& elevation, float& distance)
{
    GH_CHECK(level >= 0);
    // Camera defaults for levels 1, 2, 3, 6 and 7; levels 0, 4 and 5 overwrite them.
    orbit = 0.2f, elevation = 0.3f, distance = 5.0f;
    switch (level) {
    case 0: {
        terrain(5, {0, 0, 0});
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                place<MarkerPole>("pole", {2.5f * (i - 1), 0.5f * j - (i == 1 ? 1.5f : 0.0f), 0.75f});
        place<IconObj>("enemyflag", {18, 0, 1.8f});
        orbit = 0.0f, elevation = 0.22f, distance = 3.5f;
        return {-10, 0, 1};
    }
    case 1: {
        terrain(4, {0, 0, 0});
        // Level 1 is won only when all five boards have fallen.
        const vec3_t boards[5] = {{-8, 0, 0}, {-4, -4, 0}, {0, 4, 0}, {4, -8, 0}, {8, 8, 0}};
        for (const vec3_t& b : boards)
            place<TargetBoard>("targetboard", b);
        return {-22, 0, 1};
    }
    case 2: {
        dReal origin[3] = {0, 0, 0};
        // Built directly with the shorter constructor form instead of through terrain().
        wld_terrain = new StaticWorldObj("terrain", models_terrains[4], wld_space, origin);
        const vec3_t starts[2] = {{-2, 33, 1}, {-2, 39, 1}};
        for (const vec3_t& s : starts) {
            VantorObj* drone = new VantorObj("drone", wld_world, wld_space, &s, false, false);
            route_add(drone);
            for (int i = 0; i < 32; ++i) {
                // For i = 0 the point is (2, 28.675), for i = 31 (about 1.39, -28.675): the
                // drones, starting at y 33 and 39, weave between x 0.5 and 3.5 toward negative y.
                // A live drone past y -25 loses the level in the end rules.
                const vec3_t w = {float(2 + 1.5 * std::sin(0.5 * i)), float(-1.85 * (i - 15.5)), 0.0f};
                route_addWaypoint(drone, &w);
            }
            append(drone);
        }
        return {-22, 0, 1};
    }
    case 3: {
        terrain(6, {0, 0, 0});
        const vec3_t route[2] = {{14, 0, 0}, {11, 0, 0}};
        // The enemy starts at y -10 or +10 and its route leads to x 11 on the centre line.
        enemy(randomBit() ? vec3_t{14, -10, 1} : vec3_t{14, 10, 1}, route, 2);
        return {-12, 0, 1};
    }
    case 4: {
        terrain(3, {0, 0, 0});
        const vec3_t route[14] = {{0, -22, 0}, {12, -14, 0}, {24, -12, 0}, {24, 0, 0},  {16, 0, 0},
                                  {10, 0, 0},  {2, 0, 0},    {0, 2, 0},    {0, 2, 0},   {0, 24, 0},
                                  {0, 16, 0},  {-22, 12, 0}, {-23, 12, 0}, {-24, 0, 0}};
        enemy(randomBit() ? vec3_t{22, -22, 1} : vec3_t{-22, -22, 1}, route, 14);
        orbit = 0.0f, elevation = 0.22f, distance = 3.5f;
        return {-22, 22, 1};
    }
    case 5: {
        // The terrain is raised by 1 here, which is why the fall threshold of level 5 is -1.5
        // instead of -0.7.
        terrain(2, {0, 0, 1});
        const vec3_t route[6] = {{16, -16, 0}, {13, -1, 0}, {2, 2, 0}, {-8, 4, 0}, {-16, 10, 0}, {-25, 25, 0}};
        enemy({24, -24, 2}, route, 6);
        place<IconObj>("teamflag", {-25, 25, 1});
        place<IconObj>("enemyflag", {25, -25, 1});
        orbit = 0.0f, elevation = 0.12f, distance = 2.6f;
        return {-24, 24, 2};
    }
    case 6: {
        terrain(1, {0, 0, 0});
        enemy({-3.75f, -2.25f, 3.2f}, nullptr, 0);
        place<IconObj>("enemyflag", {-2.5f, 0.5f, 6});
        return {-15, 5, 1};
    }
    case 7: {
        terrain(0, {0, 0, 0});
        enemy({11.2f, 7, 1}, nullptr, 0);
        place<IconObj>("enemyflag", {-1, 9, 4.1f});
        return {-16, 0, 1};
    }
    // Returns the origin, for which wld_create builds no player; wld_create never reaches it, as
    // it rejects levels of WLD_LEVELS and above.
    default:
        return {0, 0, 0};
    }
}

void wld_create(int level, bool online, int side, int arena)
{
    // Online checks side and arena and ignores level; offline checks only level. A rejected call
    // changes nothing, not even wld_created.
    if (online ? (side < 0 || side > 1 || arena < 0 || arena >= WLD_ARENAS) : (level < 0 || level >= WLD_LEVELS)) {
        if (online)
            logline("ERR no online world for side %d in arena %d", side, arena);
        else
            logline("ERR no level %d", level);
        return;
    }
    GH_CHECK(!wld_created);
    wld_level = online ? -1 : level;
    wld_endFocus = nullptr;
    wld_ended = false;

    // Paired with dCloseODE at the end of wld_destroy.
    dInitODE();
    wld_world = dWorldCreate();
    wld_space = dHashSpaceCreate(nullptr);
    // ODE hash cells from 2^-2 = 0.25 to 2^7 = 128 units.
    dHashSpaceSetLevels(wld_space, -2, 7);
    wld_contactGroup = dJointGroupCreate(0);
    dWorldSetGravity(wld_world, 0, 0, -4.8);
    // Bodies slower than 0.01 linear and 0.03 angular for 0.15 s go to sleep; spinFlag in the step
    // code re-enables a flag body before spinning it for this reason.
    dWorldSetAutoDisableFlag(wld_world, 1);
    dWorldSetAutoDisableLinearThreshold(wld_world, 0.01);
    dWorldSetAutoDisableAngularThreshold(wld_world, 0.03);
    dWorldSetAutoDisableTime(wld_world, 0.15);
    dWorldSetQuickStepNumIterations(wld_world, 20);
    dWorldSetContactMaxCorrectingVel(wld_world, 40);
    // 62.8 rad/s is about ten revolutions per second.
    dWorldSetMaxAngularSpeed(wld_world, 62.8);
    dWorldSetERP(wld_world, 0.7);
    dWorldSetContactSurfaceLayer(wld_world, 0.02);

    // Reset before building, so objects left from a previous world are never reused; wld_destroy
    // has already deleted them.
    wld_numObjects = 0;
    wld_vehicles[0] = wld_vehicles[1] = nullptr;
    objectOfInterest = nullptr;
    vec3_t start = {0, 0, 0};
    float orbit, elevation, distance;
    if (online) {
        terrain(wld_arenaTerrain[arena], {0, 0, 0});
        vec3_t spawn[2];
        // Side 0 spawns at positive y, side 1 at negative y. For example side 1 in arena 1 starts
        // at (10, -20) and its peer at (-18, 18).
        switch (arena) {
        case 0:
            spawn[0] = {randomBit() ? -10.0f : 10.0f, 14, 1};
            spawn[1] = {randomBit() ? -10.0f : 10.0f, -14, 1};
            break;
        case 1:
            spawn[0] = {-18, 18, 1};
            spawn[1] = {10, -20, 1};
            break;
        default:
            spawn[0] = {randomBit() ? -22.0f : 22.0f, 22, 1};
            spawn[1] = {randomBit() ? -22.0f : 22.0f, -22, 1};
            break;
        }
        start = spawn[side];
        VantorObj* peer = new VantorObj("enemy", wld_world, wld_space, &spawn[1 - side], false, true);
        wld_vehicles[1] = peer;
        append(peer);
        orbit = 0.0f, elevation = 0.22f, distance = 3.3f;
    } else {
        start = buildLevel(level, orbit, elevation, distance);
    }

    // Every level and arena gives a non-zero start, so a player is built in each world wld_create
    // accepts.
    if (length(start) > 0.0f) {
        VantorObj* player = new VantorObj("player", wld_world, wld_space, &start, true, false);
        wld_vehicles[0] = player;
        objectOfInterest = player;
        append(player);
        // The input goes to the player before "vehicleSwitch" tells the views to show the truck's
        // driving widgets.
        player->setControlled(true);
        nfy_post("vehicleSwitch vehicle=truck");
    }
    VantorObj* opponent = static_cast<VantorObj*>(wld_vehicles[1]);
    // A sensor is added only for a computer-driven opponent and only when there is a player for it
    // to watch.
    if (opponent && opponent->isAI && wld_vehicles[0])
        sensor_add(opponent, static_cast<VantorObj*>(wld_vehicles[0]));

    char msg[128];
    // With %f each setting takes six decimals, e.g. "orbitSetting=0.200000"; the message stays
    // well under 128 bytes.
    std::snprintf(msg, sizeof msg, "cameraControl orbitSetting=%f elevationSetting=%f distSetting=%f", orbit,
                  elevation, distance);
    nfy_post(msg);

    wld_localForfeit = false;
    wld_peerForfeited = false;
    wld_created = true;
    logline("world created for level %d", wld_level);
    // An empty name is logged when there is no object of interest.
    logline("objectOfInterest at %p named '%s'", static_cast<void*>(objectOfInterest),
            objectOfInterest ? objectOfInterest->name : "");
}

void wld_destroy()
{
    GH_CHECK(wld_created);
    // Both slots' end actions run before anything is torn down.
    wld_endAction(0);
    wld_endAction(1);
    // Sensors and routes are cleared before the vehicles given to them in wld_create are deleted.
    sensor_clearAll();
    route_clearAll();
    for (int i = 0; i < wld_numObjects; ++i) {
        delete wld_objects[i];
        wld_objects[i] = nullptr;
    }
    wld_numObjects = 0;
    wld_vehicles[0] = wld_vehicles[1] = nullptr;
    delete wld_terrain;
    wld_terrain = nullptr;
    objectOfInterest = nullptr;
    wld_endFocus = nullptr;
    // Joints are emptied before their group is destroyed, and the space before the world;
    // dCloseODE comes last, after every ODE object is gone.
    dJointGroupEmpty(wld_contactGroup);
    dJointGroupDestroy(wld_contactGroup);
    dSpaceDestroy(wld_space);
    dWorldDestroy(wld_world);
    dCloseODE();
    wld_contactGroup = nullptr;
    wld_space = nullptr;
    wld_world = nullptr;
    wld_created = false;
    logline("world destroyed");
}

// Any slot other than 0 or 1 gives null instead of reading outside the array.
VehicleObj* wld_vehicle(int slot) { return slot == 0 || slot == 1 ? wld_vehicles[slot] : nullptr; }

vec3_t wld_poi()
{
    GH_CHECK(objectOfInterest);
    return objectOfInterest->getPosition();
}

vec3_t wld_doi()
{
    GH_CHECK(objectOfInterest);
    return objectOfInterest->directionOfInterest();
}

vec3_t wld_aim()
{
    GH_CHECK(objectOfInterest);
    return objectOfInterest->aimDirection();
}
