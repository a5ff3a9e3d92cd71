// Wave database: named sound waves found in a sound side library
// ("lib<name>.so" beside the game's executable, see Base/sidelib.h), kept
// as a pointer to their samples and a length, for the sound engine to play
// in place.
//
// A wave "foo" is two exported data symbols of its library: "foo_dat", the
// samples (signed 16-bit little-endian PCM at 11025 Hz, stereo waves
// interleaved left first), and the int "foo_len", the number of 16-bit
// values (a stereo wave counts both channels). Nothing is copied: the
// library stays open for the rest of the run.
//
// What a load trusts of a library: the names it exports and the sizes the
// dynamic symbol table records for them (ELF st_size, read through
// dladdr1). A length symbol must hold an int with a positive value, and the
// data symbol must hold at least that many 16-bit values, suitably aligned.
// A wave that fails any of these is not added (one "Could not get symbol"
// line) and the other names still load, so the mixer never reads past what
// the library exports.
//
// Names are stored by pointer, not copied: pass string constants. Main
// thread only.
#pragma once

constexpr int WAVDB_MAX_SZ = 64;

// Entries in use, in load order.
extern int wavdb_sz;

// Loads names[0..n-1] from the side library "lib<libname>.so"; returns how
// many waves were added. appName and the int pointer are not read.
int wavdb_load(const char* appName, const char* libname, const char** names, int* unused, int n);
// Sets len and data from the first entry of that name; an unknown name
// prints an error and leaves both untouched.
void wavdb_lookup(const char* name, int* len, const void** data);
// Prints the table on one line (a diagnostic).
void wavdb_print();
