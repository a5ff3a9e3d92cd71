#include "PI/flag.h"

void flag_init() {}
void flag_exit() {}
void flag_draw(renderctx_t*, const float*, const float*, const float*, const float*) {}
void flag_drawForIp(uint32_t, renderctx_t*, const float*, const float*, const float*) {}
