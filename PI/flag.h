// Country flags: one screen quad that draws a cell of the flag atlas.
// Main thread only.
//
// For now nothing is drawn.
#pragma once

#include "Base/shader.h"

#include <cstdint>

void flag_init();
void flag_exit();
void flag_draw(renderctx_t* ctx, const float* translation, const float* rotx, const float* roty, const float* uv);
void flag_drawForIp(uint32_t ip, renderctx_t* ctx, const float* translation, const float* rotx, const float* roty);
