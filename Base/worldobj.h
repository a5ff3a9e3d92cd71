// World object base: everything that stands in the 3-D world.
//
// A WorldObj ties a name (which doubles as its game tag), a compiled-in
// model and a model matrix together, and gives every object its draw passes
// (main, shadow, plain, edges), a collision hook and a replay of its recorded
// poses. The replay ring holds REPLAY_RING matrices (at most REPLAY_RING - 1
// frames; once full, each new frame drops the oldest). Names are stored by
// pointer: pass strings that outlive the object. Draw passes expect the
// caller to have made the matching program current and set its shared
// uniforms; each leaves its attributes disabled and array buffer 0 bound, and
// a model whose buffer is missing draws nothing. Main thread only.
#pragma once

#include "Base/geomdb.h"
#include "Base/shader.h"
#include "Base/vmath.h"

#include <ode/ode.h>

#define REPLAY_RING 1024

class WorldObj {
public:
    const char* name;
    geomdesc_t* description;
    Matrix4<float> transform;
    Matrix4<float>* replayBuffer;
    int replayTail;
    int replayHead;

    // Maps the light's clip cube -1..1 onto the shadow map's 0..1.
    static const Matrix4<float> shadowBias;

    WorldObj(const char* name, geomdesc_t* description);
    WorldObj(const WorldObj&) = delete;
    WorldObj& operator=(const WorldObj&) = delete;
    virtual ~WorldObj();

    virtual void draw(renderctx_t* ctx);
    virtual void drawShadow(renderctx_t* ctx);
    virtual void drawPlain(renderctx_t* ctx);
    virtual void drawEdges(renderctx_t* ctx);
    virtual void onCollision(WorldObj* other);
    // Shows the pose recorded offset frames before the newest (offset <= 0).
    virtual void setReplayFrame(int offset);

    void addReplayBuffer();
    void recordReplayFrame();
    void setTransformFromOde(const dReal* R, const dReal* pos);
};
