// Collision bits shared by the world's shapes and the contact rules.
//
// ODE tests a pair of geoms when (category of A & collide of B) or
// (category of B & collide of A) is non-zero.
#pragma once

#include <ode/ode.h>

class WorldObj;

#define CAT_TERRAIN 0x1
#define CAT_PLAIN 0x2      // boxes, cylinders, spheres, bullets, poles, boards
#define CAT_HULL 0x10      // vehicle hull and nose, turret box
#define CAT_BARREL 0x20
#define CAT_WHEEL 0x400
#define CAT_FLAG 0x2000    // a trigger: reports touches, pushes nothing
#define CAT_RAY 0x400000   // line-of-sight rays

#define COLLIDE_SOLID 0x1841F72
#define COLLIDE_FLAG 0x410
#define COLLIDE_RAY 0x413

// Attaches a geom to its object's body, makes the object the geom's user
// data (the contact rules and the sensors read it back as a WorldObj*) and
// sets the geom's bits.
inline void shapes_attach(dGeomID g, dBodyID body, WorldObj* owner, unsigned long category, unsigned long collide)
{
    dGeomSetBody(g, body);
    dGeomSetData(g, owner);
    dGeomSetCategoryBits(g, category);
    dGeomSetCollideBits(g, collide);
}
