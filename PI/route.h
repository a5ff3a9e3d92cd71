// Waypoint routes: move the drive targets of computer-driven vehicles along
// fixed lists of points. A vehicle within 0.4 of its current waypoint (in the
// ground plane) gets the next one; routes do not loop. Capacity: ROUTE_MAX
// routes of ROUTE_MAX_POINTS waypoints; removal moves the last route into the
// freed slot. Main thread only.
#pragma once

#include "Base/vmath.h"

class VantorObj;

#define ROUTE_MAX 8
#define ROUTE_MAX_POINTS 32

void route_clearAll();
bool route_add(VantorObj* vehicle);
bool route_addWaypoint(VantorObj* vehicle, const vec3_t* p);
bool route_remove(VantorObj* vehicle);
bool route_reset(VantorObj* vehicle);
void route_update(float dt);

// For tests and diagnostics: the number of routes, and a route's state.
int route_count();
int route_waypointCount(int route);
int route_index(int route);
