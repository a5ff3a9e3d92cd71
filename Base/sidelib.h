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

// Reading a side library. Each message is one line beginning with prefix
// ("" or "ERR ") so that each database keeps its own wording.

// Opens the library at path, trying twice; null (with a "Could not load"
// line for each try) when it does not open.
void* sidelib_open(const char* path, const char* prefix);
// Bytes the library's dynamic symbol table records for the object at addr;
// -1 when addr is not the start of a symbol whose size the table knows.
long long sidelib_exportedSize(const void* addr);
// The symbol's address, or null with a "Could not get symbol" line.
const void* sidelib_symbol(void* lib, const char* symname, const char* path, const char* prefix);
// An exported int holding a positive value (a width, height or length,
// named by what in the message); 0 with a "Could not get symbol" line
// otherwise.
int sidelib_positiveInt(void* lib, const char* symname, const char* path, const char* prefix, const char* what);
