#include "Base/txdb.h"

#include "Base/glinc.h"
#include "Base/log.h"
#include "Base/sidelib.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

int txdb_sz = 0;

namespace {

const char* txdb_names[TXDB_MAX_SZ];
GLuint txdb_ids[TXDB_MAX_SZ];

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
void* lookup(void* lib, const char* symname, const char* path)
{
    dlerror();
    void* p = dlsym(lib, symname);
    if (!p)
        logline("Could not get symbol %s from %s (%s)", symname, path, lastDlError());
    return p;
}

// Reads a width or height symbol: an exported int holding a positive value.
// Prints the "Could not get symbol" line and returns 0 otherwise.
int lookupSize(void* lib, const char* symname, const char* path)
{
    const void* p = lookup(lib, symname, path);
    if (!p)
        return 0;
    if (exportedSize(p) < static_cast<long long>(sizeof(int))) {
        logline("Could not get symbol %s from %s (not an exported int)", symname, path);
        return 0;
    }
    int v = 0;
    std::memcpy(&v, p, sizeof v);
    if (v <= 0) {
        logline("Could not get symbol %s from %s (size %d is not positive)", symname, path, v);
        return 0;
    }
    return v;
}

} // namespace

int txdb_load(const char* appName, const char* libname, const char** names, unsigned int* ids, int n)
{
    (void)appName;
    char path[PATH_MAX];
    if (!sidelib_path(path, sizeof path, libname)) {
        logline("Could not load lib%s.so (no directory to load it from)", libname);
        return 0;
    }

    void* lib = dlopen(path, RTLD_NOW);
    if (!lib) {
        logline("Could not load %s (%s)", path, lastDlError());
        lib = dlopen(path, RTLD_NOW);
        if (!lib) {
            logline("Could not load %s (%s)", path, lastDlError());
            return 0;
        }
    }

    int count = 0;
    for (int i = 0; i < n; ++i) {
        const char* name = names[i];
        char pixName[128], wName[128], hName[128];
        std::snprintf(pixName, sizeof pixName, "%s", name);
        std::snprintf(wName, sizeof wName, "%s_w", name);
        std::snprintf(hName, sizeof hName, "%s_h", name);
        if (ids)
            ids[i] = 0;

        const void* pixels = lookup(lib, pixName, path);
        if (!pixels)
            continue;
        int w = lookupSize(lib, wName, path);
        if (!w)
            continue;
        int h = lookupSize(lib, hName, path);
        if (!h)
            continue;
        // The GL reads width x height x 4 bytes (rows of 4w bytes need no
        // padding at an unpack alignment of 4); the library must hold them.
        unsigned long long need = 4ull * static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h);
        long long have = exportedSize(pixels);
        if (have < 0 || static_cast<unsigned long long>(have) < need) {
            logline("Could not get symbol %s from %s (%lld bytes exported, %dx%d needs %llu)", pixName, path, have,
                    w, h, need);
            continue;
        }

        GH_CHECK(txdb_sz < TXDB_MAX_SZ);

        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLint align = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, align);

        txdb_names[txdb_sz] = name;
        txdb_ids[txdb_sz] = id;
        ++txdb_sz;
        if (ids)
            ids[i] = id;
        ++count;
    }

    dlclose(lib);
    return count;
}

void txdb_bind(const char* name)
{
    for (int i = 0; i < txdb_sz; ++i) {
        if (std::strcmp(txdb_names[i], name) == 0) {
            glBindTexture(GL_TEXTURE_2D, txdb_ids[i]);
            return;
        }
    }
    logline("ERR Texture '%s' not stored in txdb.", name);
}

bool txdb_has(const char* name)
{
    for (int i = 0; i < txdb_sz; ++i)
        if (std::strcmp(txdb_names[i], name) == 0)
            return true;
    return false;
}

void txdb_clear()
{
    glDeleteTextures(txdb_sz, txdb_ids);
    logline("Cleared %d textures from txdb", txdb_sz);
    txdb_sz = 0;
}

void txdb_print()
{
    char buf[2048];
    int len = std::snprintf(buf, sizeof buf, "txdb contains %d textures: ", txdb_sz);
    for (int i = 0; i < txdb_sz && len < static_cast<int>(sizeof buf); ++i)
        len += std::snprintf(buf + len, sizeof buf - len, "%s(%u)%c", txdb_names[i], txdb_ids[i],
                             i + 1 < txdb_sz ? ',' : '.');
    logline("%s", buf);
}
