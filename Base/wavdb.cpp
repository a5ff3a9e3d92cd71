/*
 * Records where a side library's sound samples lie so the mixer can find them by name. wavdb_load
 * checks each name's data and length symbols, then appends the data pointer, length and name to a
 * fixed table in load order; wavdb_lookup returns the first entry whose name matches. The samples
 * are read in place, so the stored pointers are valid only while the library stays loaded.
 */
#include "Base/wavdb.h"

#include "Base/log.h"
#include "Base/sidelib.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

int wavdb_sz = 0;

namespace {

struct Wave {
    const void* data;
    int len;
    const char* name;
};

Wave wavdb_waves[WAVDB_MAX_SZ];

} // namespace

int wavdb_load(const char* appName, const char* libname, const char** names, int* unused, int n)
{
    (void)appName;
    (void)unused;
    char path[PATH_MAX];
    if (!sidelib_path(path, sizeof path, libname)) {
        logline("ERR Could not load lib%s.so (no directory to load it from)", libname);
        return 0;
    }

    // Never closed: the mixer plays the samples where the library holds them.
    void* lib = sidelib_open(path, "ERR ");
    if (!lib)
        return 0;
    if (n <= 0)
        return 0;

    int count = 0;
    for (int i = 0; i < n; ++i) {
        const char* name = names[i];
        char datName[128], lenName[128];
        // Each sample is two symbols with the suffixes "_dat" and "_len"; the table keys on the
        // bare name.
        std::snprintf(datName, sizeof datName, "%s_dat", name);
        std::snprintf(lenName, sizeof lenName, "%s_len", name);

        const void* data = sidelib_symbol(lib, datName, path, "ERR ");
        if (!data)
            continue;
        const int len = sidelib_positiveInt(lib, lenName, path, "ERR ", "length");
        if (!len)
            continue;
        // The mixer reads len 16-bit values from data.
        const long long need = 2ll * len;
        const long long have = sidelib_exportedSize(data);
        // A length of 1000 needs 2000 bytes; an unknown size (-1) is always below a positive need,
        // so such a symbol is refused here.
        if (have < need) {
            logline("ERR Could not get symbol %s from %s (%lld bytes exported, length %d needs %lld)", datName, path,
                    have, len, need);
            continue;
        }
        // The mixer reads 16-bit values in place, so data must sit at an even address.
        if (reinterpret_cast<uintptr_t>(data) % alignof(int16_t) != 0) {
            logline("ERR Could not get symbol %s from %s (not aligned for 16-bit values)", datName, path);
            continue;
        }

        // Checked only after validation, so rejected names take no table slot.
        GH_CHECK(wavdb_sz < WAVDB_MAX_SZ);
        wavdb_waves[wavdb_sz] = Wave{data, len, name};
        ++wavdb_sz;
        ++count;
    }
    return count;
}

// An unknown name leaves *len and *data as the caller set them.
void wavdb_lookup(const char* name, int* len, const void** data)
{
    for (int i = 0; i < wavdb_sz; ++i) {
        if (std::strcmp(wavdb_waves[i].name, name) == 0) {
            *len = wavdb_waves[i].len;
            *data = wavdb_waves[i].data;
            return;
        }
    }
    logline("ERR Wave '%s' not stored in wavdb.", name);
}

void wavdb_print()
{
    char buf[1024];
    int len = std::snprintf(buf, sizeof buf, "wavdb contains %d waves: ", wavdb_sz);
    // The length check stops appending once snprintf reports the buffer full.
    for (int i = 0; i < wavdb_sz && len < static_cast<int>(sizeof buf); ++i)
        len += std::snprintf(buf + len, sizeof buf - len, "%s(%d)%c", wavdb_waves[i].name, wavdb_waves[i].len,
                             i + 1 < wavdb_sz ? ',' : '.');
    logline("%s", buf);
}
