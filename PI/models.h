// The models compiled into the game. Each is generated at build time by
// tools/modelgen from its readable description in tools/models/<name>.shape.
//
//   object models (x forward for the vehicle's parts):
//     wheel   a tyre about its z axis, radius about 0.245, 0.3 wide
//     body    the vehicle's hull
//     barrel  the turret's barrel, from just behind its hinge to 1.2 ahead
//     turret  the turret
//     bullet  the cannon's shell
//     flag    the capturable flags
//     pole    the marker poles of the bridge
//     board   the target boards
//   terrain0 .. terrain6: the levels' and arenas' ground
#pragma once

#include "Base/geomdb.h"

extern geomdesc_t geom_wheel;
extern geomdesc_t geom_body;
extern geomdesc_t geom_barrel;
extern geomdesc_t geom_turret;
extern geomdesc_t geom_bullet;
extern geomdesc_t geom_flag;
extern geomdesc_t geom_pole;
extern geomdesc_t geom_board;
extern geomdesc_t geom_terrain0;
extern geomdesc_t geom_terrain1;
extern geomdesc_t geom_terrain2;
extern geomdesc_t geom_terrain3;
extern geomdesc_t geom_terrain4;
extern geomdesc_t geom_terrain5;
extern geomdesc_t geom_terrain6;

#define MODELS_TERRAINS 7

// Terrain model n (0..6).
extern geomdesc_t* const models_terrains[MODELS_TERRAINS];
