#include "PI/WorldObjects/boxobj.h"

#include "PI/WorldObjects/shapes.h"

// A displaced box sits in a geom transform, which reports the box itself in
// contacts. ODE marks transforms as the older way (geom offsets are the
// newer one) but keeps them; the barrel relies on what a transform reports.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

BoxObj::BoxObj(const char* name, geomdesc_t* description, dWorldID world, dSpaceID space, const vec3_t* position,
               float density, const vec3_t* size, const vec3_t* offset)
    : DynamicWorldObj(name, description, world), geom(nullptr), boxGeom(nullptr)
{
    dBodySetPosition(body, position->x, position->y, position->z);
    dMass m;
    dMassSetZero(&m);
    dMassSetBox(&m, density, size->x, size->y, size->z);
    dBodySetMass(body, &m);
    if (offset->x != 0.0f || offset->y != 0.0f || offset->z != 0.0f) {
        geom = dCreateGeomTransform(space);
        dGeomTransformSetInfo(geom, 1);
        boxGeom = dCreateBox(nullptr, size->x, size->y, size->z);
        dGeomSetData(boxGeom, this);
        dGeomTransformSetGeom(geom, boxGeom);
        dGeomSetPosition(boxGeom, offset->x, offset->y, offset->z);
    } else {
        geom = dCreateBox(space, size->x, size->y, size->z);
    }
    shapes_attach(geom, body, this, CAT_PLAIN, COLLIDE_SOLID);
}

BoxObj::~BoxObj()
{
    assert(geom);
    if (boxGeom) {
        dGeomDestroy(boxGeom);
        dGeomTransformSetGeom(geom, nullptr);
        boxGeom = nullptr;
    }
    dGeomDestroy(geom);
    geom = nullptr;
}
