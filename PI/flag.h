// Country flags: draws one cell of the flag atlas texture "flagatlas" as a
// textured screen quad with the Hud program. Main thread only, with the GL
// context current.
//
// flag_init creates the quad's vertex buffer and flag_exit deletes it; the
// controller runs them at every initialisation and release, so a window
// resize recreates the buffer in the new context.
#pragma once

#include "Base/shader.h"

#include <cstdint>

void flag_init();
// Deletes the buffer when it exists; a second call does nothing.
void flag_exit();

// Draws the 1/16 x 1/16 atlas cell whose lower-left corner is uv (as the
// country lookup gives it) over the square (-1, -1) to (1, 1), which the Hud
// program maps to the screen: x = dot(p, rotx) + translation.x,
// y = dot(p, roty) + translation.y. Expects the Hud program in use (ctx
// holding its uniform locations) and blending as the caller wants it.
// Leaves texture unit 0 active with "flagatlas" bound (or, when the texture
// database lacks it, whatever was bound there), attributes 0 and 1 disabled
// and no array buffer bound.
void flag_draw(renderctx_t* ctx, const float* translation, const float* rotx, const float* roty, const float* uv);

// The flag of the country that holds ip (IPv4, host byte order).
void flag_drawForIp(uint32_t ip, renderctx_t* ctx, const float* translation, const float* rotx, const float* roty);

// The quad's buffer object, 0 while none exists (for diagnostics and tests).
GLuint flag_buffer();
