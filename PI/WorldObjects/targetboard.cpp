#include "PI/WorldObjects/targetboard.h"

#include "PI/WorldObjects/shapes.h"
#include "PI/models.h"


TargetBoard::TargetBoard(const char* name, dWorldID world, dSpaceID space, const vec3_t* position)
    : DynamicWorldObj(name, &geom_board, world), boardGeom(nullptr), footGeom(nullptr), hinge(nullptr)
{
    // Raising by 0.6, half the board's 1.2 height, puts the board's bottom at the given z.
    dBodySetPosition(body, position->x, position->y, position->z + 0.6);
    dMass m;
    dMassSetZero(&m);
    dMassSetBox(&m, 0.8, 0.05, 1, 1.2);
    dBodySetMass(body, &m);
    boardGeom = dCreateBox(space, 0.05, 1, 1.2);
    footGeom = dCreateBox(space, 0.2, 1, 0.05);
    shapes_attach(boardGeom, body, this, CAT_PLAIN, COLLIDE_SOLID);
    shapes_attach(footGeom, body, this, CAT_PLAIN, COLLIDE_SOLID);
    // -0.575 is -0.6 + 0.025, which sets the foot flat at the board's bottom. Spanning x from
    // -0.225 to -0.025, the foot ends at the board's back face.
    dGeomSetOffsetPosition(footGeom, -0.125, 0, -0.575);
    // With no second body the hinge ties the board to the static world. Its anchor, 0.03 in front
    // of the centre, lies just past the board's front face at 0.025.
    hinge = dJointCreateHinge(world, nullptr);
    dJointAttach(hinge, body, nullptr);
    dJointSetHingeAnchor(hinge, position->x + 0.03, position->y, position->z);
    dJointSetHingeAxis(hinge, 0, 1, 0);
    dJointSetHingeParam(hinge, dParamCFM, 0.05);
    dJointSetHingeParam(hinge, dParamERP, 0.6);
}

TargetBoard::~TargetBoard()
{
    dJointDestroy(hinge);
    dGeomDestroy(boardGeom);
    dGeomDestroy(footGeom);
    hinge = nullptr;
    boardGeom = footGeom = nullptr;
}
