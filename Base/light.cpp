#include "Base/light.h"

namespace {
Matrix4<float> light_view;
Matrix4<float> light_projection;
vec3_t light_position = {0.0f, 0.0f, 50.0f};
vec3_t light_target = {0.0f, 0.0f, 0.0f};
} // namespace

void light_init()
{
    light_view = Matrix4<float>();
    light_projection = Matrix4<float>();
    light_position = {0.0f, 0.0f, 50.0f};
    light_target = {0.0f, 0.0f, 0.0f};
}
void light_setOrtho(float, float, float) {}
void light_setPosition(vec3_t p) { light_position = p; }
void light_setTarget(vec3_t p) { light_target = p; }
void light_update(float) {}
Matrix4<float> light_getView() { return light_view; }
Matrix4<float> light_getProjection() { return light_projection; }
vec3_t light_getPosition() { return light_position; }
vec3_t light_getDirection() { return normalize(light_target - light_position); }
