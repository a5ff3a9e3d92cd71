// Static world objects: immovable ground with a collision geom and no body.
//
// The terrain is normally a triangle mesh made from a model's triangles (its
// own copy of the vertices, unwelded, indices 0, 1, 2, ...), in a simple
// space of its own nested in the caller's space so the world's collision pass
// meets the whole terrain as one entry; or, for a level that needs it, an
// infinite ground plane z = pos[2] under a drawn model. Collision bits:
// category 1, collide 0x1801F76. Main thread only.
#pragma once

#include "Base/worldobj.h"

#include <cstdint>

#define TERRAIN_CATEGORY 0x1
#define TERRAIN_COLLIDE 0x1801F76

class StaticWorldObj : public WorldObj {
public:
    dGeomID geom;
    dSpaceID space;
    dTriMeshDataID triMeshData;
    int32_t* indices;
    float* vertices;

    // A triangle-mesh terrain at pos: drawn from description, colliding with
    // descriptionLoRes when given, else with description.
    StaticWorldObj(const char* name, geomdesc_t* description, geomdesc_t* descriptionLoRes, dSpaceID space,
                   dReal* pos);
    // A ground plane z = pos[2]; the model is drawn at the origin.
    StaticWorldObj(const char* name, geomdesc_t* description, dSpaceID space, dReal* pos);
    ~StaticWorldObj() override;
};
