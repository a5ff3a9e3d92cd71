// A capture flag: a kinematic trigger sphere of radius 0.6 that pushes
// nothing and is captured by the right vehicle hull driving into it
// ("enemyflag" by "player", "teamflag" by "enemy", any other name by any
// touch). A captured flag stays captured. Main thread only.
#pragma once

#include "PI/WorldObjects/sphereobj.h"

class IconObj : public SphereObj {
public:
    bool captured;
    bool blink;
    bool spin;
    float spinAngle;
    int frameCount;

    IconObj(const char* name, dWorldID world, dSpaceID space, const vec3_t* position);
    ~IconObj() override;
    void draw(renderctx_t* ctx) override;
    void drawEdges(renderctx_t* ctx) override;
    void onCollision(WorldObj* other) override;
    void update(float dt) override;
};
