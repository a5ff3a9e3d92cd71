/*
 * Runs the menu's ring of nine entries. The "menuOption" observer and menu_selectNext move
 * menu_selected between -1 (the online match) and 0..7, and each move prints that entry's four
 * description lines on the console. The option handler also posts "start", "restart" or
 * "networkMatch" messages that carry the selected number and level name. menu_buttons and
 * menu_label work out what the bar and the label show without touching GL, and the draw functions
 * turn that into quads and text, skipping any texture the last load did not deliver.
 */
#include "PI/menu.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "Base/quad.h"
#include "Base/text.h"
#include "Base/txdb.h"

#include <cctype>
#include <cstdio>
#include <cstring>

int menu_selected = 0;
int menu_pausedLevel = -1;
bool menu_onlinePossible = false;

namespace {

const char* const levelNames[8] = {
    "bridge", "target practice", "drone", "combat practice", "dueling grounds", "over the hills", "hill climb",
    "fortress",
};

// Written by menu_setScoreText and shown as the label while the online entry is selected;
// menu_init empties it.
char scoreText[128];
// The online entry's fourth description line points at this buffer, so the console prints whatever
// menu_setScoreText wrote last.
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

// The pictures, in load order, and whether the last load delivered each.
const char* pictureNames[2] = {"worldmap", "levelimg"};
// The order matters: load writes buttonLoaded by the same index.
const char* buttonNames[4] = {"menunext", "menuplay", "menuprev", "menurestart"};
bool pictureLoaded[2];
bool buttonLoaded[4];

char label[128]; // the score text, or a level name of at most 79 characters

// Loads names from the library and marks which arrived; returns the count.
int load(const char* lib, const char** names, bool* loaded, int n)
{
    // Four slots cover both loads, which are two pictures and four buttons.
    unsigned int ids[4] = {0, 0, 0, 0}; // untouched when the library does not open
    const int numLoaded = txdb_load("vantor", lib, names, ids, n);
    for (int i = 0; i < n; ++i)
        loaded[i] = ids[i] != 0;
    // This is txdb_load's own count, which callers compare with n; loaded[] comes from the ids.
    return numLoaded;
}

// One line naming every texture that did not load.
void sayMissing(const char** names, const bool* loaded, int n)
{
    // len grows by what snprintf wanted to write, so after an overflow it passes sizeof list, the
    // check fails and nothing more is appended.
    char list[128];
    int len = 0;
    list[0] = 0;
    for (int i = 0; i < n; ++i)
        if (!loaded[i] && len < int(sizeof list))
            len += std::snprintf(list + len, sizeof list - size_t(len), "%s%s", len ? ", " : "", names[i]);
    logline("ERR The menu has no %s: it draws without them.", list);
}

// Searches both name lists; a name in neither counts as not loaded, so drawQuad skips it.
bool loadedTexture(const char* name)
{
    for (int i = 0; i < 2; ++i)
        if (std::strcmp(pictureNames[i], name) == 0)
            return pictureLoaded[i];
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(buttonNames[i], name) == 0)
            return buttonLoaded[i];
    return false;
}

// A quad of that texture, only when the texture and the quad buffer exist.
void drawQuad(renderctx_t* ctx, const char* name, float x, float sx, float sy)
{
    if (!loadedTexture(name) || quad_buffer() == 0)
        return;
    // An unrotated quad centred at (x, 0) with half-sizes sx and sy.
    const float t[2] = {x, 0.0f}, rx[2] = {sx, 0.0f}, ry[2] = {0.0f, sy};
    quad_draw(name, ctx, t, rx, ry);
}

// The -1 test matters because the online entry (-1) would otherwise match "no paused level" (-1)
// and offer a restart.
bool restartOffered() { return menu_selected == menu_pausedLevel && menu_selected != -1; }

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

void menu_load_resources()
{
    // The description is printed before the loads, so the console shows text even when a library
    // fails.
    menu_showDescription();
    int numLoaded = load("assetslvl", pictureNames, pictureLoaded, 2);
    if (numLoaded != 2) {
        logline("ERR ASSERT FAILED at %s(%d):  %s", __FILE__, __LINE__, "numLoaded==2");
        sayMissing(pictureNames, pictureLoaded, 2);
    }
    const int sz = 4;
    numLoaded = load("assetsbut", buttonNames, buttonLoaded, sz);
    if (numLoaded != sz) {
        logline("ERR ASSERT FAILED at %s(%d):  %s", __FILE__, __LINE__, "numLoaded==sz");
        sayMissing(buttonNames, buttonLoaded, sz);
    }
}

void menu_showDescription()
{
    // Entry -1 maps to row 0 (online) and level n to row n+1; a selection outside -1..7 prints
    // nothing.
    const int group = menu_selected + 1;
    if (group < 0 || group > 8)
        return;
    for (const char* line : descriptions[group])
        tty_print(line);
    tty_update(2.0f);
}

void menu_selectNext()
{
    // 7 wraps to -1, and -1 steps to 0, closing the ring.
    menu_selected = menu_selected + 1 > 7 ? -1 : menu_selected + 1;
    menu_showDescription();
}

void menu_setScoreText(int wins, int losses, const char* title)
{
    // Uses singular words for a count of 1: 1 win and 3 losses give "1 WIN  3 LOSSES".
    std::snprintf(scoreText, sizeof scoreText, "%d %s  %d %s", wins, wins == 1 ? "WIN" : "WINS", losses,
                  losses == 1 ? "LOSS" : "LOSSES");
    std::snprintf(rankLine, sizeof rankLine, "YOUR CURRENT RANK IS %s", title);
}

void menu_onMenuOption(const char* msg)
{
    char text[80];
    // Index 0 steps back, 1 restarts, 2 plays and 4 steps forward; any other index is ignored.
    switch (nfy_getInt(msg, "index")) {
    case 0:
        // -1 wraps back to 7.
        menu_selected = menu_selected - 1 < -1 ? 7 : menu_selected - 1;
        menu_showDescription();
        break;
    case 1:
        // This is the same condition as restartOffered, so a restart is posted only while the
        // restart button is offered.
        if (menu_selected == menu_pausedLevel && menu_selected != -1) {
            std::snprintf(text, sizeof text, "restart nr=%d name=%s", menu_selected, levelNames[menu_selected]);
            nfy_post(text);
        }
        break;
    case 2:
        if (menu_selected == -1) {
            // Without online play, pressing play on the online entry posts nothing.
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
// After a game ends, the current entry's description is printed again.
void menu_onEndGame(const char*) { menu_showDescription(); }
const char* menu_picture() { return menu_selected == -1 ? "worldmap" : "levelimg"; }

int menu_buttons(menu_button_t out[4])
{
    int n = 0;
    // Previous and next are always present. Play appears for a level, or for the online entry when
    // online play is possible. Restart appears only for the paused level; for example, with level
    // 3 both selected and paused, four buttons are returned.
    out[n++] = {"menuprev", -0.8f};
    out[n++] = {"menunext", 0.8f};
    if (menu_selected != -1 || menu_onlinePossible)
        out[n++] = {"menuplay", 0.0f};
    if (restartOffered())
        out[n++] = {"menurestart", -0.4f};
    return n;
}

const char* menu_label(float pos[2], const char** align)
{
    // Cleared first, so a stale text never shows.
    label[0] = 0;
    if (menu_selected == -1) {
        std::snprintf(label, sizeof label, "%s", scoreText);
        pos[0] = 1.0f;
        *align = "right";
    } else if (menu_selected >= 0 && menu_selected <= 7) {
        // Names are capped at 79 characters, then uppercased byte by byte; the unsigned char cast
        // keeps toupper's argument valid.
        std::snprintf(label, sizeof label, "%.79s", levelNames[menu_selected]);
        for (char* c = label; *c; ++c)
            *c = char(std::toupper(static_cast<unsigned char>(*c)));
        pos[0] = -1.0f;
        *align = "left";
    } else {
        // For an out-of-range selection the label stays empty, so menu_draw_labels draws nothing.
        pos[0] = -1.0f;
        *align = "left";
    }
    pos[1] = 0.9f;
    return label;
}

bool menu_hasTexture(const char* name) { return loadedTexture(name); }

void menu_draw_graphic(renderctx_t* ctx) { drawQuad(ctx, menu_picture(), 0.0f, 1.0f, 1.0f); }

void menu_draw_buttons(renderctx_t* ctx)
{
    // The buttons are drawn with blending off.
    glDisable(GL_BLEND);
    menu_button_t buttons[4];
    const int n = menu_buttons(buttons);
    for (int i = 0; i < n; ++i)
        drawQuad(ctx, buttons[i].texture, buttons[i].x, 0.1f, 0.5f);
}

void menu_draw_text(renderctx_t* ctx) { tty_draw("tty", ctx); }

void menu_draw_labels(renderctx_t* ctx)
{
    float pos[2];
    const char* align = "left";
    const char* text = menu_label(pos, &align);
    if (!text[0])
        return;
    const float cell[2] = {0.025f, 0.1f};
    text_draw(text, ctx, pos, cell, align);
}
