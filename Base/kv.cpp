/*
 * Stores each key as a hidden file in the directory set by kv_init. Writes go through a temporary
 * file and rename, and reads reopen the file every time, so nothing is cached between calls.
 */
#include "Base/kv.h"

#include "Base/log.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char* filesPath = nullptr;

void keyPath(char* path, size_t size, const char* key)
{
    GH_CHECK(filesPath);
    // snprintf cuts paths longer than 79 characters, so two long keys can share a file.
    std::snprintf(path, size, "%s/.%s", filesPath, key);
}

// Writes len bytes as the whole new value of the key.
void writeValue(const char* key, const char* bytes, size_t len)
{
    char path[80];
    keyPath(path, sizeof path, key);
    char tmp[96];
    // The temporary sits next to the key file in the same directory, so the rename replaces the
    // file in one step.
    std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    FILE* f = std::fopen(tmp, "w");
    if (!f) {
        logline("ERR could not write key '%s' to %s: %s", key, tmp, std::strerror(errno));
        return;
    }
    bool ok = std::fwrite(bytes, 1, len, f) == len;
    // fclose is checked too, since buffered bytes may fail only when flushed.
    ok = (std::fclose(f) == 0) && ok;
    // On failure the old value stays in place and the temporary is removed.
    if (!ok || std::rename(tmp, path) != 0) {
        logline("ERR could not write key '%s' to %s: %s", key, path, std::strerror(errno));
        unlink(tmp);
    }
}

} // namespace

void kv_init(const char* dir) { filesPath = dir; }

void kv_set_int(const char* key, int value)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    // At most 11 characters, the length of INT_MIN, so 16 bytes always suffice.
    writeValue(key, text, size_t(n));
}

void kv_set_str(const char* key, const char* value) { writeValue(key, value, std::strlen(value)); }

int kv_get_int(const char* key)
{
    char path[80];
    keyPath(path, sizeof path, key);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[128];
    // Only the first line, up to 127 bytes, is read.
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got)
        return 0;
    // Text with no leading number parses as 0; a long wider than int is clamped to the int range.
    const long v = std::strtol(line, nullptr, 10);
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

int kv_get_str(const char* key, char* dst, int size)
{
    dst[0] = 0;
    char path[80];
    keyPath(path, sizeof path, key);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    // fgets keeps a trailing newline if the file has one; a read that fails leaves "".
    if (!std::fgets(dst, size, f))
        dst[0] = 0;
    std::fclose(f);
    return int(std::strlen(dst));
}
