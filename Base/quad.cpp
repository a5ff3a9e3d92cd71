#include "Base/quad.h"

void quad_init() {}
void quad_exit() {}
void quad_draw(const char*, renderctx_t*, const float[2], const float[2], const float[2]) {}
