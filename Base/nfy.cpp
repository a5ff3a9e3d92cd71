/*
 * Keeps a fixed table of (name, observer) pairs and calls, in table order, each observer whose
 * name begins with the first word of a posted message. The key getters read values from the same
 * message text. A key is looked up after the first word, and the value runs up to the next blank,
 * newline or NUL.
 */
#include "Base/nfy.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct entry_t {
    const char* name;
    nfy_observer_t fn;
};

// Only entries [0, nfy_count) are live, and their order changes when an entry is removed.
entry_t nfy_table[NFY_MAX_SZ];
int nfy_count = 0;

bool isWordEnd(char c) { return c == 0 || c == ' ' || c == '\n'; }

// Pointer to the text after '=' of the key's first occurrence, or null.
const char* findValue(const char* msg, const char* key)
{
    // Skipping the first word keeps a key that appears inside the message name from matching.
    const char* p = msg;
    while (!isWordEnd(*p))
        ++p;
    // The search starts at the word's delimiter. For "datagram sz=12" and key "sz=", k points at
    // "sz=12" and the result is "12".
    const char* k = std::strstr(p, key);
    if (!k)
        return nullptr;
    // The '=' is searched from the key onward, so the value starts after the key's own '=' when
    // the key ends in one.
    const char* eq = std::strchr(k, '=');
    return eq ? eq + 1 : nullptr;
}

} // namespace

bool nfy_addObserver(const char* name, nfy_observer_t fn)
{
    // Duplicates are compared by name text, not by pointer, so an equal string at another address
    // is refused.
    for (int i = 0; i < nfy_count; ++i)
        if (nfy_table[i].fn == fn && std::strcmp(nfy_table[i].name, name) == 0)
            return false;
    if (nfy_count >= NFY_MAX_SZ)
        return false;
    nfy_table[nfy_count++] = {name, fn};
    return true;
}

bool nfy_removeObserver(const char* name, nfy_observer_t fn)
{
    for (int i = 0; i < nfy_count; ++i) {
        if (nfy_table[i].fn == fn && std::strcmp(nfy_table[i].name, name) == 0) {
            // The last entry is moved into the freed slot, which changes the order of later calls.
            if (i != nfy_count - 1)
                nfy_table[i] = nfy_table[nfy_count - 1];
            --nfy_count;
            return true;
        }
    }
    return false;
}

int nfy_post(const char* msg)
{
    // A message that starts with a blank, a newline or NUL has an empty first word and reaches
    // nobody.
    if (isWordEnd(msg[0]))
        return 0;
    size_t n = 0;
    while (!isWordEnd(msg[n]))
        ++n;
    int calls = 0;
    // The count is read again every step: observers may add or remove entries.
    for (int i = 0; i < nfy_count; ++i) {
        // Only the first n bytes are compared. Name "datagram" matches "datagram sz=5", and so
        // does a longer name such as "datagramX".
        if (std::strncmp(msg, nfy_table[i].name, n) == 0) {
            nfy_table[i].fn(msg);
            ++calls;
        }
    }
    return calls;
}

int nfy_getInt(const char* msg, const char* key)
{
    const char* v = findValue(msg, key);
    // A key with an empty value gives INT_MIN, the same as an absent key. Text that is not a
    // number gives 0.
    if (!v || *v == 0)
        return INT_MIN;
    // Out-of-range text saturates instead of wrapping.
    const long l = std::strtol(v, nullptr, 10);
    // Where long is wider than int, "sz=3000000000" yields INT_MAX.
    return l < INT_MIN ? INT_MIN : l > INT_MAX ? INT_MAX : int(l);
}

float nfy_getFloat(const char* msg, const char* key)
{
    const char* v = findValue(msg, key);
    if (!v || *v == 0)
        return -FLT_MAX;
    // A value beyond float's range becomes an infinity (the plain conversion
    // would be undefined).
    const double d = std::strtod(v, nullptr);
    if (d > FLT_MAX)
        return HUGE_VALF;
    if (d < -FLT_MAX)
        return -HUGE_VALF;
    return float(d);
}

void nfy_getStr(const char* msg, const char* key, char* dst, int dstlen)
{
    // dst is emptied first, so when the key is absent dst still holds "".
    dst[0] = 0;
    const char* v = findValue(msg, key);
    if (!v)
        return;
    int len = 0;
    while (!isWordEnd(v[len]))
        ++len;
    if (len > dstlen - 1)
        len = dstlen - 1;
    if (len > 0)
        std::memcpy(dst, v, size_t(len));
    // dstlen below 1 makes len negative, and this guard then writes only dst[0].
    dst[len > 0 ? len : 0] = 0;
}

bool nfy_beginsWith(const char* msg, const char* prefix)
{
    // An empty prefix matches every message.
    return std::strncmp(msg, prefix, std::strlen(prefix)) == 0;
}

int nfy_observerCount() { return nfy_count; }
