// Screen views and input: twelve rectangles laid out for the window, their
// enabled flags (which decide the screen on show), and the translation of
// pointers, keys, mouse look and gamepad input into the game's bus messages.
//
// Coordinates are window pixels with the origin at the bottom-left corner
// and y growing upwards. A pointer goes to the lowest-numbered enabled view
// whose rectangle contains it, both edges included. Pointers on the scene
// view become camera touches: a one-finger drag orbits the camera, two
// fingers pinch-zoom, and a release whose net movement is at most 4 pixels
// along each axis fires. The steer panel and the accelerator turn drags into
// steering and throttle; the held keys are integrated in view_update.
// Malformed input (no pointers, an index outside the arrays, negative ids,
// coordinates that are not finite) is ignored.
//
// Main thread only; messages are posted synchronously on the bus.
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

// Only enabled views take pointers; the controller switches them with the
// screens. Views 8, 9 and 11 only give the controller rectangles to draw in.
extern bool viewEnabled[VIEWCOUNT];
// Set by every gamepad call, cleared by view_layout: while set the on-screen
// driving widgets are not drawn.
extern bool gamepadActive;
// The menu screen has been drawn since it was last switched on (the frame
// function keeps it). Until then the menu takes no press: a key or click
// made as the game gave way to it, before the player could see it, does
// nothing there.
extern bool view_menuOnScreen;

// Once, before anything else: the "vehicleSwitch" observer, views 0 and 1
// (the menu) enabled and every other one disabled, no pointer recorded.
void view_init();
// Back to the state at program start, before view_init: the observer
// unregistered, no view enabled or laid out, no pointer, key or stick held
// (tests start each case from here).
void view_reset();
// The twelve rectangles for a window of that size; clears gamepadActive.
void view_layout(int width, int height);
// Rectangle of view nr (0..VIEWCOUNT-1; anything else stops the program).
rect_t view_rect(int nr);
// Lifts the button bar, steer panel and accelerator to y until the next layout.
void view_setBottomInset(int y);
// Pointer ids[index] went down at (xs[index], ys[index]); the arrays hold
// all count current pointers.
void view_touchDown(int count, int index, const int* ids, const float* xs, const float* ys);
// Any of the count pointers may have moved; index is not used.
void view_touchMove(int count, int index, const int* ids, const float* xs, const float* ys);
// Pointer ids[index] went up; a cancel has the same effect. A tap on the
// scene fires only while the scene still shows: a press made in the game
// and let go on the menu does nothing there.
void view_touchUp(int count, int index, const int* ids);
void view_touchCancel(int count, int index, const int* ids);
// Relative mouse motion in pixels (dy positive upwards): camera orbit and elevation.
void view_mouseLook(float dx, float dy);
// Named keys "up", "dn", "le", "ri", "+", "-", " " and "enter": a press
// (down) or a release. A host that cannot tell auto-repeats apart may pass
// each of them as another press.
void view_key(const char* name, bool down);
// An auto-repeat of a held key: the same as its press, except on the menu
// when the key was pressed before the menu showed (a player still firing
// or steering as the game gives way to it): the menu acts only on presses
// made while it shows, and on their repeats.
void view_keyRepeat(const char* name);
// Once per game frame: integrates the held keys and posts the controls
// (only while the accelerator is enabled and the tutorial overlay is not).
void view_update(float dt);
// Gamepad axes "LX", "RX", "RY", "LT", "RT" and button "BUT-X".
void view_axis(const char* name, float value);
void view_button(const char* name, bool down);
// Observer of "vehicleSwitch vehicle=%s": enables the driving widgets for
// the truck and neutralises the controls.
void view_onVehicleSwitch(const char* msg);
