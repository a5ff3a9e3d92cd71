// PID controllers: the one feedback controller of the engine, in a scalar
// form (pidctl_t, with an optional wrap of angular errors by one turn) and a
// three-vector form (pidctl3_t, never wrapped). The integral term is an
// exponentially filtered error whose weight is the step duration itself.
//
// The error is value - target, so a controller that pushes a value toward
// its target has negative gains (or its owner negates the output). Owners
// embed the records, write the gains (and the angular flag) directly, reset
// when they jump the controlled value, and call an update once per step.
// No pointers kept, nothing allocated. Main thread only.
#pragma once

#include "Base/vmath.h"

struct pidctl_t {
    float kp;      // proportional gain
    float ki;      // gain on the filtered error
    float kd;      // derivative gain
    float prevErr; // error seen by the previous update
    float avgErr;  // exponentially filtered error
    bool first;    // the next update is the first since a reset
    bool angular;  // the error is an angle difference, wrapped by one turn
};

struct pidctl3_t {
    float kp, ki, kd; // shared by the three components
    vec3_t prevErr;   // errors seen by the previous update
    vec3_t avgErr;    // filtered errors
    bool first;       // the next update is the first since a reset
};

static_assert(sizeof(bool) == 1, "the controllers' flags are one byte each");

// first := true, errors := 0; gains and the angular flag stay.
void pid_reset(pidctl_t* pid);
// Correction for one step of dt seconds; 0, with nothing changed, when dt <= 0.
float pid_update(pidctl_t* pid, float dt, float value, float target);

// first := true, errors := 0; gains stay.
void pid3_reset(pidctl3_t* pid);
// Per-component correction for one step of dt seconds (note: dt comes last);
// (0, 0, 0), with nothing changed, when dt <= 0.
vec3_t pid3_update(pidctl3_t* pid, vec3_t value, vec3_t target, float dt);
