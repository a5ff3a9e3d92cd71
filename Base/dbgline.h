// Debug lines: world-space segments collected for visual debugging (the
// sensors add one per ray) and drawn over the scene with the Edge program.
// Capacity: DBGLINE_MAX_POINTS end points (half as many segments); further
// segments are dropped. Main thread only.
#pragma once

#include "Base/shader.h"
#include "Base/vmath.h"

#define DBGLINE_MAX_POINTS 512

void dbgline_add(vec3_t from, vec3_t to);
void dbgline_clear();
void dbgline_reset();
// The caller makes the Edge program current and sets its colour and width.
void dbgline_draw(renderctx_t* ctx);
int dbgline_count();
const vec3_t* dbgline_points();
