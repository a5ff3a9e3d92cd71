#include "Base/cam.h"

#include "Base/nfy.h"

float cam_distMin = 2.0f;
float cam_distMax = 18.0f;

namespace {
Matrix4<float> cam_view;
Matrix4<float> cam_projection;
float cam_distance = 5.0f;
} // namespace

void cam_init() { nfy_addObserver("cameraControl", cam_onCameraControl); }
void cam_setProjection(bool, float, float, float) {}
void cam_onCameraControl(const char*) {}
void cam_update(float) {}
void cam_setFocus(vec3_t) {}
void cam_setGoal(vec3_t) {}
void cam_setHeading(float) {}
void cam_setHeadingTarget(float) {}
Matrix4<float> cam_getView() { return cam_view; }
Matrix4<float> cam_getProjection() { return cam_projection; }
float cam_getDistance() { return cam_distance; }
vec3_t cam_getBack() { return {0.0f, 0.0f, 1.0f}; }
vec3_t cam_aimDirection() { return {1.0f, 0.0f, 0.0f}; }
