// A pylon of the bridge level: a 0.6 high pole on a flat foot. Knocking one
// over loses the level. Main thread only.
#pragma once

#include "Base/dynamicworldobj.h"

class MarkerPole : public DynamicWorldObj {
public:
    dGeomID poleGeom;
    dGeomID footGeom;

    MarkerPole(const char* name, dWorldID world, dSpaceID space, const vec3_t* position);
    ~MarkerPole() override;
};
