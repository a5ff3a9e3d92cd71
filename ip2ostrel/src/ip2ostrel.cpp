#include "ip2ostrel/src/ip2ostrel.h"

namespace {
char country_code[3] = "zz";
} // namespace

int country_atlas_coords(const char*, float* u, float* v)
{
    *u = 0.0f;
    *v = 0.0f;
    return 1;
}

const char* ip2country(uint32_t, float* u, float* v)
{
    country_atlas_coords("zz", u, v);
    return country_code;
}

const char* host2ostrel(const char*, float* u, float* v)
{
    country_atlas_coords("zz", u, v);
    return country_code;
}
