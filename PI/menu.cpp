#include "PI/menu.h"

#include "Base/nfy.h"

int menu_selected = 0;
int menu_pausedLevel = -1;
bool menu_onlinePossible = false;

void menu_init()
{
    menu_selected = 0;
    menu_pausedLevel = -1;
    nfy_addObserver("menuOption", menu_onMenuOption);
    nfy_addObserver("menuGraphic", menu_onMenuGraphic);
    nfy_addObserver("endGame", menu_onEndGame);
}

void menu_load_resources() {}
void menu_showDescription() {}
void menu_selectNext()
{
    menu_selected = menu_selected >= 7 ? -1 : menu_selected + 1;
    menu_showDescription();
}
void menu_setScoreText(int, int, const char*) {}
void menu_onMenuOption(const char*) {}
void menu_onMenuGraphic(const char*) {}
void menu_onEndGame(const char*) { menu_showDescription(); }
void menu_draw_graphic(renderctx_t*) {}
void menu_draw_buttons(renderctx_t*) {}
void menu_draw_text(renderctx_t*) {}
void menu_draw_labels(renderctx_t*) {}
