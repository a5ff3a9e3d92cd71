/*
 * Holds the one orbit camera in file-scope variables and turns them into matrices. cam_init sets
 * the start values and gains and registers cam_onCameraControl, which edits distance, orbit and
 * elevation from bus messages. The setters move focus, goal, heading and its target. cam_update
 * steps the focus and heading controllers toward goal and headingTarget. It then places the eye,
 * lifts it to minHeight, and rebuilds camMatrix, its inverse viewMatrix, the side-plane normals
 * and focusRelMatrix. The getters, cam_screenRay and cam_isCulled read what the last cam_update
 * left, and cam_reset undoes cam_init, observer included.
 */
#include "Base/cam.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "Base/pid.h"

#include <cfloat>
#include <cmath>

// Only the distScale path clamps to this range; distSetting assigns any value.
float cam_distMin = 10.0f;
float cam_distMax = 1100.0f;

namespace {

const double PI = 3.14159265358979323846;
// Cotangent and tangent of half the vertical field of view (27 degrees).
const float COT_HALF_FOVY = 1.9626104f;
const float TAN_HALF_FOVY = 0.5095255f;
// The delta path keeps the elevation just short of straight up or down.
const double ELEVATION_LIMIT = 1.5704821675295375; // 0.9998 * pi / 2
const float ELEVATION_CLAMP = 1.5704821f;

// focus is the smoothed point the eye orbits and looks at; goal is where focusPid pulls it.
vec3_t focus = {0.0f, 0.0f, 0.0f};
vec3_t goal = {0.0f, 0.0f, 0.0f};
// heading (controller-driven) and orbit (message-driven) add up to the eye's azimuth.
float heading = 0.0f;
float headingTarget = 0.0f;
float orbit = 0.0f;
float elevation = 0.0f;
float distance = 0.0f;
float minHeight = -0.12f;
vec3_t eye = {0.0f, 0.0f, 0.0f};
Matrix4<float> camMatrix;
Matrix4<float> viewMatrix;
Matrix4<float> projection;
// Horizontal field of view used for the side planes; rewritten by cam_setProjection from the
// aspect.
float fovx = 0.9424778f;
pidctl3_t focusPid = {};
pidctl_t headingPid = {};
pidctl_t autoOrbitPid = {};
float autoOrbitRate = 0.0f;
// World-space outward normals of the left and right frustum planes; these defaults hold until the
// first cam_update.
vec3_t leftNormal = {-1.0f, 0.0f, 0.0f};
vec3_t rightNormal = {1.0f, 0.0f, 0.0f};
Matrix4<float> focusRelMatrix;

// Offset of the eye from the focus for the current angles and distance.
vec3_t eyeOffset()
{
    // Example: heading = orbit = elevation = 0 gives ce = 1 and an offset of (-distance, 0, 0), so
    // the eye sits on the -X side.
    const float az = heading + orbit;
    const float ce = std::cos(elevation);
    return distance * vec3_t{-ce * std::cos(az), -ce * std::sin(az), std::sin(elevation)};
}

// Columns right, up, back (unit vector toward the eye) and position, for a
// frame that looks along -back with world Z as the up reference.
Matrix4<float> lookFrame(vec3_t toEye, vec3_t position)
{
    const vec3_t back = normalize(toEye);
    // Zero length when back lies along world Z; the elevation clamp in cam_onCameraControl keeps
    // delta moves off that case.
    const vec3_t right = normalize(cross(vec3_t{0.0f, 0.0f, 1.0f}, back));
    const vec3_t up = cross(back, right);
    const vec3_t cols[4] = {right, up, back, position};
    Matrix4<float> m;
    // Column-major storage: column c fills data[4c..4c+3], and only the position column gets w =
    // 1.
    for (int c = 0; c < 4; ++c) {
        m.data[4 * c + 0] = cols[c].x;
        m.data[4 * c + 1] = cols[c].y;
        m.data[4 * c + 2] = cols[c].z;
        m.data[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
    }
    return m;
}

// A field counts as present unless nfy_getFloat returned -FLT_MAX or below; the observer skips
// absent fields.
bool present(float v) { return v > -FLT_MAX; }

} // namespace

void cam_init()
{
    focus = {0.0f, 0.0f, 0.0f};
    goal = {0.0f, 0.0f, 0.0f};
    heading = 0.0f;
    headingTarget = 0.0f;
    orbit = 2.5f;
    elevation = 0.16f;
    distance = 8.0f;
    eye = {-4.0f, 0.0f, 1.4f};
    projection = Matrix4<float>();

    focusPid.kp = -0.07f;
    focusPid.ki = -0.06f;
    focusPid.kd = -0.008f;
    pid3_reset(&focusPid);

    headingPid.kp = -0.05f;
    headingPid.ki = -0.05f;
    headingPid.kd = -0.01f;
    headingPid.angular = true;
    pid_reset(&headingPid);

    autoOrbitPid.kp = -0.03f;
    autoOrbitPid.ki = -0.06f;
    autoOrbitPid.kd = -0.05f;
    autoOrbitPid.angular = false;
    pid_reset(&autoOrbitPid);
    autoOrbitRate = 0.0f;

    // cam_reset removes this observer, so cam_init must run again after a reset.
    nfy_addObserver("cameraControl", cam_onCameraControl);
}

void cam_reset()
{
    nfy_removeObserver("cameraControl", cam_onCameraControl);
    cam_distMin = 10.0f;
    cam_distMax = 1100.0f;
    focus = goal = eye = {0.0f, 0.0f, 0.0f};
    heading = headingTarget = orbit = elevation = distance = 0.0f;
    minHeight = -0.12f;
    camMatrix = viewMatrix = projection = focusRelMatrix = Matrix4<float>();
    fovx = 0.9424778f;
    focusPid = {};
    headingPid = {};
    autoOrbitPid = {};
    autoOrbitRate = 0.0f;
    leftNormal = {-1.0f, 0.0f, 0.0f};
    rightNormal = {1.0f, 0.0f, 0.0f};
}

void cam_setProjection(bool shift, float aspect, float nearDist, float farDist)
{
    Matrix4<float> p;
    for (int i = 0; i < 16; ++i)
        p.data[i] = 0.0f;
    // Column-major: data[9] is row 1, column 2, and data[11] = -1 makes clip w equal to minus the
    // eye-space z.
    p.data[0] = COT_HALF_FOVY / aspect;
    p.data[5] = COT_HALF_FOVY;
    p.data[9] = shift ? -0.25f : 0.0f;
    // These two entries map eye depth -nearDist to -1 and -farDist to +1 after the divide.
    p.data[10] = (farDist + nearDist) / (nearDist - farDist);
    p.data[14] = 2.0f * farDist * nearDist / (nearDist - farDist);
    p.data[11] = -1.0f;
    projection = p;
    // Example: aspect 2 gives 2 * atan(1.019), about 1.59 rad.
    fovx = 2.0f * std::atan(aspect * TAN_HALF_FOVY);
}

void cam_onCameraControl(const char* msg)
{
    // The fields apply in this order, so distSetting overrides a distScale in the same message.
    const float distScale = nfy_getFloat(msg, "distScale");
    if (present(distScale))
        distance = std::fmin(cam_distMax, std::fmax(cam_distMin, distance * distScale));

    const float orbitDelta = nfy_getFloat(msg, "orbitDelta");
    if (present(orbitDelta)) {
        // A single correction of 2 * pi; example: orbit 3.0 plus 0.5 gives 3.5, which becomes
        // about -2.78.
        double o = orbit + orbitDelta;
        if (o > PI)
            o -= 2.0 * PI;
        if (o < -PI)
            o += 2.0 * PI;
        orbit = float(o);
    }

    const float elevationDelta = nfy_getFloat(msg, "elevationDelta");
    if (present(elevationDelta)) {
        elevation += elevationDelta;
        // The comparison is done in double against the double limit; past it, the float clamp
        // value is stored.
        if (double(elevation) > ELEVATION_LIMIT)
            elevation = ELEVATION_CLAMP;
        if (double(elevation) < -ELEVATION_LIMIT)
            elevation = -ELEVATION_CLAMP;
    }

    const float distSetting = nfy_getFloat(msg, "distSetting");
    if (present(distSetting))
        distance = distSetting;

    const float orbitSetting = nfy_getFloat(msg, "orbitSetting");
    if (present(orbitSetting))
        orbit = orbitSetting;

    const float elevationSetting = nfy_getFloat(msg, "elevationSetting");
    if (present(elevationSetting))
        elevation = elevationSetting;

    const float aspectRatio = nfy_getFloat(msg, "aspectRatio");
    // A new aspect rebuilds the projection with near 0.1, far 150 and no shift.
    if (present(aspectRatio))
        cam_setProjection(false, aspectRatio, 0.1f, 150.0f);
}

void cam_update(float dt)
{
    // The controllers' corrections are per step: added once, no dt factor.
    focus = focus + pid3_update(&focusPid, focus, goal, dt);

    // The heading is wrapped back into [-pi, pi] after each correction; example: 3.1 plus 0.1
    // becomes about -3.08.
    double h = heading + pid_update(&headingPid, dt, heading, headingTarget);
    if (h < -PI)
        h += 2.0 * PI;
    if (h > PI)
        h -= 2.0 * PI;
    heading = float(h);

    // The unlimited offset also places the focus-relative frame.
    const vec3_t offset = eyeOffset();
    eye = focus + offset;

    // The eye keeps its horizontal place and is raised to minHeight. elevation is rewritten to
    // match, so the next frame's eyeOffset starts from the lifted angle. Example: focus.z 0,
    // horizontal distance 8 and minHeight 1 give elevation atan2(1, 8), about 0.124.
    if (minHeight > eye.z) {
        const float dx = eye.x - focus.x;
        const float dy = eye.y - focus.y;
        elevation = std::atan2(minHeight - focus.z, std::sqrt(dx * dx + dy * dy));
        eye.z = minHeight;
    }

    // Built from the lifted eye, unlike focusRelMatrix below, which uses the unlifted offset.
    camMatrix = lookFrame(eye - focus, eye);
    mat4_inverse(viewMatrix, camMatrix);

    // Outward normals of the vertical side planes, from camera to world space.
    const vec3_t right = camMatrix.column(0);
    const vec3_t up = camMatrix.column(1);
    const vec3_t back = camMatrix.column(2);
    // In camera space the side normals are (-1, 0, t) and (1, 0, t) divided by s, which makes them
    // unit length. Example: fovx = pi/2 gives t = 1 and nl of about (-0.707, 0, 0.707).
    const float t = std::tan(fovx * 0.5f);
    const float s = std::sqrt(1.0f + t * t);
    const vec3_t nl = {-1.0f / s, 0.0f, t / s};
    const vec3_t nr = {1.0f / s, 0.0f, t / s};
    leftNormal = right * nl.x + up * nl.y + back * nl.z;
    rightNormal = right * nr.x + up * nr.y + back * nr.z;

    focusRelMatrix = lookFrame(offset, offset);
}

void cam_setFocus(vec3_t p)
{
    focus = p;
    goal = p;
    pid3_reset(&focusPid);
}

void cam_setGoal(vec3_t p) { goal = p; }

void cam_setHeading(float a)
{
    heading = a;
    headingTarget = a;
    pid_reset(&headingPid);
}

void cam_setHeadingTarget(float a) { headingTarget = a; }
void cam_setEye(vec3_t p) { eye = p; }
void cam_setMinHeight(float z) { minHeight = z; }

void cam_setFocusPid(float kp, float ki, float kd)
{
    focusPid.kp = kp;
    focusPid.ki = ki;
    focusPid.kd = kd;
}

void cam_setHeadingPid(float kp, float ki, float kd)
{
    headingPid.kp = kp;
    headingPid.ki = ki;
    headingPid.kd = kd;
}

Matrix4<float> cam_getView() { return viewMatrix; }
Matrix4<float> cam_getProjection() { return projection; }
Matrix4<float> cam_getWorldMatrix() { return camMatrix; }
Matrix4<float> cam_getFocusRelMatrix() { return focusRelMatrix; }

vec3_t cam_getViewColumn(int c)
{
    // Index 3 is the translation column.
    GH_CHECK(c >= 0 && c < 4);
    return viewMatrix.column(c);
}

float cam_getDistance() { return distance; }
float cam_getElevation() { return elevation; }
float cam_getOrbit() { return orbit; }
vec3_t cam_getRight() { return camMatrix.column(0); }
vec3_t cam_getUp() { return camMatrix.column(1); }
vec3_t cam_getBack() { return camMatrix.column(2); }
vec3_t cam_getEye() { return eye; }

vec3_t cam_aimDirection()
{
    // Uses orbit alone, not heading + orbit, and tilts 0.4 rad less than the elevation.
    const float a = elevation - 0.4f;
    const float ca = std::cos(a);
    return {std::cos(orbit) * ca, std::sin(orbit) * ca, -std::sin(a)};
}

vec3_t cam_screenRay(float x, float y)
{
    // Dividing by the projection's scale entries turns device x and y into slopes at depth 1, so
    // the point lies one unit along -back.
    return eye + cam_getRight() * (x / projection.data[0]) + cam_getUp() * (y / projection.data[5]) - cam_getBack();
}

bool cam_isCulled(vec3_t point, float radius)
{
    const vec3_t q = point - eye;
    // Only the two vertical side planes are tested; no near, far, top or bottom culling.
    return dot(leftNormal, q) > radius || dot(rightNormal, q) > radius;
}

void cam_autoOrbit(vec3_t dir, float deadZone, float dt)
{
    // c is the cosine between back and dir, and values inside the dead zone count as aligned.
    float c = dot(cam_getBack(), dir);
    if (std::fabs(c) < deadZone)
        c = 0.0f;
    const float r = pid_update(&autoOrbitPid, dt, c, 0.0f);
    // The controller output changes the rate, which is accumulated, so orbit keeps turning until
    // the rate settles. Unlike the orbitDelta path, no wrap to [-pi, pi] is applied here.
    autoOrbitRate -= r;
    orbit += autoOrbitRate * dt;
}
