// A real GL context for in-process tests: an SDL window on the offscreen
// video driver (Mesa's software renderer), no X server needed.
#pragma once

#include "Base/glinc.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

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
