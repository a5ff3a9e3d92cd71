// Line-of-sight sensors: a pair lets an observer vehicle look for a target
// vehicle. Each frame one ray per pair goes from the observer's turret to one
// of the target's nine probe points (all pairs probe the same point in a
// frame, the next one the next frame); the pair keeps how long the target
// has gone unseen and which probe points were seen on their latest probe.
// Capacity: SENSOR_MAX pairs; removal moves the last pair into the slot.
// Main thread only.
#pragma once

#include "Base/vmath.h"

#include <cstdint>
#include <ode/ode.h>

class VantorObj;

#define SENSOR_MAX 8
#define SENSOR_RANGE 100.0f

void sensor_clearAll();
bool sensor_add(VantorObj* observer, VantorObj* target);
// Removes the first pair matching both (null matches any).
bool sensor_remove(VantorObj* observer, VantorObj* target);
// Seconds since the target was last seen; -1 without such a pair.
float sensor_timeUnseen(VantorObj* observer, VantorObj* target);
// The mean of the target's probe points seen on their latest probe; the
// target's position when none; (0, 0, 0) without such a pair.
vec3_t sensor_estimate(VantorObj* observer, VantorObj* target);
void sensor_update(float dt, dSpaceID space);
void nearcallback(void* data, dGeomID o1, dGeomID o2);

// For tests and diagnostics.
int sensor_count();
uint32_t sensor_visibleBits(VantorObj* observer, VantorObj* target);
int sensor_probeIndex();
