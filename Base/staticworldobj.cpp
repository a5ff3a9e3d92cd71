/*
 * Builds immovable terrain for the physics world, as a triangle mesh or a plane, each tagged with
 * the terrain collision bits and pointing back to this object through its geom data. The mesh
 * constructor copies vertex positions into arrays this object owns and frees only in the
 * destructor.
 */
#include "Base/staticworldobj.h"

#include "Base/log.h"

StaticWorldObj::StaticWorldObj(const char* name, geomdesc_t* description, geomdesc_t* descriptionLoRes,
                               dSpaceID parent, dReal* pos)
    : WorldObj(name, description), geom(nullptr), space(nullptr), triMeshData(nullptr), indices(nullptr),
      vertices(nullptr)
{
    // Elements 12..14 are the model matrix's translation, so the drawn model sits where the geom
    // is placed.
    transform.data[12] = float(pos[0]);
    transform.data[13] = float(pos[1]);
    transform.data[14] = float(pos[2]);
    space = dSimpleSpaceCreate(parent);

    if (!descriptionLoRes)
        descriptionLoRes = description;
    GH_CHECK(descriptionLoRes);

    // Three vertices per triangle; tris holds nine floats per vertex, of which the first three are
    // copied as its position.
    const int n = 3 * descriptionLoRes->numt;
    indices = new int32_t[size_t(n)];
    vertices = new float[3 * size_t(n)];
    for (int i = 0; i < n; ++i) {
        const float* v = descriptionLoRes->tris + 9 * size_t(i);
        vertices[3 * i + 0] = v[0];
        vertices[3 * i + 1] = v[1];
        vertices[3 * i + 2] = v[2];
        indices[i] = i;
    }
    triMeshData = dGeomTriMeshDataCreate();
    // Both 12-byte strides are three 4-byte values; with numt 2, n is 6 vertices and the indices
    // run 0..5.
    dGeomTriMeshDataBuildSingle(triMeshData, vertices, 12, n, indices, n, 12);
    geom = dCreateTriMesh(nullptr, triMeshData, nullptr, nullptr, nullptr);
    dGeomSetData(geom, this);
    dGeomSetPosition(geom, pos[0], pos[1], pos[2]);
    dGeomSetCategoryBits(geom, TERRAIN_CATEGORY);
    dGeomSetCollideBits(geom, TERRAIN_COLLIDE);
    dSpaceAdd(space, geom);
}

StaticWorldObj::StaticWorldObj(const char* name, geomdesc_t* description, dSpaceID parent, dReal* pos)
    : WorldObj(name, description), geom(nullptr), space(nullptr), triMeshData(nullptr), indices(nullptr),
      vertices(nullptr)
{
    space = dSimpleSpaceCreate(parent);
    // The plane is added to parent, not to the space created above.
    geom = dCreatePlane(parent, 0, 0, 1, pos[2]);
    dGeomSetCategoryBits(geom, TERRAIN_CATEGORY);
    dGeomSetCollideBits(geom, TERRAIN_COLLIDE);
    dGeomSetData(geom, this);
}

StaticWorldObj::~StaticWorldObj()
{
    // The mesh goes before the data it points into.
    dGeomDestroy(geom);
    // Only the mesh constructor creates mesh data; the plane leaves it null.
    if (triMeshData)
        dGeomTriMeshDataDestroy(triMeshData);
    dSpaceDestroy(space);
    delete[] indices;
    delete[] vertices;
}
