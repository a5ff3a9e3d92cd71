// Menu: a ring of nine entries (the online match, then the eight levels),
// their descriptions on the console, the play/restart buttons and the score
// line. Main thread only.
//
// The pictures come from the side libraries "assetslvl" and "assetsbut".
// One that did not load is not drawn (the load names the missing ones in
// one line); the menu keeps browsing, describing and starting entries, and
// its console text and label need no texture.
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

// What the draws show, without GL. The picture's texture name:
const char* menu_picture();
// The bar's buttons in drawing order (at most 4): texture and centre x of
// a quad of half-size 0.1 x 0.5; returns the count.
struct menu_button_t {
    const char* texture;
    float x;
};
int menu_buttons(menu_button_t out[4]);
// The label over the picture: its text ("" for none), where it starts
// (pos, bottom edge) and its alignment ("left" or "right").
const char* menu_label(float pos[2], const char** align);
// Whether the last load delivered that menu texture.
bool menu_hasTexture(const char* name);
