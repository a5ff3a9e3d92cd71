// Texture database: named RGBA textures loaded from the asset side
// libraries ("lib<name>.so" beside the game's executable, see
// Base/sidelib.h) and bound by name.
//
// A texture "foo" is three exported data symbols of its library: "foo", the
// pixels (RGBA, 8 bits a channel, premultiplied alpha, rows bottom first as
// glTexImage2D takes them), and the ints "foo_w" and "foo_h", its width and
// height. The library is open only while a load runs; once uploaded, the
// pixels live in the GL texture.
//
// What a load trusts of a library: the names it exports and the sizes the
// dynamic symbol table records for them (ELF st_size, read through
// dladdr1). A width or height symbol must hold an int; a width or height
// must be positive; the pixel symbol must hold at least width x height x 4
// bytes. A texture that fails any of these is not created (id 0, one
// "Could not get symbol" line) and the other names still load, so the GL
// never reads past what the library exports.
//
// Names are stored by pointer, not copied: pass string constants. Main
// thread only, with the GL context current.
#pragma once

constexpr int TXDB_MAX_SZ = 96;

// Entries in use, in load order.
extern int txdb_sz;

// Loads names[0..n-1] from the side library "lib<libname>.so"; returns how
// many textures were created. ids, when not null, receives each name's GL
// id, 0 for a name that did not load (untouched when the library does not
// open). appName is not read. The last texture created stays bound.
int txdb_load(const char* appName, const char* libname, const char** names, unsigned int* ids, int n);
// Binds the first texture of that name to GL_TEXTURE_2D on the active unit;
// an unknown name prints an error and leaves the binding as it was.
void txdb_bind(const char* name);
// True when a texture of that name is loaded.
bool txdb_has(const char* name);
// Deletes every texture and empties the table.
void txdb_clear();
// Prints the table on one line (a diagnostic).
void txdb_print();
