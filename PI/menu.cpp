#include "PI/menu.h"

#include "Base/nfy.h"
#include "Base/text.h"

#include <cstdio>

int menu_selected = 0;
int menu_pausedLevel = -1;
bool menu_onlinePossible = false;

namespace {

const char* const levelNames[8] = {
    "bridge", "target practice", "drone", "combat practice", "dueling grounds", "over the hills", "hill climb",
    "fortress",
};

char scoreText[128];
char rankLine[40];

// Four console lines per entry: the online match, then the levels.
const char* descriptions[9][4] = {
    {"START AN ONLINE MATCH  AGAINST A LIVE", "OPPONENT.", "", rankLine},
    {"WE WILL START WITH THE BASICS.  CROSS", "THE BRIDGE WITHOUT HITTING PYLONS.", "", ""},
    {"TARGET PRACTICE ON STATIONARY TARGETS", "IS PRETTY EASY. AND THEY DO NOT SHOOT", "BACK.", ""},
    {"LET US SEE WHETHER YOU CAN HIT MOVING", "TARGETS AS WELL. GO SHOOT SOME DRONES", "ON THE GUNNERY RANGE.", ""},
    {"YOU SHOULD NOW BE READY FOR SOME REAL", "COMBAT PRACTICE WITH LIVE FIRE.", "", ""},
    {"I DARE YOU TO ENTER THE ARENA WE CALL", "THE DUELING GROUNDS.  WHERE TWO ENTER", "ONLY ONE WILL LEAVE ALIVE.",
     ""},
    {"OVER THE HILLS AND FAR AWAY.  CAPTURE", "THE ENEMY BATTALION BANNER BEFORE THE", "ENEMY CAPTURES YOURS.", ""},
    {"NEXT UP A HILL CLIMB. MAKE IT ALL THE", "WAY TO THE TOP AND BE ON THE LOOK OUT",
     "FOR ENEMY ARMOR DEFENDING THE GROUND.", ""},
    {"THIS LEVEL IS MORE PLAY THAN WORK BUT", "WILL REQUIRE SOME SUPERB DRIVING.  GO", "TAKE DOWN THE FORT.", ""},
};

} // namespace

void menu_init()
{
    menu_selected = 0;
    menu_pausedLevel = -1;
    scoreText[0] = 0;
    nfy_addObserver("menuOption", menu_onMenuOption);
    nfy_addObserver("menuGraphic", menu_onMenuGraphic);
    nfy_addObserver("endGame", menu_onEndGame);
}

void menu_load_resources() { menu_showDescription(); }

void menu_showDescription()
{
    const int group = menu_selected + 1;
    if (group < 0 || group > 8)
        return;
    for (const char* line : descriptions[group])
        tty_print(line);
    tty_update(2.0f);
}

void menu_selectNext()
{
    menu_selected = menu_selected + 1 > 7 ? -1 : menu_selected + 1;
    menu_showDescription();
}

void menu_setScoreText(int wins, int losses, const char* title)
{
    std::snprintf(scoreText, sizeof scoreText, "%d %s  %d %s", wins, wins == 1 ? "WIN" : "WINS", losses,
                  losses == 1 ? "LOSS" : "LOSSES");
    std::snprintf(rankLine, sizeof rankLine, "YOUR CURRENT RANK IS %s", title);
}

void menu_onMenuOption(const char* msg)
{
    char text[80];
    switch (nfy_getInt(msg, "index")) {
    case 0:
        menu_selected = menu_selected - 1 < -1 ? 7 : menu_selected - 1;
        menu_showDescription();
        break;
    case 1:
        if (menu_selected == menu_pausedLevel && menu_selected != -1) {
            std::snprintf(text, sizeof text, "restart nr=%d name=%s", menu_selected, levelNames[menu_selected]);
            nfy_post(text);
        }
        break;
    case 2:
        if (menu_selected == -1) {
            if (menu_onlinePossible)
                nfy_post("networkMatch nr=-1 name=online");
        } else {
            std::snprintf(text, sizeof text, "start nr=%d name=%s", menu_selected, levelNames[menu_selected]);
            nfy_post(text);
        }
        break;
    case 4:
        menu_selectNext();
        break;
    default:
        break;
    }
}

void menu_onMenuGraphic(const char*) {}
void menu_onEndGame(const char*) { menu_showDescription(); }
void menu_draw_graphic(renderctx_t*) {}
void menu_draw_buttons(renderctx_t*) {}
void menu_draw_text(renderctx_t*) {}
void menu_draw_labels(renderctx_t*) {}
