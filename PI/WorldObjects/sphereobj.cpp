/*
 * Builds a body with a unit-density sphere mass and a sphere geom of the same radius. It is
 * attached with plain-shape bits that a subclass may overwrite.
 */
#include "PI/WorldObjects/sphereobj.h"

#include "PI/WorldObjects/shapes.h"

SphereObj::SphereObj(const char* name, geomdesc_t* description, dWorldID world, dSpaceID space,
                     const vec3_t* position, float radius)
    : DynamicWorldObj(name, description, world), geom(nullptr)
{
    dBodySetPosition(body, position->x, position->y, position->z);
    dMass m;
    dMassSetZero(&m);
    dMassSetSphere(&m, 1, radius);
    dBodySetMass(body, &m);
    geom = dCreateSphere(space, radius);
    shapes_attach(geom, body, this, CAT_PLAIN, COLLIDE_SOLID);
}

SphereObj::~SphereObj()
{
    assert(geom);
    dGeomDestroy(geom);
    geom = nullptr;
}
