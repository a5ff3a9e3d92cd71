// The limited log: a line repeated within a second is said once, and its
// count follows within about a second, at the first tick or line after it.
#include "Base/log.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <typename F>
std::string printed(F f)
{
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(LogLimit, RepeatsAreCountedAndToldWhenTheirSecondIsOver)
{
    loglimit_t a, b;
    const struct {
        const char* what;
        double at;
        char line; // 'a' or 'b': a limited line; 't': a tick; 'f': flush a
        const char* out;
    } steps[] = {
        {"first a", 100.0, 'a', "a 1\n"},
        {"a repeated", 100.2, 'a', ""},
        {"a repeated", 100.9, 'a', ""},
        {"b, its own limiter", 100.9, 'b', "b 4\n"},
        {"a tick within a's second", 100.99, 't', ""},
        {"a tick after a's second", 101.0, 't', "last message repeated 2 times\n"},
        {"a again is said in full", 101.1, 'a', "a 7\n"},
        {"nothing held back: the tick is silent", 101.3, 't', ""},
        {"b repeated", 101.5, 'b', ""},
        {"b after its second, before any tick", 102.0, 'b', "last message repeated 1 times\nb 10\n"},
        {"a repeated", 102.05, 'a', ""},
        {"a flushed", 102.06, 'f', "last message repeated 1 times\n"},
        {"a after the flush", 102.07, 'a', "a 13\n"},
        {"a repeated", 102.08, 'a', ""},
        {"the clock went back", 50.0, 't', "last message repeated 1 times\n"},
        {"b's second is over too, nothing held", 60.0, 't', ""},
    };
    int n = 0;
    for (const auto& s : steps) {
        ++n;
        const std::string out = printed([&] {
            if (s.line == 'a')
                logline_limited(&a, s.at, "a %d", n);
            else if (s.line == 'b')
                logline_limited(&b, s.at, "b %d", n);
            else if (s.line == 't')
                logline_tick(s.at);
            else
                logline_flush(&a);
        });
        EXPECT_EQ(out, s.out) << s.what << " at " << s.at;
    }
    printed([&] {
        logline_flush(&a);
        logline_flush(&b);
    });
}

// More limiters holding repeats than are remembered: the others are told
// at their next line or flush, as before.
TEST(LogLimit, LimitersBeyondTheRememberedOnesAreToldAtTheirNextLine)
{
    static loglimit_t many[LOGLINE_PENDING_MAX + 2];
    std::string out = printed([] {
        for (loglimit_t& l : many) {
            logline_limited(&l, 10.0, "x");
            logline_limited(&l, 10.5, "x");
        }
    });
    EXPECT_EQ(countOf(out, "x\n"), LOGLINE_PENDING_MAX + 2);
    EXPECT_EQ(countOf(out, "repeated"), 0);
    out = printed([] { logline_tick(11.5); });
    EXPECT_EQ(countOf(out, "last message repeated 1 times\n"), LOGLINE_PENDING_MAX) << out;
    out = printed([] {
        for (loglimit_t& l : many)
            logline_flush(&l);
    });
    EXPECT_EQ(countOf(out, "last message repeated 1 times\n"), 2) << out;
}

} // namespace
