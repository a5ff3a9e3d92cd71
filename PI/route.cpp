/*
 * Steers computer-driven vehicles by overwriting each one's driveTarget from its own waypoint
 * list. route_add creates a route, route_addWaypoint fills it, and route_update, run each frame,
 * advances the target. Only the first numRoutes slots of the fixed array are in use.
 */
#include "PI/route.h"

#include "PI/VehicleObjects/vantorobj.h"

namespace {

struct route_t {
    VantorObj* vehicle;
    vec3_t waypoints[ROUTE_MAX_POINTS];
    int count;
    int index;
};

route_t routes[ROUTE_MAX]; // zero-initialised: every waypoint (0, 0, 0)
int numRoutes = 0;

// Linear search; if a vehicle was added twice, the earlier route wins and the later one is never
// found.
route_t* find(VantorObj* vehicle)
{
    for (int i = 0; i < numRoutes; ++i)
        if (routes[i].vehicle == vehicle)
            return &routes[i];
    return nullptr;
}

} // namespace

void route_clearAll()
{
    for (route_t& r : routes) {
        r.vehicle = nullptr;
        r.count = 0;
        r.index = 0;
    }
    numRoutes = 0;
}

bool route_add(VantorObj* vehicle)
{
    if (numRoutes >= ROUTE_MAX)
        return false;
    route_t& r = routes[numRoutes++];
    r.vehicle = vehicle;
    r.count = 0;
    r.index = 0;
    return true;
}

bool route_addWaypoint(VantorObj* vehicle, const vec3_t* p)
{
    route_t* r = find(vehicle);
    if (!r || r->count >= ROUTE_MAX_POINTS)
        return false;
    r->waypoints[r->count] = *p;
    // The first waypoint becomes the target at once, before any update runs.
    if (r->count == 0)
        vehicle->driveTarget = *p;
    r->count += 1;
    return true;
}

bool route_remove(VantorObj* vehicle)
{
    route_t* r = find(vehicle);
    if (!r)
        return false;
    *r = routes[numRoutes - 1];
    numRoutes -= 1;
    return true;
}

bool route_reset(VantorObj* vehicle)
{
    route_t* r = find(vehicle);
    if (!r)
        return false;
    r->count = 0;
    r->index = 0;
    return true;
}

void route_update(float)
{
    for (int i = 0; i < numRoutes; ++i) {
        route_t& r = routes[i];
        if (r.count <= 0)
            continue;
        const vec3_t w = r.waypoints[r.index];
        const vec3_t p = r.vehicle->transform.column(3);
        const float dx = p.x - w.x, dy = p.y - w.y;
        // 0.16 is 0.4 squared, and z is ignored: a vehicle 0.3 away in the ground plane arrives
        // even far above or below the point. At the last waypoint the index stays and the same
        // target is set again.
        if (dx * dx + dy * dy < 0.16f) {
            if (r.index < r.count - 1)
                r.index += 1;
            r.vehicle->driveTarget = r.waypoints[r.index];
        }
    }
}

int route_count() { return numRoutes; }
int route_waypointCount(int route) { return route >= 0 && route < numRoutes ? routes[route].count : 0; }
int route_index(int route) { return route >= 0 && route < numRoutes ? routes[route].index : 0; }
