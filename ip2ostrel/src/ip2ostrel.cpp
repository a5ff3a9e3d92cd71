#include "ip2ostrel/src/ip2ostrel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

char resultCode[3] = "zz";

constexpr float CELL = 0.0625f;             // 1/16 of the atlas
constexpr float NUDGE = 1.0f / 1024.0f;     // shift into the cell

void cellOf(int index, float* u, float* v)
{
    *u = float(index % 16) * CELL + NUDGE;
    *v = float(15 - index / 16) * CELL + NUDGE;
}

// The "zz" flag is the atlas list's last entry.
void unknownCell(float* u, float* v)
{
    cellOf(country_atlasCount - 1, u, v);
}

} // namespace

int country_atlas_coords(const char* code, float* u, float* v)
{
    if (code) {
        for (int i = 0; i < country_atlasCount - 1; ++i) {
            if (std::strcmp(code, country_atlas[i]) == 0) {
                cellOf(i, u, v);
                return 0;
            }
        }
    }
    unknownCell(u, v);
    return 1;
}

const char* ip2country(uint32_t ip, float* u, float* v)
{
    // The last range whose start is <= ip. The first start is 0, so there
    // always is one.
    const uint32_t* first = country_rangeStart;
    const uint32_t* last = country_rangeStart + country_rangeCount;
    const int range = int(std::upper_bound(first, last, ip) - first) - 1;

    resultCode[0] = country_rangeCode[2 * range];
    resultCode[1] = country_rangeCode[2 * range + 1];
    resultCode[2] = '\0';
    country_atlas_coords(resultCode, u, v);
    return resultCode;
}

const char* host2ostrel(const char* host, float* u, float* v)
{
    // A dotted address needs no resolver.
    in_addr addr{};
    if (inet_pton(AF_INET, host, &addr) == 1)
        return ip2country(ntohl(addr.s_addr), u, v);

    const hostent* he = gethostbyname(host);
    if (!he || he->h_addrtype != AF_INET || !he->h_addr_list || !he->h_addr_list[0]) {
        // The resolver reports through h_errno, not errno, so say its reason.
        std::fprintf(stderr, "gethostbyname: %s\n", he ? "no IPv4 address" : hstrerror(h_errno));
        std::strcpy(resultCode, "zz");
        unknownCell(u, v);
        return resultCode;
    }
    uint32_t netOrder;
    std::memcpy(&netOrder, he->h_addr_list[0], sizeof netOrder);
    return ip2country(ntohl(netOrder), u, v);
}
