// Shell state that the platform-independent code reads.
#pragma once

// Non-zero when the game runs in a fullscreen-desktop window with mouse look.
extern int sdl_fullscreen;
