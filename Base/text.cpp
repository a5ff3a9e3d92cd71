#include "Base/text.h"

#include "Base/nfy.h"

void tty_init() { nfy_addObserver("TTY", tty_onTTY); }
void tty_onTTY(const char*) {}
void tty_clear() {}
void tty_hide() {}
void tty_print(const char*) {}
void tty_update(float) {}
void tty_draw(const char*, renderctx_t*) {}
void text_draw(const char*, renderctx_t*, const float[2], const float[2], const char*) {}
