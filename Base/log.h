// Log lines and internal checks.
//
// Every log line of the game goes to standard output. A line is printed and
// then ended with a separate newline (logline); the few texts that carry a
// newline of their own keep it. Internal checks first print
// "ERR ASSERT FAILED at <file>(<line>):  <condition>" and then stop the
// program through the standard assertion, which stays active in every build.
// Main thread only, except where a caller says otherwise.
#pragma once

#include <cassert>
#include <cstdio>

#ifdef NDEBUG
#error "The game's internal checks must stay active: build without NDEBUG."
#endif

// Prints the formatted text, then a newline.
void logline(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A line that outside input can repeat many times a second (a refused
// datagram, a failed send) goes through a limiter of its own: the first one
// is printed, the repeats within the next second are only counted, and the
// next line printed after that second is preceded by
// "last message repeated %d times". now is the caller's clock in seconds.
struct loglimit_t {
    double lastPrinted = -1e300;
    int suppressed = 0;
};
void logline_limited(loglimit_t* limit, double now, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Prints the count of repeats still held back, if any, and starts afresh.
void logline_flush(loglimit_t* limit);

#define GH_CHECK(cond)                                                                  \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::printf("ERR ASSERT FAILED at %s(%d):  %s\n", __FILE__, __LINE__, #cond); \
            std::fflush(stdout);                                                        \
            assert(cond);                                                               \
        }                                                                               \
    } while (0)
