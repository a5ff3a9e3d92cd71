// Light camera: the scene's one light, modelled as a camera that stands at a
// position and looks at a target through an orthographic box. Its view and
// projection render the shadow map and its position and direction feed the
// lit shading. The world +Y axis is the up reference, so a light straight
// above its target (where the game always puts it) is well defined; a light
// at its target or straight along Y from it is not.
//
// The setters only mark the matrices out of date; light_update rebuilds the
// light and view matrices once when needed. The projection is rebuilt by
// light_setOrtho itself. File-scope state, main thread only.
#pragma once

#include "Base/vmath.h"

// Identity matrices, position (0, 0, 50), target (0, 0, 0), then the box
// light_setOrtho(40, 10, 290). The view stays the identity until the next
// light_update.
void light_init();
// Back to the state at program start, before light_init: identity matrices,
// position and target at the origin (tests start each case from here).
void light_reset();
// Orthographic box: x and y from -half to half, depth from nearDist to
// farDist in front of the light (along its -Z). half != 0, farDist != nearDist.
void light_setOrtho(float half, float nearDist, float farDist);
void light_setPosition(vec3_t p);
void light_setTarget(vec3_t p);
// Rebuilds the light and view matrices when a setter ran since the last
// rebuild; dt is not used.
void light_update(float dt);
// The view matrix of the last rebuild (inverse of the light-to-world matrix).
Matrix4<float> light_getView();
Matrix4<float> light_getProjection();
vec3_t light_getPosition();
// normalize(target - position) from the current target and position.
vec3_t light_getDirection();
