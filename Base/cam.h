// Orbit camera: orbits a focus point at a distance, elevation and heading
// steered by "cameraControl" messages, and yields the view and projection
// matrices and the aiming direction. Main thread only.
//
// For now the camera registers its observer and keeps its matrices at the
// identity; the orbit comes later.
#pragma once

#include "Base/vmath.h"

extern float cam_distMin;
extern float cam_distMax;

void cam_init();
void cam_setProjection(bool shift, float aspect, float nearDist, float farDist);
void cam_onCameraControl(const char* msg);
void cam_update(float dt);
void cam_setFocus(vec3_t p);
void cam_setGoal(vec3_t p);
void cam_setHeading(float a);
void cam_setHeadingTarget(float a);
Matrix4<float> cam_getView();
Matrix4<float> cam_getProjection();
float cam_getDistance();
vec3_t cam_getBack();
vec3_t cam_aimDirection();
