// The notification bus.
//
// A message is one line of text: a name, then blank-separated key=value
// items. nfy_post calls, synchronously and in table order, every observer
// whose registered name begins with the message's first word. There is no
// queue and no copy: observers get the poster's pointer for the duration of
// the call, and may post in turn (nested posts finish before the outer loop
// goes on). Capacity: NFY_MAX_SZ observers; removal moves the last entry into
// the freed slot. Names are stored by pointer: register string constants.
// Main thread only; no lock.
#pragma once

#include <climits>
#include <cfloat>

#define NFY_MAX_SZ 64

typedef void (*nfy_observer_t)(const char* msg);

// False when the same (name, fn) pair is already registered or the table is full.
bool nfy_addObserver(const char* name, nfy_observer_t fn);
// False when no entry with that fn and name text exists.
bool nfy_removeObserver(const char* name, nfy_observer_t fn);
// Returns the number of observer calls made.
int nfy_post(const char* msg);

// Key lookups. A key is found as plain text anywhere after the first word,
// so a key that is part of another key must come first in a message.
int nfy_getInt(const char* msg, const char* key);     // INT_MIN when absent
float nfy_getFloat(const char* msg, const char* key); // -FLT_MAX when absent
void nfy_getStr(const char* msg, const char* key, char* dst, int dstlen); // "" when absent
bool nfy_beginsWith(const char* msg, const char* prefix);

// Number of registered observers (for diagnostics and tests).
int nfy_observerCount();
