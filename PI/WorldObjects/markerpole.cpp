/*
 * Builds a pylon as one body with a 0.1 x 0.1 x 0.6 box mass of density 9 and two box geoms: the
 * pole, centred on the body, and a wider, thin foot below it.
 */
#include "PI/WorldObjects/markerpole.h"

#include "PI/WorldObjects/shapes.h"
#include "PI/models.h"


MarkerPole::MarkerPole(const char* name, dWorldID world, dSpaceID space, const vec3_t* position)
    : DynamicWorldObj(name, &geom_pole, world), poleGeom(nullptr), footGeom(nullptr)
{
    dBodySetPosition(body, position->x, position->y, position->z);
    dMass m;
    dMassSetZero(&m);
    dMassSetBox(&m, 9, 0.1, 0.1, 0.6);
    dBodySetMass(body, &m);
    poleGeom = dCreateBox(space, 0.1, 0.1, 0.6);
    footGeom = dCreateBox(space, 0.2, 0.2, 0.05);
    shapes_attach(poleGeom, body, this, CAT_PLAIN, COLLIDE_SOLID);
    shapes_attach(footGeom, body, this, CAT_PLAIN, COLLIDE_SOLID);
    // -0.325 is half the pole (0.3) plus half the foot (0.025), so the foot's top meets the pole's
    // bottom. The offset is set after the geom is attached to the body.
    dGeomSetOffsetPosition(footGeom, 0, 0, -0.325);
}

MarkerPole::~MarkerPole()
{
    dGeomDestroy(poleGeom);
    dGeomDestroy(footGeom);
    poleGeom = footGeom = nullptr;
}
