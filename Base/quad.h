// Screen quad: one vertex buffer holding a unit square that the Hud program
// rotates, scales and shifts to draw a textured widget. Main thread only.
//
// For now the quad draws nothing.
#pragma once

#include "Base/shader.h"

void quad_init();
void quad_exit();
void quad_draw(const char* texname, renderctx_t* ctx, const float translation[2], const float rotx[2],
               const float roty[2]);
