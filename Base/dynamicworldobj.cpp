/*
 * Owns one ODE body per object and mirrors its pose into the inherited transform once per world
 * step. When a network correction is active, update shows a pose blended from the stored pre-move
 * offset and orientation toward the body's pose, shrinking the weight each step, then records a
 * replay frame either way.
 */
#include "Base/dynamicworldobj.h"

#include <cmath>

DynamicWorldObj::DynamicWorldObj(const char* name, geomdesc_t* description, dWorldID world)
    : WorldObj(name, description), correctionWeight(0.0f), correctionRate(0.0f), correctionOffset{0.0f, 0.0f, 0.0f},
      correctionQuat{0.0f, 0.0f, 0.0f, 0.0f}
{
    body = dBodyCreate(world);
    // ODE user data points back at this object.
    dBodySetData(body, this);
}

DynamicWorldObj::~DynamicWorldObj()
{
    assert(body);
    dBodyDestroy(body);
    body = nullptr;
}

void DynamicWorldObj::update(float dt)
{
    const dReal* p = dBodyGetPosition(body);
    const dReal* R = dBodyGetRotation(body);
    if (correctionWeight > 0.0f) {
        // The weight shrinks before use. Example: weight 1, rate 2 and dt 0.1 leave 0.8, so the
        // shown position is p + 0.8 * correctionOffset.
        correctionWeight -= dt * correctionRate;
        const float w = correctionWeight;
        if (w > 0.0f) {
            const dReal shown[3] = {p[0] + dReal(w * correctionOffset.x), p[1] + dReal(w * correctionOffset.y),
                                    p[2] + dReal(w * correctionOffset.z)};
            const dReal* q = dBodyGetQuaternion(body);
            dQuaternion b;
            dReal norm = 0;
            for (int i = 0; i < 4; ++i) {
                // Linear blend of the current and stored quaternions, renormalised below to give a
                // unit rotation.
                b[i] = (1 - dReal(w)) * q[i] + dReal(w) * dReal(correctionQuat[i]);
                norm += b[i] * b[i];
            }
            norm = std::sqrt(norm);
            for (int i = 0; i < 4; ++i)
                b[i] /= norm;
            dMatrix3 blended;
            dRfromQ(blended, b);
            setTransformFromOde(blended, shown);
            recordReplayFrame();
            return;
        }
    }
    // With no correction left, the body's own pose is shown.
    setTransformFromOde(R, p);
    recordReplayFrame();
}

void DynamicWorldObj::highFrequencyUpdate(float) {}

vec3_t DynamicWorldObj::getPosition() { return transform.column(3); }
