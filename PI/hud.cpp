#include "PI/hud.h"

#include "Base/nfy.h"

namespace {
float hud_steerSetting = 0.0f;
float hud_accelSetting = 0.0f;
} // namespace

void hud_init()
{
    hud_steerSetting = 0.0f;
    hud_accelSetting = 0.0f;
    nfy_addObserver("steer", hud_onSteer);
    nfy_addObserver("accelcontrol", hud_onAccelcontrol);
    nfy_addObserver("vehicleSwitch", hud_onVehicleSwitch);
}

void hud_load_resources() {}
void hud_gunsight_init() {}
void hud_gunsight_exit() {}
void hud_exit() { hud_gunsight_exit(); }
void hud_reset()
{
    hud_steerSetting = 0.0f;
    hud_accelSetting = 0.0f;
}
void hud_onSteer(const char* msg) { hud_steerSetting = nfy_getFloat(msg, "setting"); }
void hud_onAccelcontrol(const char* msg) { hud_accelSetting = nfy_getFloat(msg, "setting"); }
void hud_onVehicleSwitch(const char*) {}
void hud_draw_pause(renderctx_t*) {}
void hud_draw_accelerator(renderctx_t*) {}
void hud_draw_steer(renderctx_t*) {}
void hud_draw_camsel(renderctx_t*, bool) {}
void hud_draw_rank(renderctx_t*, int, float) {}
void hud_draw_gunsight(renderctx_t*) {}
void hud_draw_aim(renderctx_t*) {}
void hud_draw_outcome(renderctx_t*, bool) {}
