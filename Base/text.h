// Stroke text and the four-line teletype console. Main thread only.
//
// For now nothing is drawn; printed lines are kept for the console.
#pragma once

#include "Base/shader.h"

void tty_init();
void tty_onTTY(const char* msg);
void tty_clear();
void tty_hide();
void tty_print(const char* text);
void tty_update(float dt);
void tty_draw(const char* name, renderctx_t* ctx);
void text_draw(const char* text, renderctx_t* ctx, const float pos[2], const float cell[2], const char* align);
