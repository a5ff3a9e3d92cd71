/*
 * Holds the light's position, target and matrices in file-scope variables. The setters and
 * light_setOrtho clear light_valid, and light_update rebuilds the light-to-world frame and its
 * inverse only then. The getters return whatever the last rebuild produced, except
 * light_getDirection, which is computed fresh.
 */
#include "Base/light.h"

namespace {

vec3_t light_target = {0.0f, 0.0f, 0.0f};
vec3_t light_position = {0.0f, 0.0f, 0.0f};
Matrix4<float> light_matrix; // light-to-world: columns right, up, back, position
Matrix4<float> light_view;   // world-to-light
Matrix4<float> light_projection;
bool light_valid = false; // light_view matches target and position

} // namespace

void light_init()
{
    light_matrix = Matrix4<float>();
    light_view = Matrix4<float>();
    light_projection = Matrix4<float>();
    light_position = {0.0f, 0.0f, 50.0f};
    light_target = {0.0f, 0.0f, 0.0f};
    // This also leaves light_valid false, so the first light_update builds the view.
    light_setOrtho(40.0f, 10.0f, 290.0f);
}

void light_reset()
{
    light_matrix = light_view = light_projection = Matrix4<float>();
    light_position = light_target = {0.0f, 0.0f, 0.0f};
    light_valid = false;
}

void light_setOrtho(float half, float nearDist, float farDist)
{
    Matrix4<float> p;
    // Equals 1 / half; example: half 40 gives 0.025.
    p.at(0, 0) = 2.0f / (2.0f * half);
    p.at(1, 1) = 2.0f / (2.0f * half);
    p.at(0, 3) = 0.0f;
    p.at(1, 3) = 0.0f;
    // Maps light-space z from -nearDist to -1 and -farDist to +1; light_init's 10 and 290 give
    // -2/280 here.
    p.at(2, 2) = -2.0f / (farDist - nearDist);
    p.at(2, 3) = -(farDist + nearDist) / (farDist - nearDist);
    light_projection = p;
    light_valid = false;
}

void light_setPosition(vec3_t p)
{
    light_position = p;
    light_valid = false;
}

void light_setTarget(vec3_t p)
{
    light_target = p;
    light_valid = false;
}

void light_update(float)
{
    if (light_valid)
        return;
    const vec3_t back = normalize(light_position - light_target);
    // Zero when back lies along Y. Example: a light straight above gives back (0, 0, 1), right (1,
    // 0, 0) and up (0, 1, 0).
    const vec3_t right = normalize(vec3_t{back.z, 0.0f, -back.x}); // cross((0, 1, 0), back)
    const vec3_t up = cross(back, right);
    const vec3_t cols[4] = {right, up, back, light_position};
    Matrix4<float> m;
    for (int c = 0; c < 4; ++c) {
        m.at(0, c) = cols[c].x;
        m.at(1, c) = cols[c].y;
        m.at(2, c) = cols[c].z;
        m.at(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    light_matrix = m;
    mat4_inverse(light_view, light_matrix);
    light_valid = true;
}

Matrix4<float> light_getView() { return light_view; }
Matrix4<float> light_getProjection() { return light_projection; }
vec3_t light_getPosition() { return light_position; }
// Computed from position and target directly, so it reflects a setter even before light_update
// rebuilds the view.
vec3_t light_getDirection() { return normalize(light_target - light_position); }
