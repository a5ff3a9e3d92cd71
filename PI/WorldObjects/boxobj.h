// A body with one box geom and a box's mass; the box may be displaced from
// the body (then it sits in a geom transform that reports the box itself in
// contacts). The barrel uses the displaced form. Main thread only.
#pragma once

#include "Base/dynamicworldobj.h"

class BoxObj : public DynamicWorldObj {
public:
    dGeomID geom;    // the box, or the transform holding it
    dGeomID boxGeom; // the box inside the transform; null without offset

    BoxObj(const char* name, geomdesc_t* description, dWorldID world, dSpaceID space, const vec3_t* position,
           float density, const vec3_t* size, const vec3_t* offset);
    ~BoxObj() override;
};
