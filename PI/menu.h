// Menu: a ring of nine entries (the online match, then the eight levels),
// their descriptions on the console, the play/restart buttons and the score
// line. Main thread only.
//
// For now the menu browses, describes and starts entries but draws nothing.
#pragma once

#include "Base/shader.h"

extern int menu_selected;       // -1 the online entry, 0..7 the levels
extern int menu_pausedLevel;    // -1 none
extern bool menu_onlinePossible;

void menu_init();
void menu_load_resources();
void menu_showDescription();
void menu_selectNext();
void menu_setScoreText(int wins, int losses, const char* title);
void menu_onMenuOption(const char* msg);
void menu_onMenuGraphic(const char* msg);
void menu_onEndGame(const char* msg);
void menu_draw_graphic(renderctx_t* ctx);
void menu_draw_buttons(renderctx_t* ctx);
void menu_draw_text(renderctx_t* ctx);
void menu_draw_labels(renderctx_t* ctx);
