// Country lookup: an IPv4 address or host name to its two-letter country
// code, and a code to its cell of the flag atlas.
//
// For now every address is "zz" and every code gets the "zz" cell.
#pragma once

#include <cstdint>

// 0 when the code has a flag of its own; 1 when not (u, v then give "zz").
int country_atlas_coords(const char* code, float* u, float* v);
const char* ip2country(uint32_t ip, float* u, float* v);
const char* host2ostrel(const char* host, float* u, float* v);
