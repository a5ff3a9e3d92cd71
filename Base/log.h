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
// is printed, the repeats within the next second are only counted, and once
// that second is over "last message repeated %d times" tells how many there
// were: at the first logline_tick after it, or before the limiter's next
// line, whichever comes first. now is the caller's clock in seconds.
// Limiters are file-scope objects that live as long as the program: a
// limiter holding back repeats is remembered (LOGLINE_PENDING_MAX at once;
// one more is told of only at its next line or flush).
#define LOGLINE_PENDING_MAX 32
struct loglimit_t {
    double lastPrinted = -1e300;
    int suppressed = 0;
};
void logline_limited(loglimit_t* limit, double now, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Prints the count of repeats still held back, if any, and starts afresh.
void logline_flush(loglimit_t* limit);
// Tells the repeats of every limiter whose second ended by now; the frame
// calls it once with its own clock.
void logline_tick(double now);

#define GH_CHECK(cond)                                                                  \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::printf("ERR ASSERT FAILED at %s(%d):  %s\n", __FILE__, __LINE__, #cond); \
            std::fflush(stdout);                                                        \
            assert(cond);                                                               \
        }                                                                               \
    } while (0)
