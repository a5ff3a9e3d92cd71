// Line-of-sight sensors: each pair lets an observer vehicle look for a
// target vehicle along one ray a frame. Capacity: SENSOR_MAX pairs.
// Main thread only.
//
// For now the pairs are kept but nothing is seen.
#pragma once

#include <ode/ode.h>

class VantorObj;

#define SENSOR_MAX 8

void sensor_clearAll();
bool sensor_add(VantorObj* observer, VantorObj* target);
bool sensor_remove(VantorObj* observer);
void sensor_update(float dt, dSpaceID space);
int sensor_count();
