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

const char* lastDlError()
{
    const char* e = dlerror();
    return e ? e : "no error text";
}

// Bytes the dynamic symbol table records for the object at addr, or -1 when
// addr is not the start of a symbol whose size the table knows.
long long exportedSize(const void* addr)
{
    Dl_info info;
    void* extra = nullptr;
    if (!dladdr1(addr, &info, &extra, RTLD_DL_SYMENT) || !extra)
        return -1;
    const auto* sym = static_cast<const ElfW(Sym)*>(extra);
    if (info.dli_saddr != addr)
        return -1;
    return static_cast<long long>(sym->st_size);
}

// Looks up one symbol; on failure prints the not-found line and returns null.
const void* lookup(void* lib, const char* symname, const char* path)
{
    dlerror();
    const void* p = dlsym(lib, symname);
    if (!p)
        logline("ERR Could not get symbol %s from %s (%s)", symname, path, lastDlError());
    return p;
}

// Reads a length symbol: an exported int holding a positive value. Prints
// the "Could not get symbol" line and returns 0 otherwise.
int lookupLength(void* lib, const char* symname, const char* path)
{
    const void* p = lookup(lib, symname, path);
    if (!p)
        return 0;
    if (exportedSize(p) < static_cast<long long>(sizeof(int))) {
        logline("ERR Could not get symbol %s from %s (not an exported int)", symname, path);
        return 0;
    }
    int v = 0;
    std::memcpy(&v, p, sizeof v);
    if (v <= 0) {
        logline("ERR Could not get symbol %s from %s (length %d is not positive)", symname, path, v);
        return 0;
    }
    return v;
}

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
    void* lib = dlopen(path, RTLD_NOW);
    if (!lib) {
        logline("ERR Could not load %s (%s)", path, lastDlError());
        lib = dlopen(path, RTLD_NOW);
        if (!lib) {
            logline("ERR Could not load %s (%s)", path, lastDlError());
            return 0;
        }
    }
    if (n <= 0)
        return 0;

    int count = 0;
    for (int i = 0; i < n; ++i) {
        const char* name = names[i];
        char datName[128], lenName[128];
        std::snprintf(datName, sizeof datName, "%s_dat", name);
        std::snprintf(lenName, sizeof lenName, "%s_len", name);

        const void* data = lookup(lib, datName, path);
        if (!data)
            continue;
        const int len = lookupLength(lib, lenName, path);
        if (!len)
            continue;
        // The mixer reads len 16-bit values from data.
        const long long need = 2ll * len;
        const long long have = exportedSize(data);
        if (have < need) {
            logline("ERR Could not get symbol %s from %s (%lld bytes exported, length %d needs %lld)", datName, path,
                    have, len, need);
            continue;
        }
        if (reinterpret_cast<uintptr_t>(data) % alignof(int16_t) != 0) {
            logline("ERR Could not get symbol %s from %s (not aligned for 16-bit values)", datName, path);
            continue;
        }

        GH_CHECK(wavdb_sz < WAVDB_MAX_SZ);
        wavdb_waves[wavdb_sz] = Wave{data, len, name};
        ++wavdb_sz;
        ++count;
    }
    return count;
}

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
    for (int i = 0; i < wavdb_sz && len < static_cast<int>(sizeof buf); ++i)
        len += std::snprintf(buf + len, sizeof buf - len, "%s(%d)%c", wavdb_waves[i].name, wavdb_waves[i].len,
                             i + 1 < wavdb_sz ? ',' : '.');
    logline("%s", buf);
}
