// A body with one sphere geom and a sphere's mass. Main thread only.
#pragma once

#include "Base/dynamicworldobj.h"

class SphereObj : public DynamicWorldObj {
public:
    dGeomID geom;

    SphereObj(const char* name, geomdesc_t* description, dWorldID world, dSpaceID space, const vec3_t* position,
              float radius);
    ~SphereObj() override;
};
