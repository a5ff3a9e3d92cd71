// Dynamic world objects: a WorldObj that owns one ODE rigid body.
//
// Once per world step update() copies the body's pose into the model matrix
// and records it for replays. A network correction (armed by the peer-state
// receiver before it moves the body) keeps showing a pose that slides from
// where the object was to where the body now is: the weight starts at 1 and
// falls by dt * rate each step; the physics uses the new pose at once.
// Main thread only.
#pragma once

#include "Base/worldobj.h"

class DynamicWorldObj : public WorldObj {
public:
    dBodyID body;
    float correctionWeight; // share of the correction still shown; <= 0: none
    float correctionRate;   // per second
    vec3_t correctionOffset; // shown position minus the body's new position
    float correctionQuat[4]; // the body's orientation before the move (w, x, y, z)

    DynamicWorldObj(const char* name, geomdesc_t* description, dWorldID world);
    ~DynamicWorldObj() override;

    virtual void update(float dt);
    virtual void highFrequencyUpdate(float dt);
    // The shown position (the translation of transform).
    virtual vec3_t getPosition();
};
