// Country lookup: an IPv4 address or host name to its two-letter country
// code, and a code to its cell of the flag atlas texture "flagatlas".
//
// Everything works offline from constant tables compiled into the program:
// the build generates them (tools/countrygen) from the IP-to-country data of
// the geoip-database package and from the atlas list in
// tools/countrygen/atlas.txt.
//
// The atlas is a square of 16 x 16 cells; atlas index i lies in column
// i mod 16 from the left and row i div 16 from the top. A cell is given by
// its lower-left corner (u, v) in texture coordinates (v counts up from the
// bottom edge), shifted by 1/1024 up and to the right; the flag drawer spans
// 1/16 from there.
//
// Result buffer: ip2country and host2ostrel return a pointer to ONE static
// 3-byte buffer (two letters and a NUL) that every lookup overwrites. A
// caller that needs a code after the next lookup copies it first. This, and
// the resolver behind host2ostrel, make the lookups main-thread only and not
// reentrant.
#pragma once

#include <cstdint>

// The cell of the code's flag in (*u, *v); returns 0. A code without a flag
// ("01", "zz" itself, an empty text, anything not in the atlas list, or a
// null pointer) gets the cell of "zz" and returns 1.
int country_atlas_coords(const char* code, float* u, float* v);

// The code of the range that holds ip (IPv4, host byte order) and its cell.
// Returns the static result buffer.
const char* ip2country(uint32_t ip, float* u, float* v);

// host is a dotted IPv4 address (taken as it is, without a name lookup) or a
// host name, resolved with gethostbyname. A name that does not resolve logs
// "gethostbyname: <reason>" on standard error and gives "zz" and its cell.
// Returns the static result buffer.
const char* host2ostrel(const char* host, float* u, float* v);

// The generated tables.
//
// Ranges: country_rangeStart holds country_rangeCount IPv4 addresses (host
// byte order), strictly ascending, the first 0. Range i covers start[i] up
// to start[i+1] - 1; the last runs to 255.255.255.255. Its code is the two
// bytes country_rangeCode[2i], [2i+1] (no separators, no terminators):
// lower-case letters, "zz" where the data knows no country, and "01" for
// the private ranges 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
extern const int country_rangeCount;
extern const uint32_t country_rangeStart[];
extern const char country_rangeCode[];

// Atlas list: the codes in the order of the flags in the atlas, "zz" last
// (at index country_atlasCount - 1).
extern const int country_atlasCount;
extern const char* const country_atlas[];
