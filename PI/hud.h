// HUD: the pause button, the steering and accelerator widgets, the
// camera-select button, the rank icons and the gun sight. Main thread only.
//
// For now the HUD keeps its settings from the bus and draws nothing.
#pragma once

#include "Base/shader.h"

void hud_init();
void hud_load_resources();
void hud_gunsight_init();
void hud_gunsight_exit();
void hud_exit();
void hud_reset();
void hud_onSteer(const char* msg);
void hud_onAccelcontrol(const char* msg);
void hud_onVehicleSwitch(const char* msg);
void hud_draw_pause(renderctx_t* ctx);
void hud_draw_accelerator(renderctx_t* ctx);
void hud_draw_steer(renderctx_t* ctx);
void hud_draw_camsel(renderctx_t* ctx, bool mode);
void hud_draw_rank(renderctx_t* ctx, int rank, float x);
void hud_draw_gunsight(renderctx_t* ctx);
void hud_draw_aim(renderctx_t* ctx);
void hud_draw_outcome(renderctx_t* ctx, bool won);
