// Small helpers shared by the bench programs.
#pragma once

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// Runs f with standard output sent to /dev/null (the game's log lines).
template <typename F>
void silently(F f)
{
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    f();
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
}
