// The Linux desktop shell on SDL2: command line, window and GL context,
// the event loop, key mapping, and the frame with its buffer swap.
//
// The only code that calls SDL's video, window and event functions. One
// thread: the main thread runs the loop with no sleep of its own; the swap
// interval paces it. Pointer coordinates handed to the views are window
// pixels with y counted up from the bottom row.
#pragma once

#include "platform/shellstate.h"

#include <SDL.h>

extern SDL_Window* sdl_window;
extern int sdl_width, sdl_height;

// Reads every "fs=<number>" argument (the last one counts); ignores the rest.
void sdl_parseArgs(int argc, char** argv);
// The view key name of an SDL key code, or null for keys the game ignores
// (ESC is handled by sdl_onKey itself).
const char* sdl_keyName(SDL_Keycode sym);
// The pointer that a mouse event at window pixel (x, y) becomes.
void sdl_pointer(int button, int x, int y, int* id, float* px, float* py);

// The lobby server as "host[:port]" (the environment's GRAVELHORN_LOBBY, when
// set): false, with the built-in setting kept, when it is not of that form.
bool sdl_lobbySetting(const char* setting);
bool sdl_createWindow(bool msaa);
void sdl_pollEvents();
void sdl_handleEvent(const SDL_Event& ev);
// One key event; repeat marks SDL's auto-repeats of a held key's key-down,
// which go to the views as repeats (ESC ignores them).
void sdl_onKey(SDL_Keycode sym, bool down, bool repeat = false);
// True while mouse motion looks around the scene (fullscreen, scene view
// on): the cursor is hidden and mouse buttons tap the scene at its centre.
bool sdl_mouseLookOn();
void sdl_drawFrame();
void sdl_step();
// Tells the lobby or the peer that the game is gone (the window closed,
// SIGINT or SIGTERM, which SDL turns into its quit event, or ESC on the
// menu), releases the controller, quits SDL and ends the process with the
// status.
[[noreturn]] void sdl_quit(int status);
// Start-up and the endless loop; returns 1 when SDL or the window cannot start.
int sdl_main(int argc, char** argv);
