#include "Base/log.h"

#include <cstdarg>

namespace {

void vlogline(const char* fmt, va_list ap)
{
    std::vprintf(fmt, ap);
    std::fputc('\n', stdout);
}

} // namespace

void logline(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vlogline(fmt, ap);
    va_end(ap);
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
    logline_flush(limit);
    limit->lastPrinted = now;
    va_list ap;
    va_start(ap, fmt);
    vlogline(fmt, ap);
    va_end(ap);
}
