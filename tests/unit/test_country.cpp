// The country lookup: the generated tables' form, the atlas cells, range
// lookups checked against the tables' own rows, private and dotted
// addresses, and host names that do not resolve.
#include "ip2ostrel/src/ip2ostrel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr float ZZ_U = 0.1259765625f;   // the "zz" cell: column 2, bottom row
constexpr float ZZ_V = 0.0009765625f;

std::string rangeCode(int i)
{
    return std::string(country_rangeCode + 2 * i, 2);
}

// One past the last address of range i.
uint64_t rangeEnd(int i)
{
    return i + 1 < country_rangeCount ? uint64_t(country_rangeStart[i + 1]) : uint64_t(1) << 32;
}

std::string dotted(uint32_t ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return text;
}

bool isPrivate(uint32_t ip)
{
    return (ip >> 24) == 10 || (ip >> 20) == 0xAC1 || (ip >> 16) == 0xC0A8;
}

TEST(CountryTables, RangesStartAtZeroAscendAndCarryLowerCaseCodes)
{
    ASSERT_GT(country_rangeCount, 1);
    EXPECT_EQ(country_rangeStart[0], 0u);
    std::set<std::string> codes;
    for (int i = 0; i < country_rangeCount; ++i) {
        if (i > 0) {
            ASSERT_LT(country_rangeStart[i - 1], country_rangeStart[i]) << "range " << i;
        }
        const std::string code = rangeCode(i);
        if (code != "01") {
            ASSERT_TRUE(std::islower(static_cast<unsigned char>(code[0])) &&
                        std::islower(static_cast<unsigned char>(code[1])))
                << "range " << i << " has code \"" << code << "\"";
        }
        codes.insert(code);
    }
    // Real data: many countries, not a stand-in.
    EXPECT_GT(codes.size(), 200u);
}

TEST(CountryTables, PrivateRangesAndOnlyTheyCarry01)
{
    for (int i = 0; i < country_rangeCount; ++i) {
        const bool inside = isPrivate(country_rangeStart[i]);
        EXPECT_EQ(rangeCode(i) == "01", inside) << "range " << i << " at " << dotted(country_rangeStart[i]);
        // A range never straddles the edge of a private network.
        EXPECT_EQ(isPrivate(uint32_t(rangeEnd(i) - 1)), inside) << "range " << i;
    }
}

TEST(CountryTables, AtlasListEndsWithZzAfterAscendingCodes)
{
    ASSERT_GE(country_atlasCount, 2);
    ASSERT_LE(country_atlasCount, 256);   // a 16 x 16 texture
    EXPECT_STREQ(country_atlas[country_atlasCount - 1], "zz");
    for (int i = 0; i + 1 < country_atlasCount; ++i) {
        ASSERT_EQ(std::string(country_atlas[i]).size(), 2u) << i;
        if (i > 0) {
            EXPECT_LT(std::string(country_atlas[i - 1]), std::string(country_atlas[i])) << i;
        }
    }
}

TEST(CountryAtlas, CellsOfCodes)
{
    struct Case {
        const char* code;
        int result;
        float u, v;
    };
    const Case cases[] = {
        {"ad", 0, 0.0009765625f, 0.9384765625f},   // index 0: top-left cell
        {"ae", 0, 0.0634765625f, 0.9384765625f},   // index 1: next column
        {"az", 0, 0.0009765625f, 0.8759765625f},   // index 16: next row down
        {"zw", 0, 0.0634765625f, 0.0009765625f},   // index 241: bottom row
        {"re", 1, ZZ_U, ZZ_V},                     // in the data, no flag
        {"01", 1, ZZ_U, ZZ_V},
        {"zz", 1, ZZ_U, ZZ_V},
        {"", 1, ZZ_U, ZZ_V},
        {"a", 1, ZZ_U, ZZ_V},                      // prefixes and longer texts
        {"adx", 1, ZZ_U, ZZ_V},                    // are no codes
        {"AD", 1, ZZ_U, ZZ_V},
        {nullptr, 1, ZZ_U, ZZ_V},
    };
    for (const Case& c : cases) {
        float u = -1, v = -1;
        EXPECT_EQ(country_atlas_coords(c.code, &u, &v), c.result) << (c.code ? c.code : "(null)");
        EXPECT_EQ(u, c.u) << (c.code ? c.code : "(null)");
        EXPECT_EQ(v, c.v) << (c.code ? c.code : "(null)");
    }
}

TEST(CountryAtlas, EveryFlagHasACellOfItsOwn)
{
    std::set<std::pair<float, float>> cells;
    for (int i = 0; i + 1 < country_atlasCount; ++i) {
        float u, v;
        ASSERT_EQ(country_atlas_coords(country_atlas[i], &u, &v), 0) << country_atlas[i];
        EXPECT_EQ(u, float(i % 16) / 16 + 1.0f / 1024) << country_atlas[i];
        EXPECT_EQ(v, float(15 - i / 16) / 16 + 1.0f / 1024) << country_atlas[i];
        cells.insert({u, v});
    }
    EXPECT_EQ(int(cells.size()), country_atlasCount - 1);
    EXPECT_EQ(cells.count({ZZ_U, ZZ_V}), 0u);
}

// Both ends of every range give that range's code and cell.
TEST(CountryLookup, EveryRangeFromFirstToLastAddress)
{
    for (int i = 0; i < country_rangeCount; ++i) {
        const std::string code = rangeCode(i);
        float cu, cv;
        country_atlas_coords(code.c_str(), &cu, &cv);
        for (uint32_t ip : {country_rangeStart[i], uint32_t(rangeEnd(i) - 1)}) {
            float u = -1, v = -1;
            const char* got = ip2country(ip, &u, &v);
            ASSERT_EQ(std::string(got), code) << dotted(ip) << " in range " << i;
            ASSERT_EQ(u, cu) << dotted(ip);
            ASSERT_EQ(v, cv) << dotted(ip);
        }
    }
    float u, v;
    EXPECT_EQ(std::string(ip2country(0xFFFFFFFFu, &u, &v)), rangeCode(country_rangeCount - 1));
}

TEST(CountryLookup, PrivateAddressesGive01AndTheZzCell)
{
    const char* inside[] = {"10.0.0.0", "10.255.255.255", "172.16.0.0", "172.20.1.2", "172.31.255.255",
                            "192.168.0.0", "192.168.1.1", "192.168.255.255"};
    for (const char* host : inside) {
        in_addr a{};
        ASSERT_EQ(inet_pton(AF_INET, host, &a), 1);
        float u = -1, v = -1;
        EXPECT_STREQ(ip2country(ntohl(a.s_addr), &u, &v), "01") << host;
        EXPECT_EQ(u, ZZ_U) << host;
        EXPECT_EQ(v, ZZ_V) << host;
    }
    const char* outside[] = {"9.255.255.255", "11.0.0.0", "172.15.255.255", "172.32.0.0", "192.167.255.255",
                             "192.169.0.0"};
    for (const char* host : outside) {
        in_addr a{};
        ASSERT_EQ(inet_pton(AF_INET, host, &a), 1);
        float u, v;
        EXPECT_STRNE(ip2country(ntohl(a.s_addr), &u, &v), "01") << host;
    }
}

// A dotted address is read in network order: pick a row whose address,
// read with its bytes the wrong way round, lies in another country.
TEST(CountryLookup, DottedAddressesNeedNoResolver)
{
    int row = -1;
    for (int i = country_rangeCount / 2; i < country_rangeCount && row < 0; ++i) {
        const uint32_t ip = country_rangeStart[i];
        float u, v;
        const std::string code = rangeCode(i);
        if (code != "zz" && code != "01" && std::string(ip2country(__builtin_bswap32(ip), &u, &v)) != code)
            row = i;
    }
    ASSERT_GE(row, 0);
    const uint32_t ip = country_rangeStart[row];
    float u = -1, v = -1, cu, cv;
    country_atlas_coords(rangeCode(row).c_str(), &cu, &cv);
    EXPECT_EQ(std::string(host2ostrel(dotted(ip).c_str(), &u, &v)), rangeCode(row)) << dotted(ip);
    EXPECT_EQ(u, cu);
    EXPECT_EQ(v, cv);

    EXPECT_STREQ(host2ostrel("192.168.1.1", &u, &v), "01");
    EXPECT_EQ(u, ZZ_U);
    EXPECT_EQ(std::string(host2ostrel("0.0.0.0", &u, &v)), rangeCode(0));
    EXPECT_EQ(std::string(host2ostrel("255.255.255.255", &u, &v)), rangeCode(country_rangeCount - 1));
}

TEST(CountryLookup, UnresolvableHostGivesZz)
{
    float u, v;
    ip2country(0x0A000001u, &u, &v);   // leave "01" and its cell behind
    u = v = -1;
    CaptureStderr();
    const char* code = host2ostrel("no-such-host.invalid", &u, &v);
    const std::string err = GetCapturedStderr();
    EXPECT_STREQ(code, "zz");
    EXPECT_EQ(u, ZZ_U);
    EXPECT_EQ(v, ZZ_V);
    EXPECT_EQ(err.rfind("gethostbyname: ", 0), 0u) << err;
}

// A name goes through the resolver and then the same byte-order turn as a
// dotted address; "localhost" needs no network.
TEST(CountryLookup, ResolvedNameGivesTheCodeOfItsAddress)
{
    const hostent* he = gethostbyname("localhost");
    if (!he || he->h_addrtype != AF_INET)
        GTEST_SKIP() << "this system does not resolve localhost to IPv4";
    uint32_t net;
    std::memcpy(&net, he->h_addr_list[0], sizeof net);
    float u, v, eu, ev;
    const std::string expected = ip2country(ntohl(net), &eu, &ev);
    EXPECT_EQ(std::string(host2ostrel("localhost", &u, &v)), expected);
    EXPECT_EQ(u, eu);
    EXPECT_EQ(v, ev);
}

// Every lookup writes the one static buffer: callers copy before the next.
TEST(CountryLookup, LookupsShareOneResultBuffer)
{
    float u, v;
    const char* first = ip2country(0x0A000001u, &u, &v);
    const char* second = host2ostrel("no-such-host.invalid", &u, &v);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "zz");
    const char* third = host2ostrel("192.168.0.1", &u, &v);
    EXPECT_EQ(third, first);
    EXPECT_STREQ(first, "01");
}

} // namespace
