/*
 * Uploads named RGBA textures from a side library into GL and keeps a fixed table of names and ids
 * for lookup by name. txdb_load checks each texture's symbols through the sidelib readers before
 * any GL call, appends each created texture to the table in load order, and closes the library
 * once the pixels are uploaded. txdb_bind and txdb_has scan the table linearly from the start, and
 * txdb_clear deletes every id and empties it.
 */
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

} // namespace

int txdb_load(const char* appName, const char* libname, const char** names, unsigned int* ids, int n)
{
    (void)appName;
    char path[PATH_MAX];
    // Returns before ids is touched, so the caller's array keeps its earlier contents.
    if (!sidelib_path(path, sizeof path, libname)) {
        logline("Could not load lib%s.so (no directory to load it from)", libname);
        return 0;
    }

    void* lib = sidelib_open(path, "");
    if (!lib)
        return 0;

    int count = 0;
    for (int i = 0; i < n; ++i) {
        const char* name = names[i];
        char pixName[128], wName[128], hName[128];
        // Each symbol name is cut to fit its 128-byte buffer whatever the length of the name.
        std::snprintf(pixName, sizeof pixName, "%s", name);
        std::snprintf(wName, sizeof wName, "%s_w", name);
        std::snprintf(hName, sizeof hName, "%s_h", name);
        // Cleared first so every skip below leaves 0 for this name.
        if (ids)
            ids[i] = 0;

        const void* pixels = sidelib_symbol(lib, pixName, path, "");
        if (!pixels)
            continue;
        int w = sidelib_positiveInt(lib, wName, path, "", "size");
        if (!w)
            continue;
        int h = sidelib_positiveInt(lib, hName, path, "", "size");
        if (!h)
            continue;
        // The GL reads width x height x 4 bytes (rows of 4w bytes need no
        // padding at an unpack alignment of 4); the library must hold them.
        unsigned long long need = 4ull * static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h);
        // need is 64-bit, so no int product wraps; 64 x 32 needs 8192 bytes and a pixel symbol of
        // 8191 is refused, as is one whose size is unknown (-1).
        long long have = sidelib_exportedSize(pixels);
        if (have < 0 || static_cast<unsigned long long>(have) < need) {
            logline("Could not get symbol %s from %s (%lld bytes exported, %dx%d needs %llu)", pixName, path, have,
                    w, h, need);
            continue;
        }

        // Checked only after validation, so rejected names take no table slot.
        GH_CHECK(txdb_sz < TXDB_MAX_SZ);

        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The caller's unpack alignment is read here and put back after the upload.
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

    // The library can close because the pixels are already in GL; the stored names are the
    // caller's pointers, not the library's.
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
    // With an empty table this deletes nothing; the stale names are ignored because txdb_sz bounds
    // every scan.
    glDeleteTextures(txdb_sz, txdb_ids);
    logline("Cleared %d textures from txdb", txdb_sz);
    txdb_sz = 0;
}

void txdb_print()
{
    char buf[2048];
    int len = std::snprintf(buf, sizeof buf, "txdb contains %d textures: ", txdb_sz);
    // snprintf returns the length it wanted, so once the text is cut len reaches the buffer size
    // and the loop stops.
    for (int i = 0; i < txdb_sz && len < static_cast<int>(sizeof buf); ++i)
        len += std::snprintf(buf + len, sizeof buf - len, "%s(%u)%c", txdb_names[i], txdb_ids[i],
                             i + 1 < txdb_sz ? ',' : '.');
    logline("%s", buf);
}
