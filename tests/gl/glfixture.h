// A real GL context for in-process tests: an SDL window on the offscreen
// video driver (Mesa's software renderer), no X server needed, and none
// used even when DISPLAY names one.
#pragma once

#include "Base/glinc.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// SDL's video on the offscreen driver, whatever the environment asks for.
inline void glTestVideoInit()
{
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const char* driver = SDL_GetCurrentVideoDriver();
    ASSERT_TRUE(driver && std::strcmp(driver, "offscreen") == 0) << (driver ? driver : "(none)");
}

class GLTest : public ::testing::Test {
protected:
    static constexpr int W = 64;
    static constexpr int H = 64;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    void SetUp() override;
    void TearDown() override;

    // RGBA bytes of the pixel at (x, y), y counted up from the bottom.
    std::vector<unsigned char> pixel(int x, int y);
};
