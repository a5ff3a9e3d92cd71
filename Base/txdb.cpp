#include "Base/txdb.h"

int txdb_load(const char*, const char*, const char**, unsigned int*, int) { return 0; }
void txdb_bind(const char*) {}
void txdb_clear() {}
void txdb_print() {}
