/*
 * Builds a body with a cylinder geom and gives it the mass of a unit-density sphere of the
 * cylinder's radius, so its inertia is the same about every axis whatever the length.
 */
#include "PI/WorldObjects/cylobj.h"

#include "PI/WorldObjects/shapes.h"

CylObj::CylObj(const char* name, geomdesc_t* description, dWorldID world, dSpaceID space, const vec3_t* position,
               float radius, float length)
    : DynamicWorldObj(name, description, world), geom(nullptr)
{
    dBodySetPosition(body, position->x, position->y, position->z);
    dQuaternion q;
    // A quarter turn of -pi/2 about x maps the cylinder's local z axis to world +y.
    dQFromAxisAndAngle(q, 1, 0, 0, dReal(-1.5707964f));
    dBodySetQuaternion(body, q);
    dMass m;
    dMassSetZero(&m);
    dMassSetSphere(&m, 1, radius);
    dBodySetMass(body, &m);
    geom = dCreateCylinder(space, radius, length);
    shapes_attach(geom, body, this, CAT_PLAIN, COLLIDE_SOLID);
}

CylObj::~CylObj()
{
    if (geom)
        dGeomDestroy(geom);
    geom = nullptr;
}
