// Key-value store: the few values that survive between runs.
//
// Each key is one file named "<dir>/.<key>" (a hidden file of the data
// directory) whose whole contents are the value: an integer as its decimal
// text ("%d", no newline), or a string's bytes as given. No cache: every read
// opens the file, every write replaces it whole. A write goes to a temporary
// file that is then renamed over the key file, so a crash or a full disk
// never leaves a truncated value; a write that fails prints an "ERR" line.
// Paths are formed in 80 bytes (longer ones are cut). Main thread only.
#pragma once

// Sets the data directory; the pointer is kept, not copied.
void kv_init(const char* dir);
void kv_set_int(const char* key, int value);
void kv_set_str(const char* key, const char* value);
// The stored integer; 0 when there is no file or it does not hold a number.
int kv_get_int(const char* key);
// Copies the file's first line (at most size-1 bytes) into dst; returns its
// length. 0 and "" when there is no file.
int kv_get_str(const char* key, char* dst, int size);
