// Test entry point. Every test binary names its own drivers, so that it
// behaves the same run by ctest, run by hand, on a desktop with DISPLAY set
// or on a machine without any display or sound card: SDL's offscreen video
// driver on Mesa's software renderer (no X server or compositor is ever
// contacted) and SDL's dummy audio driver; a test that wants another audio
// driver sets it for itself and puts this one back. Death tests re-run the
// binary for their one case instead of forking a process that already has
// SDL's and Mesa's threads. Output is line-buffered, so log lines survive a
// death test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
