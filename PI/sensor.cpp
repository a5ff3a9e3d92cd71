/*
 * Runs line-of-sight tests for observer-target pairs. Each frame, sensor_update casts one ray per
 * pair into the given collision space, and nearcallback keeps the closest object the ray hits. The
 * pair then records whether that object is the target. The pairs array, its count and the probe
 * index shared by all pairs are file state.
 */
#include "PI/sensor.h"

#include "Base/dbgline.h"
#include "Base/log.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/WorldObjects/shapes.h"

#include <cmath>
#include <cstring>

namespace {

struct pair_t {
    VantorObj* observer;
    VantorObj* target;
    float unseen;
    uint32_t visible;
    float nearestDistance;
    dGeomID nearestGeom;
};

pair_t pairs[SENSOR_MAX];
int numPairs = 0;
int probe = 0; // the probe point of this frame, shared by all pairs

pair_t* find(VantorObj* observer, VantorObj* target)
{
    for (int i = 0; i < numPairs; ++i)
        if (pairs[i].observer == observer && pairs[i].target == target)
            return &pairs[i];
    return nullptr;
}

// The observer's eye: its turret, or its body when it has none.
WorldObj* eyeOf(VantorObj* v) { return v->turret ? static_cast<WorldObj*>(v->turret) : v; }

} // namespace

void sensor_clearAll()
{
    for (pair_t& p : pairs)
        p.observer = p.target = nullptr;
    numPairs = 0;
}

bool sensor_add(VantorObj* observer, VantorObj* target)
{
    if (numPairs >= SENSOR_MAX)
        return false;
    // A new pair starts 1000 seconds unseen with no probe point seen, so it reads as long lost
    // until its first hit.
    pairs[numPairs++] = {observer, target, 1000.0f, 0u, 0.0f, nullptr};
    return true;
}

bool sensor_remove(VantorObj* observer, VantorObj* target)
{
    for (int i = 0; i < numPairs; ++i) {
        pair_t& p = pairs[i];
        if ((!observer || p.observer == observer) && (!target || p.target == target)) {
            p = pairs[numPairs - 1];
            --numPairs;
            return true;
        }
    }
    return false;
}

float sensor_timeUnseen(VantorObj* observer, VantorObj* target)
{
    const pair_t* p = find(observer, target);
    return p ? p->unseen : -1.0f;
}

vec3_t sensor_estimate(VantorObj* observer, VantorObj* target)
{
    const pair_t* p = find(observer, target);
    if (!p)
        return {0, 0, 0};
    vec3_t sum = {0, 0, 0};
    int n = 0;
    for (int j = 0; j < 9; ++j) {
        if (p->visible & (1u << j)) {
            sum = sum + target->probePoint(j);
            ++n;
        }
    }
    // The mean of the seen probe points: with only points 0 and 4 seen, it is their midpoint.
    return n ? sum * (1.0f / float(n)) : target->getPosition();
}

void nearcallback(void* data, dGeomID o1, dGeomID o2)
{
    // data carries the pair's index cast to a pointer, so the callback can find its pair in the
    // array.
    pair_t& p = pairs[reinterpret_cast<intptr_t>(data)];
    const dGeomID own = reinterpret_cast<dGeomID>(p.observer->vehicleSpace);
    // Pairs that involve a space are split by recursing into it, except for the observer's own
    // vehicle space, so the ray skips the observer's parts.
    if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
        if (o1 == own || o2 == own)
            return; // never the observer itself
        dSpaceCollide2(o1, o2, data, nearcallback);
        return;
    }
    dContactGeom contacts[16];
    const int n = dCollide(o1, o2, 16, contacts, sizeof(dContactGeom));
    if (n <= 0)
        return;
    const bool o1isSensor = (dGeomGetCategoryBits(o1) & CAT_RAY) != 0;
    const bool o2isSensor = (dGeomGetCategoryBits(o2) & CAT_RAY) != 0;
    assert(o1isSensor || o2isSensor);
    assert(!(o1isSensor && o2isSensor));
    // For an ODE ray, the contact depth is the distance from the ray's origin, so the smallest
    // depth over all callbacks is the nearest hit.
    if (float(contacts[0].depth) < p.nearestDistance) {
        p.nearestDistance = float(contacts[0].depth);
        p.nearestGeom = o1isSensor ? o2 : o1;
    }
}

void sensor_update(float dt, dSpaceID space)
{
    for (int i = 0; i < numPairs; ++i) {
        pair_t& p = pairs[i];
        const vec3_t origin = eyeOf(p.observer)->transform.column(3);
        const vec3_t to = p.target->probePoint(probe) - origin;
        const float len = length(to);
        if (!(len > 1e-6f) || !std::isfinite(len))
            continue; // no direction to look in this frame
        const vec3_t dir = to * (1.0f / len);

        // The ray belongs to no space and no body; it exists for this one collision pass only.
        dGeomID ray = dCreateRay(nullptr, SENSOR_RANGE);
        dGeomRaySetClosestHit(ray, 1);
        dGeomSetBody(ray, nullptr);
        dGeomSetData(ray, p.observer);
        dGeomSetCategoryBits(ray, CAT_RAY);
        dGeomSetCollideBits(ray, COLLIDE_RAY);
        dGeomRaySet(ray, origin.x, origin.y, origin.z, dir.x, dir.y, dir.z);
        p.nearestDistance = SENSOR_RANGE;
        p.nearestGeom = nullptr;
        dSpaceCollide2(reinterpret_cast<dGeomID>(space), ray, reinterpret_cast<void*>(intptr_t(i)), nearcallback);
        dGeomDestroy(ray);
        // When nothing is hit within SENSOR_RANGE, the unseen time and this probe's bit are left
        // unchanged.
        if (!p.nearestGeom)
            continue;

        dbgline_add(origin, origin + dir * p.nearestDistance);
        WorldObj* wo = static_cast<WorldObj*>(dGeomGetData(p.nearestGeom));
        GH_CHECK(wo);
        const char* targetName = p.target->name;
        const bool facing = dot(dir, eyeOf(p.observer)->transform.column(0)) >= 0.0f;
        // The target counts as seen when the hit object's name starts with the target's name and
        // the ray lies within 90 degrees of the eye's first axis. Any other hit adds dt to the
        // unseen time and clears this probe's bit.
        if (std::strncmp(wo->name, targetName, std::strlen(targetName)) == 0 && facing) {
            p.unseen = 0.0f;
            p.visible |= 1u << probe;
        } else {
            p.unseen += dt;
            p.visible &= ~(1u << probe);
        }
    }
    // The probe index advances once per frame, after all pairs, so each of the nine points is
    // retested every ninth frame.
    probe = (probe + 1) % 9;
}

int sensor_count() { return numPairs; }

uint32_t sensor_visibleBits(VantorObj* observer, VantorObj* target)
{
    const pair_t* p = find(observer, target);
    return p ? p->visible : 0u;
}

int sensor_probeIndex() { return probe; }
