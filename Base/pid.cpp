#include "Base/pid.h"

#include <cmath>

namespace {

const double PI = 3.14159265358979323846;

// One step of the filter and the three terms for a single component.
// On the first step after a reset the filter starts at e and the derivative is 0.
float pidStep(float kp, float ki, float kd, bool first, float& prevErr, float& avgErr, float dt, float e)
{
    const float prev = first ? e : prevErr;
    const float avg = first ? e : avgErr;
    prevErr = e;
    avgErr = (1.0f - dt) * avg + dt * e;
    return kp * e + ki * avgErr + kd * (e - prev) / dt;
}

} // namespace

void pid_reset(pidctl_t* pid)
{
    pid->first = true;
    pid->prevErr = 0.0f;
    pid->avgErr = 0.0f;
}

float pid_update(pidctl_t* pid, float dt, float value, float target)
{
    if (dt <= 0.0f)
        return 0.0f;
    float e = value - target;
    if (pid->angular) {
        // At most one turn is added or removed; the wrap runs in double.
        double w = e;
        if (w < -PI)
            w += 2.0 * PI;
        if (w > PI)
            w -= 2.0 * PI;
        e = float(w);
    }
    const bool first = pid->first;
    pid->first = false;
    return pidStep(pid->kp, pid->ki, pid->kd, first, pid->prevErr, pid->avgErr, dt, e);
}

void pid3_reset(pidctl3_t* pid)
{
    pid->first = true;
    pid->prevErr = {0.0f, 0.0f, 0.0f};
    pid->avgErr = {0.0f, 0.0f, 0.0f};
}

vec3_t pid3_update(pidctl3_t* pid, vec3_t value, vec3_t target, float dt)
{
    if (dt <= 0.0f)
        return {0.0f, 0.0f, 0.0f};
    const vec3_t e = value - target;
    const bool first = pid->first;
    pid->first = false;
    vec3_t out;
    out.x = pidStep(pid->kp, pid->ki, pid->kd, first, pid->prevErr.x, pid->avgErr.x, dt, e.x);
    out.y = pidStep(pid->kp, pid->ki, pid->kd, first, pid->prevErr.y, pid->avgErr.y, dt, e.y);
    out.z = pidStep(pid->kp, pid->ki, pid->kd, first, pid->prevErr.z, pid->avgErr.z, dt, e.z);
    return out;
}
