#include "Base/log.h"

#include <cstdarg>

void logline(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fputc('\n', stdout);
}

void logline_flush(loglimit_t* limit)
{
    if (limit->suppressed > 0)
        logline("last message repeated %d times", limit->suppressed);
    *limit = loglimit_t{};
}

void logline_limited(loglimit_t* limit, double now, const char* fmt, ...)
{
    if (now >= limit->lastPrinted && now - limit->lastPrinted < 1.0) {
        ++limit->suppressed;
        return;
    }
    if (limit->suppressed > 0)
        logline("last message repeated %d times", limit->suppressed);
    limit->suppressed = 0;
    limit->lastPrinted = now;
    va_list ap;
    va_start(ap, fmt);
    std::vprintf(fmt, ap);
    va_end(ap);
    std::fputc('\n', stdout);
}
