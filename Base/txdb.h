// Texture database: named RGBA textures loaded from the asset side
// libraries ("./lib<name>.so") and bound by name. Main thread only, with the
// GL context current.
//
// For now no side library exists yet: nothing loads and binding does nothing.
#pragma once

// Loads names[0..n-1] from the side library; returns how many textures were
// created (ids, when not null, receives their GL ids).
int txdb_load(const char* appName, const char* libname, const char** names, unsigned int* ids, int n);
void txdb_bind(const char* name);
void txdb_clear();
void txdb_print();
