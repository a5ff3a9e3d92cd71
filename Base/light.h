// Light camera: the orthographic view from the light that the shadow pass
// renders and the main pass samples. Main thread only.
//
// For now its matrices stay at the identity.
#pragma once

#include "Base/vmath.h"

void light_init();
void light_setOrtho(float half, float nearDist, float farDist);
void light_setPosition(vec3_t p);
void light_setTarget(vec3_t p);
void light_update(float dt);
Matrix4<float> light_getView();
Matrix4<float> light_getProjection();
vec3_t light_getPosition();
vec3_t light_getDirection();
