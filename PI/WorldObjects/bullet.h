// The cannon's shell: a small box flying along its x axis. Its first contact
// marks it hit; its next update announces the hit once ("explosion").
// Bullets of the online peer are named "peerbullet" and never count as hits.
// Main thread only.
#pragma once

#include "Base/dynamicworldobj.h"

class Bullet : public DynamicWorldObj {
public:
    dGeomID geom;
    bool hit;
    bool exploded;
    vec3_t startPos;

    Bullet(const char* name, dWorldID world, dSpaceID space, const vec3_t* position, const dReal* rotation);
    ~Bullet() override;
    void onCollision(WorldObj* other) override;
    void update(float dt) override;
};
