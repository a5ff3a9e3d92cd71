// countrygen: builds the country lookup's constant tables.
//
//   countrygen <GeoIP.dat> <atlas.txt> <output.cpp>
//
// <GeoIP.dat> is a legacy country database (Debian's geoip-database package
// installs one as /usr/share/GeoIP/GeoIP.dat), read through libGeoIP. The
// generator walks the whole IPv4 space in the database's own blocks and
// writes one range per run of addresses with the same code:
//   - codes become lower case;
//   - anything that is not two letters (the database's "--" for unknown
//     addresses and its special "A1", "A2", "O1") becomes "zz", the code of
//     no known country;
//   - 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16 become "01", whatever
//     the database says;
//   - neighbouring ranges with the same code merge.
// The first range starts at 0 and the last runs to 255.255.255.255.
//
// <atlas.txt> lists the flag atlas's codes in atlas order ('#' comments,
// codes separated by blanks and line ends): unique two-letter lower-case
// codes in ascending order, then "zz" last, at most 256 in all.
//
// The output defines the tables that ip2ostrel/src/ip2ostrel.h declares.
// Needs no network. Exits non-zero with a message on stderr on any problem.

#include <GeoIP.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t SPACE = uint64_t(1) << 32;

[[noreturn]] void fail(const std::string& msg)
{
    std::cerr << "countrygen: " << msg << "\n";
    std::exit(1);
}

bool isLetterCode(const std::string& code)
{
    return code.size() == 2 && std::islower(static_cast<unsigned char>(code[0])) &&
           std::islower(static_cast<unsigned char>(code[1]));
}

// The address space as a map from range start to code; every key starts a
// range that runs to the next key.
using RangeMap = std::map<uint64_t, std::string>;

// Gives [lo, hi) the code, keeping what lies around it.
void paint(RangeMap& ranges, uint64_t lo, uint64_t hi, const std::string& code)
{
    if (hi < SPACE) {
        auto after = ranges.upper_bound(hi);
        --after;                       // the range that holds hi
        const std::string tail = after->second;
        ranges.erase(ranges.lower_bound(lo), ranges.lower_bound(hi));
        ranges[hi] = tail;
    } else {
        ranges.erase(ranges.lower_bound(lo), ranges.end());
    }
    ranges[lo] = code;
}

RangeMap readDatabase(const char* path)
{
    GeoIP* gi = GeoIP_open(path, GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
    if (!gi)
        fail(std::string("cannot open the country database ") + path +
             " (Debian package geoip-database)");
    if (GeoIP_database_edition(gi) != GEOIP_COUNTRY_EDITION)
        fail(std::string(path) + " is not an IPv4 country database");

    RangeMap ranges;
    std::string previous;
    for (uint64_t ip = 0; ip < SPACE;) {
        GeoIPLookup gl{};
        int id = GeoIP_id_by_ipnum_gl(gi, static_cast<unsigned long>(ip), &gl);
        if (ip == 0) {
            // libGeoIP answers address 0 without walking the tree; 0 shares
            // the block of address 1 unless that block is a single address.
            GeoIPLookup next{};
            const int nextId = GeoIP_id_by_ipnum_gl(gi, 1ul, &next);
            gl.netmask = next.netmask < 32 ? next.netmask : 32;
            id = next.netmask < 32 ? nextId : 0;
        }
        if (gl.netmask < 1 || gl.netmask > 32)
            fail("the database gave a bad block size");
        const char* raw = id > 0 ? GeoIP_code_by_id(id) : nullptr;
        std::string code = raw ? raw : "";
        for (char& c : code)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!isLetterCode(code))
            code = "zz";
        if (code != previous)
            ranges[ip] = code;
        previous = code;
        const uint64_t size = uint64_t(1) << (32 - gl.netmask);
        ip = (ip & ~(size - 1)) + size;
    }
    GeoIP_delete(gi);
    return ranges;
}

std::vector<std::string> readAtlas(const char* path)
{
    std::ifstream in(path);
    if (!in)
        fail(std::string("cannot read ") + path);
    std::vector<std::string> codes;
    std::string line;
    int lineNr = 0;
    while (std::getline(in, line)) {
        ++lineNr;
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string code;
        while (words >> code) {
            if (!isLetterCode(code))
                fail(std::string(path) + ":" + std::to_string(lineNr) + ": \"" + code +
                     "\" is not a two-letter lower-case code");
            codes.push_back(code);
        }
    }
    if (codes.empty() || codes.back() != "zz")
        fail(std::string(path) + ": the list must end with \"zz\"");
    if (codes.size() > 256)
        fail(std::string(path) + ": more codes than the 16 x 16 atlas holds");
    for (size_t i = 1; i + 1 < codes.size(); ++i)
        if (!(codes[i - 1] < codes[i]))
            fail(std::string(path) + ": \"" + codes[i] + "\" is out of order or repeated");
    return codes;
}

void writeTables(const char* path, const char* dbPath, const char* atlasPath, const RangeMap& ranges,
                 const std::vector<std::string>& atlas)
{
    std::ofstream out(path);
    if (!out)
        fail(std::string("cannot write ") + path);

    out << "// Generated by tools/countrygen from " << dbPath << " and " << atlasPath
        << ". Do not edit.\n"
           "// The IP-to-country data: GeoLite data created by MaxMind (see docs/THIRD-PARTY.md).\n"
           "#include \"ip2ostrel/src/ip2ostrel.h\"\n\n";

    out << "const int country_rangeCount = " << ranges.size() << ";\n\n";
    out << "const uint32_t country_rangeStart[" << ranges.size() << "] = {\n";
    int n = 0;
    for (const auto& [start, code] : ranges) {
        out << (n % 8 == 0 ? "    " : " ") << start << "u,";
        if (++n % 8 == 0)
            out << "\n";
    }
    out << (n % 8 ? "\n" : "") << "};\n\n";

    // Two bytes a range, no terminator: written as characters, since a
    // string literal would need room for one.
    out << "const char country_rangeCode[" << 2 * ranges.size() << "] = {\n";
    n = 0;
    for (const auto& [start, code] : ranges) {
        out << (n % 8 == 0 ? "    " : " ") << "'" << code[0] << "','" << code[1] << "',";
        if (++n % 8 == 0)
            out << "\n";
    }
    out << (n % 8 ? "\n" : "") << "};\n\n";

    out << "const int country_atlasCount = " << atlas.size() << ";\n\n";
    out << "const char* const country_atlas[" << atlas.size() << "] = {\n";
    for (size_t i = 0; i < atlas.size(); ++i) {
        out << (i % 16 == 0 ? "    " : " ") << "\"" << atlas[i] << "\",";
        if ((i + 1) % 16 == 0)
            out << "\n";
    }
    out << (atlas.size() % 16 ? "\n" : "") << "};\n";
    if (!out)
        fail(std::string("cannot write ") + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: countrygen <GeoIP.dat> <atlas.txt> <output.cpp>\n";
        return 2;
    }
    RangeMap ranges = readDatabase(argv[1]);

    // The private networks name no country.
    paint(ranges, 0x0A000000u, 0x0B000000u, "01");   // 10.0.0.0/8
    paint(ranges, 0xAC100000u, 0xAC200000u, "01");   // 172.16.0.0/12
    paint(ranges, 0xC0A80000u, 0xC0A90000u, "01");   // 192.168.0.0/16

    // Merge neighbours that the painting left with the same code.
    RangeMap merged;
    std::string previous;
    for (const auto& [start, code] : ranges) {
        if (code != previous)
            merged[start] = code;
        previous = code;
    }
    if (merged.empty() || merged.begin()->first != 0)
        fail("the ranges do not start at 0");

    const std::vector<std::string> atlas = readAtlas(argv[2]);
    writeTables(argv[3], argv[1], argv[2], merged, atlas);
    std::cout << "countrygen: " << merged.size() << " ranges, " << atlas.size() << " atlas codes\n";
    return 0;
}
