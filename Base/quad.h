// Screen quad: one vertex buffer holding a unit square (-1 to 1 on both
// axes, texture v = 1 at the top) that the Hud program rotates, scales and
// shifts to draw any named texture as a rectangle: every HUD widget, menu
// picture and button is one quad_draw. Main thread only, with the GL
// context current.
#pragma once

#include "Base/shader.h"

// Creates the buffer when there is none; a zero id from GL stops the
// program ("vbo").
void quad_init();
// Deletes the buffer when there is one.
void quad_exit();
// Draws the texture of that name (bound through the texture database on
// unit 0). A corner (x, y) of the square lands at clip coordinates
// (x rotx[0] + y rotx[1] + translation[0], x roty[0] + y roty[1] +
// translation[1]): rotx = (w, 0), roty = (0, h), translation = (cx, cy)
// is an upright rectangle of half-size w x h centred at (cx, cy). The Hud
// program must be current; blending and depth state are the caller's.
// Leaves attributes 0 and 1 disabled and no array buffer bound.
void quad_draw(const char* texname, renderctx_t* ctx, const float translation[2], const float rotx[2],
               const float roty[2]);

// The buffer's GL id, 0 when there is none.
GLuint quad_buffer();
