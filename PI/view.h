// Screen views and input: twelve rectangles laid out for the window, their
// enabled flags (which decide the screen on show), and the translation of
// pointers, keys and mouse look into the game's bus messages.
// Main thread only.
//
// For now every view covers the whole window and input is not yet turned
// into messages.
#pragma once

#define VIEWCOUNT 12

// The views by number.
enum {
    VIEW_MENUGRAPHIC = 0,
    VIEW_MENUBUTTONS = 1,
    VIEW_TUTORIAL = 2,
    VIEW_LOBBY = 3,
    VIEW_PAUSE = 4,
    VIEW_STEER = 5,
    VIEW_ACCEL = 6,
    VIEW_CAMSEL = 7,
    VIEW_RANKS = 8,
    VIEW_FLAGS = 9,
    VIEW_SCENE = 10,
    VIEW_CONSOLE = 11,
};

// A view's rectangle in pixels, y counted up from the bottom of the window.
struct rect_t {
    int x, y, w, h;
};

extern bool viewEnabled[VIEWCOUNT];
extern bool gamepadActive;

void view_init();
void view_layout(int width, int height);
rect_t view_rect(int nr);
void view_setBottomInset(int y);
void view_touchDown(int count, int index, const int* ids, const float* xs, const float* ys);
void view_touchMove(int count, int index, const int* ids, const float* xs, const float* ys);
void view_touchUp(int count, int index, const int* ids);
void view_touchCancel(int count, int index, const int* ids);
void view_mouseLook(float dx, float dy);
void view_key(const char* name, bool down);
void view_update(float dt);
void view_axis(const char* name, float value);
void view_button(const char* name, bool down);
void view_onVehicleSwitch(const char* msg);
