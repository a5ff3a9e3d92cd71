// A target board of the practice level: an upright board facing along x on a
// foot, hinged to the static world about the y axis at its foot, so a hit
// tips it over. Main thread only.
#pragma once

#include "Base/dynamicworldobj.h"

class TargetBoard : public DynamicWorldObj {
public:
    dGeomID boardGeom;
    dGeomID footGeom;
    dJointID hinge;

    TargetBoard(const char* name, dWorldID world, dSpaceID space, const vec3_t* position);
    ~TargetBoard() override;
};
