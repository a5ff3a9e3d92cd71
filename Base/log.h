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

#define GH_CHECK(cond)                                                                  \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::printf("ERR ASSERT FAILED at %s(%d):  %s\n", __FILE__, __LINE__, #cond); \
            std::fflush(stdout);                                                        \
            assert(cond);                                                               \
        }                                                                               \
    } while (0)
