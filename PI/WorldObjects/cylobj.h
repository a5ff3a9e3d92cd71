// A body with one cylinder geom lying along the world y axis (the body is
// turned a quarter about x), with the mass of a sphere of the cylinder's
// radius. The vehicle's wheels are built on it. Main thread only.
#pragma once

#include "Base/dynamicworldobj.h"

class CylObj : public DynamicWorldObj {
public:
    dGeomID geom;

    CylObj(const char* name, geomdesc_t* description, dWorldID world, dSpaceID space, const vec3_t* position,
           float radius, float length);
    ~CylObj() override;
};
