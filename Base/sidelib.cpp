#include "Base/sidelib.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

const char* sidelib_dir = nullptr;

namespace {

// The executable's directory, read once from /proc/self/exe.
const char* executableDir()
{
    static char dir[PATH_MAX];
    static bool done = false;
    if (!done) {
        done = true;
        const ssize_t n = readlink("/proc/self/exe", dir, sizeof dir - 1);
        if (n <= 0) {
            dir[0] = 0;
        } else {
            dir[n] = 0;
            char* slash = std::strrchr(dir, '/');
            if (slash)
                *(slash == dir ? slash + 1 : slash) = 0;
            else
                dir[0] = 0;
        }
    }
    return dir[0] ? dir : nullptr;
}

} // namespace

bool sidelib_path(char* out, int size, const char* libname)
{
    const char* dir = sidelib_dir ? sidelib_dir : executableDir();
    if (!dir || size <= 0)
        return false;
    const int n = std::snprintf(out, size_t(size), "%s/lib%s.so", dir, libname);
    return n > 0 && n < size;
}
