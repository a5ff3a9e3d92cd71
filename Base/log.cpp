#include "Base/log.h"

#include <cstdarg>

namespace {

// The limiters holding back repeats, in no particular order.
loglimit_t* pending[LOGLINE_PENDING_MAX];
int pendingCount = 0;

void forget(loglimit_t* limit)
{
    for (int i = 0; i < pendingCount; ++i)
        if (pending[i] == limit) {
            pending[i] = pending[--pendingCount];
            return;
        }
}

void vlogline(const char* fmt, va_list ap)
{
    std::vprintf(fmt, ap);
    std::fputc('\n', stdout);
}

// Whether now lies in the second that began with the limiter's last line
// (a clock that went back ends it).
bool withinSecond(const loglimit_t* limit, double now)
{
    return now >= limit->lastPrinted && now - limit->lastPrinted < 1.0;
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
    if (limit->suppressed > 0) {
        logline("last message repeated %d times", limit->suppressed);
        forget(limit);
    }
    *limit = loglimit_t{};
}

void logline_limited(loglimit_t* limit, double now, const char* fmt, ...)
{
    if (withinSecond(limit, now)) {
        if (limit->suppressed++ == 0 && pendingCount < LOGLINE_PENDING_MAX)
            pending[pendingCount++] = limit;
        return;
    }
    logline_flush(limit);
    limit->lastPrinted = now;
    va_list ap;
    va_start(ap, fmt);
    vlogline(fmt, ap);
    va_end(ap);
}

void logline_tick(double now)
{
    for (int i = pendingCount - 1; i >= 0; --i) {
        loglimit_t* limit = pending[i];
        // Its next line is said again in full, as if its second had just
        // ended there. Flushing takes it out of the list at i, where the
        // last entry (already seen) moves in.
        if (!withinSecond(limit, now))
            logline_flush(limit);
    }
}
