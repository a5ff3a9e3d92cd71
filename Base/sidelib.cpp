/*
 * Builds side-library paths and reads checked data out of an opened library. The directory comes
 * from sidelib_dir or, when that is null, from /proc/self/exe, read once and cached. The symbol
 * readers report failure with a null or zero result and one log line. sidelib_positiveInt combines
 * sidelib_symbol and sidelib_exportedSize, so a value is read only when the symbol table says the
 * object holds a whole int.
 */
#include "Base/sidelib.h"

#include "Base/log.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <dlfcn.h>
#include <link.h>

const char* sidelib_dir = nullptr;

namespace {

// The executable's directory, read once from /proc/self/exe.
const char* executableDir()
{
    static char dir[PATH_MAX];
    static bool done = false;
    if (!done) {
        // Set before the read, so a failed readlink is not retried and every later call returns
        // null.
        done = true;
        // readlink writes no terminator, so one byte is kept for the one written below.
        const ssize_t n = readlink("/proc/self/exe", dir, sizeof dir - 1);
        if (n <= 0) {
            dir[0] = 0;
        } else {
            dir[n] = 0;
            char* slash = std::strrchr(dir, '/');
            // Cutting at the last slash keeps the directory; for a file at the root, "/x" becomes
            // "/" rather than an empty string.
            if (slash)
                *(slash == dir ? slash + 1 : slash) = 0;
            else
                dir[0] = 0;
        }
    }
    return dir[0] ? dir : nullptr;
}

const char* lastDlError()
{
    const char* e = dlerror();
    return e ? e : "no error text";
}

} // namespace

bool sidelib_path(char* out, int size, const char* libname)
{
    const char* dir = sidelib_dir ? sidelib_dir : executableDir();
    if (!dir || size <= 0)
        return false;
    const int n = std::snprintf(out, size_t(size), "%s/lib%s.so", dir, libname);
    // snprintf returns the length it wanted, so with size 10 a 12-character path gives n 12 and is
    // refused.
    return n > 0 && n < size;
}

void* sidelib_open(const char* path, const char* prefix)
{
    void* lib = dlopen(path, RTLD_NOW);
    if (!lib) {
        logline("%sCould not load %s (%s)", prefix, path, lastDlError());
        lib = dlopen(path, RTLD_NOW);
        if (!lib)
            logline("%sCould not load %s (%s)", prefix, path, lastDlError());
    }
    return lib;
}

long long sidelib_exportedSize(const void* addr)
{
    Dl_info info;
    void* extra = nullptr;
    if (!dladdr1(addr, &info, &extra, RTLD_DL_SYMENT) || !extra)
        return -1;
    const auto* sym = static_cast<const ElfW(Sym)*>(extra);
    // dladdr1 also answers for addresses inside a symbol; only a symbol's start gets that symbol's
    // size.
    if (info.dli_saddr != addr)
        return -1;
    return static_cast<long long>(sym->st_size);
}

const void* sidelib_symbol(void* lib, const char* symname, const char* path, const char* prefix)
{
    // Clearing first makes the text logged after a null dlsym belong to this lookup.
    dlerror();
    const void* p = dlsym(lib, symname);
    if (!p)
        logline("%sCould not get symbol %s from %s (%s)", prefix, symname, path, lastDlError());
    return p;
}

int sidelib_positiveInt(void* lib, const char* symname, const char* path, const char* prefix, const char* what)
{
    const void* p = sidelib_symbol(lib, symname, path, prefix);
    if (!p)
        return 0;
    if (sidelib_exportedSize(p) < static_cast<long long>(sizeof(int))) {
        logline("%sCould not get symbol %s from %s (not an exported int)", prefix, symname, path);
        return 0;
    }
    int v = 0;
    std::memcpy(&v, p, sizeof v);
    if (v <= 0) {
        logline("%sCould not get symbol %s from %s (%s %d is not positive)", prefix, symname, path, what, v);
        return 0;
    }
    return v;
}
