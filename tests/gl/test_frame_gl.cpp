// Whole frames of a level through the real controller on Mesa: the picture
// is the game's look (dark green solids, lit and shadowed, light edges) and
// nothing else. Set GRAVELHORN_SHOT=<file.ppm> to keep the picture.
#include "Base/nfy.h"
#include "Base/shdw.h"
#include "PI/ctl.h"
#include "PI/view.h"
#include "PI/wld.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FrameTest : public ::testing::Test {
protected:
    static constexpr int W = 400, H = 300;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    char dir[64] = "/tmp/gh-frame-XXXXXX";

    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("frame", 0, 0, W, H, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        ASSERT_NE(mkdtemp(dir), nullptr);
        ctl_dataDir = dir;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(ctl_init(W, H, true, 1.0f));
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        if (wld_created)
            wld_destroy();
        ctl_exit();
        testing::internal::GetCapturedStdout();
        std::system((std::string("rm -rf ") + dir).c_str());
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // One frame as the shell draws it.
    static void frame()
    {
        shdw_bindFramebuffer();
        ctl_drawShadows();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ctl_drawFrame();
    }
    std::vector<unsigned char> picture()
    {
        std::vector<unsigned char> px(size_t(W) * H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        if (const char* path = std::getenv("GRAVELHORN_SHOT")) {
            if (FILE* f = std::fopen(path, "wb")) {
                std::fprintf(f, "P6\n%d %d\n255\n", W, H);
                for (int y = H - 1; y >= 0; --y)
                    std::fwrite(&px[size_t(y) * W * 3], 1, size_t(W) * 3, f);
                std::fclose(f);
            }
        }
        return px;
    }
};

TEST_F(FrameTest, LevelLooksDarkGreenWithLightEdgesAndShadows)
{
    testing::internal::CaptureStdout();
    nfy_post("start nr=3 name=combat");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(wld_created);
    viewEnabled[VIEW_TUTORIAL] = false;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 30; ++i)
        frame();
    testing::internal::GetCapturedStdout();

    const std::vector<unsigned char> px = picture();
    // The HUD's views and the frame counter at the top are left out; the
    // gun sight is pure yellow.
    auto inHud = [](int x, int y) {
        for (int v = VIEW_PAUSE; v <= VIEW_FLAGS; ++v) {
            const rect_t r = view_rect(v);
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h)
                return true;
        }
        return false;
    };
    int solidLit = 0, solidDark = 0, edge = 0, sight = 0, other = 0;
    for (int y = H / 6; y < H - 30; ++y) {
        for (int x = 0; x < W; ++x) {
            if (inHud(x, y))
                continue;
            const unsigned char* p = &px[(size_t(y) * W + x) * 3];
            const int r = p[0], g = p[1], b = p[2];
            if (r == 255 && g == 255 && b == 0) {
                sight++;
            } else if (r == 0 && b == 0 && g >= 30 && g <= 80) {
                (g >= 45 ? solidLit : solidDark)++;
            } else if (g >= r && g >= b && std::abs(r - b) <= 12 && g > 30) {
                edge++; // light lines fading into the green
            } else {
                other++;
            }
        }
    }
    const int total = W * (H - 30 - H / 6);
    EXPECT_GT(sight, 20) << "gun sight";
    EXPECT_GT(solidLit, total / 10) << "lit solids";
    EXPECT_GT(solidDark, 50) << "shadowed solids";
    EXPECT_GT(edge, 200) << "edges";
    EXPECT_EQ(other, 0) << "pixels of no class (lit " << solidLit << ", dark " << solidDark << ", edges " << edge
                        << ")";
}

} // namespace
