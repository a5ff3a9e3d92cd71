// Orbit camera: the one viewing camera. Its eye lies on a sphere around a
// focus point, at a distance, at an azimuth of heading + orbit around world Z
// (both 0: the eye is on the -X side looking toward +X) and at an elevation
// above the focus's horizontal plane (positive: looking down); it always
// looks at the focus with world Z up. Focus and heading are set directly or
// pulled toward a goal by PID controllers. "cameraControl" bus messages
// scale, turn and tilt it; cam_update builds, once per game frame, the eye
// (kept above a minimum height), the camera, view and projection matrices
// and the frustum's side planes. File-scope state, main thread only.
#pragma once

#include "Base/vmath.h"

// Bounds of the distance under "distScale"; the controller assigns them.
extern float cam_distMin;
extern float cam_distMax;

// Start values, gains, and the "cameraControl" observer. Once per run.
void cam_init();
// Back to the state at program start, before cam_init: the observer
// unregistered, every value as loaded (tests start each case from here).
void cam_reset();
// Perspective with a fixed vertical field of view of 54 degrees; shift moves
// the image down by a quarter (the game passes false).
void cam_setProjection(bool shift, float aspect, float nearDist, float farDist);
// The bus observer: applies distScale, orbitDelta, elevationDelta,
// distSetting, orbitSetting, elevationSetting and aspectRatio, in this order.
void cam_onCameraControl(const char* msg);
// One step of smoothing, then eye, matrices and side planes.
void cam_update(float dt);

void cam_setFocus(vec3_t p);         // focus := goal := p, no smoothing
void cam_setGoal(vec3_t p);          // the focus follows in later updates
void cam_setHeading(float a);        // heading := its target := a
void cam_setHeadingTarget(float a);  // the heading follows in later updates
void cam_setEye(vec3_t p);           // until the next update recomputes it
void cam_setMinHeight(float z);      // lowest world z of the eye
void cam_setFocusPid(float kp, float ki, float kd);   // new gains, no reset
void cam_setHeadingPid(float kp, float ki, float kd); // new gains, no reset

Matrix4<float> cam_getView(); // inverse of the camera matrix
Matrix4<float> cam_getProjection();
Matrix4<float> cam_getWorldMatrix();    // camera-to-world: right, up, back, eye
Matrix4<float> cam_getFocusRelMatrix(); // the camera matrix with the focus at the origin
// Column c (0..3) of the view matrix.
vec3_t cam_getViewColumn(int c);
float cam_getDistance();
float cam_getElevation();
float cam_getOrbit();
vec3_t cam_getRight();
vec3_t cam_getUp();
vec3_t cam_getBack(); // unit vector from the focus toward the eye
vec3_t cam_getEye();

// Unit aiming direction at the orbit azimuth alone, 0.4 rad above the view.
vec3_t cam_aimDirection();
// World point one unit in front of the eye on the ray through (x, y) in
// normalised device coordinates.
vec3_t cam_screenRay(float x, float y);
// True when the sphere lies wholly outside the left or the right side plane.
bool cam_isCulled(vec3_t point, float radius);
// Turns the orbit by itself so that the view swings toward dir.
void cam_autoOrbit(vec3_t dir, float deadZone, float dt);
