// Where the side libraries (textures and sound samples) are found.
//
// The libraries are code the game loads into itself, so they come from the
// directory of the game's own executable, never from the working directory,
// which whoever starts the game may fill with anything. Main thread only.
#pragma once

// The directory to load side libraries from; null (the default) means the
// executable's own directory. Tests point it at a directory of their own.
extern const char* sidelib_dir;

// Writes "<dir>/lib<name>.so" into out; false when it does not fit or the
// executable's directory cannot be found.
bool sidelib_path(char* out, int size, const char* libname);
