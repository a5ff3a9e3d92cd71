// The abstract vehicle: what the world, the camera, the sensors and the
// contact rules ask of any vehicle. Main thread only.
#pragma once

#include "Base/dynamicworldobj.h"

class VehicleObj : public DynamicWorldObj {
public:
    VehicleObj(const char* name, geomdesc_t* description, dWorldID world)
        : DynamicWorldObj(name, description, world)
    {
    }

    virtual void setControlled(bool) {}
    virtual bool isControlled() = 0;
    // Where the vehicle is looking, and where its gun points: its x axis here.
    virtual vec3_t directionOfInterest() { return transform.column(0); }
    virtual vec3_t aimDirection() { return transform.column(0); }
    // True, with *spin the wheel's angular speed, when geom belongs to one of
    // this vehicle's wheels.
    virtual bool wheelSpinOfGeom(dGeomID geom, float* spin) = 0;

    vec3_t getPosition() override { return transform.column(3); }
};
