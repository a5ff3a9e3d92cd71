// Whole frames through the real controller on Mesa. Without the asset
// libraries a level's picture is the game's look (dark green solids, lit
// and shadowed, light edges) and nothing else; with them, run from the
// build directory as the game is, the menu shows its picture, buttons and
// console text and a level its HUD widgets, each in its view. Set
// GRAVELHORN_SHOT=<file.ppm> to keep the pictures (tagged ones as
// <file>-<tag>.ppm).
#include "support/testutil.h"
#include "glfixture.h"
#include "Base/sidelib.h"
#include "Base/nfy.h"
#include "Base/shdw.h"
#include "Base/txdb.h"
#include "PI/ctl.h"
#include "PI/hud.h"
#include "PI/menu.h"
#include "PI/view.h"
#include "PI/wld.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class FrameTest : public ::testing::Test {
protected:
    static constexpr int W = 400, H = 300;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    TempDir tmp{"gh-frame"};
    const char* dir = tmp.path();
    const char* savedDir = sidelib_dir;

    // Each case starts from the game as the program starts it and leaves
    // it, and the library directory, so.
    void SetUp() override
    {
        glTestVideoInit();
        if (HasFatalFailure())
            return;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("frame", 0, 0, W, H, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        ASSERT_NE(dir[0], 0);
        testing::internal::CaptureStdout();
        ctl_reset();
        ctl_dataDir = dir;
        ASSERT_TRUE(ctl_init(W, H, true, 1.0f));
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        if (context)
            ctl_reset();
        testing::internal::GetCapturedStdout();
        sidelib_dir = savedDir;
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
    // The window's pixels; kept as GRAVELHORN_SHOT, or with a tag as that
    // name with "-<tag>" before its extension.
    // Starts a level with its start message and plays 30 frames of it,
    // past the tutorial.
    static void playLevel(const char* start)
    {
        testing::internal::CaptureStdout();
        nfy_post(start);
        viewEnabled[VIEW_TUTORIAL] = false;
        for (int i = 0; i < 30 && wld_created; ++i)
            frame();
        testing::internal::GetCapturedStdout();
    }
    std::vector<unsigned char> picture(const char* tag = nullptr)
    {
        std::vector<unsigned char> px(size_t(W) * H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        if (const char* shot = std::getenv("GRAVELHORN_SHOT")) {
            std::string path = shot;
            if (tag) {
                const size_t dot = path.rfind('.');
                path.insert(dot == std::string::npos ? path.size() : dot, std::string("-") + tag);
            }
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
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
    playLevel("start nr=3 name=combat");
    ASSERT_TRUE(wld_created);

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

// The same frames with the asset libraries beside the working directory,
// as when the game runs from its build directory.
class AssetFrameTest : public FrameTest {
protected:
    void SetUp() override
    {
        sidelib_dir = GH_BUILD_DIR;
        FrameTest::SetUp();
    }

    // Pixels of the view (or of the rectangle inset by m pixels) that pass.
    template <typename Pred>
    static int count(const std::vector<unsigned char>& px, const rect_t& r, Pred pass, int m = 0)
    {
        int n = 0;
        for (int y = r.y + m; y < r.y + r.h - m; ++y)
            for (int x = r.x + m; x < r.x + r.w - m; ++x) {
                const unsigned char* p = &px[(size_t(y) * W + size_t(x)) * 3];
                n += pass(p[0], p[1], p[2]);
            }
        return n;
    }
    static bool lit(int r, int g, int b) { return r + g + b > 60; }
    static bool near(int v, int want) { return std::abs(v - want) <= 3; }
};

TEST_F(AssetFrameTest, MenuAndLevelShowTheirPicturesButtonsTextAndHud)
{
    for (const char* name : {"worldmap", "levelimg", "menunext", "menuplay", "menuprev", "menurestart"})
        EXPECT_TRUE(menu_hasTexture(name)) << name;
    for (const char* name : {"button_pause", "camselg", "flagatlas", "rank_sm_gen"})
        EXPECT_TRUE(hud_hasTexture(name)) << name;

    // The menu: level 0's picture with its name, three buttons, the
    // description on the console, and nothing anywhere else.
    testing::internal::CaptureStdout();
    frame();
    testing::internal::GetCapturedStdout();
    std::vector<unsigned char> px = picture("menu");

    const rect_t graphic = view_rect(VIEW_MENUGRAPHIC);
    EXPECT_GT(count(px, graphic, lit), graphic.w * graphic.h / 2) << "the level picture";
    // The label "BRIDGE" at the top left, in the label blue.
    const rect_t labelArea = {graphic.x, graphic.y + graphic.h * 9 / 10, graphic.w / 4, graphic.h - graphic.h * 9 / 10};
    const auto labelBlue = [](int r, int g, int b) { return near(r, 128) && near(g, 128) && b >= 250; };
    EXPECT_GT(count(px, labelArea, labelBlue), 20) << "the label";
    EXPECT_EQ(count(px, graphic, labelBlue), count(px, labelArea, labelBlue)) << "label blue outside the label";

    const rect_t bar = view_rect(VIEW_MENUBUTTONS);
    const int bw = bar.w / 10, bh = bar.h / 2; // one button's size
    const auto button = [&](float x) {
        const int cx = bar.x + int((x + 1.0f) * 0.5f * float(bar.w));
        return rect_t{cx - bw / 2, bar.y + bar.h / 4, bw, bh};
    };
    for (float x : {-0.8f, 0.0f, 0.8f})
        EXPECT_GT(count(px, button(x), lit, 2), bw * bh / 3) << "button at " << x;
    EXPECT_EQ(count(px, button(-0.4f), lit), 0) << "no restart: nothing is paused";
    EXPECT_EQ(count(px, rect_t{bar.x, bar.y, bar.w, bar.h / 4 - 1}, lit), 0) << "below the buttons";

    const rect_t console = view_rect(VIEW_CONSOLE);
    const auto consoleGreen = [](int r, int g, int b) { return near(r, 204) && g >= 250 && near(b, 178); };
    EXPECT_GT(count(px, console, consoleGreen), 100) << "the description";

    int outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool inView = false;
            for (const rect_t& r : {graphic, bar, console})
                inView = inView || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
            const unsigned char* p = &px[(size_t(y) * W + size_t(x)) * 3];
            outside += !inView && lit(p[0], p[1], p[2]);
        }
    EXPECT_EQ(outside, 0) << "drawn outside the menu's views";

    // A level: the HUD's widgets in their views over the scene. The scene
    // has only green-tinted pixels; the widgets' light rims and markings
    // are neutral or warm.
    playLevel("start nr=3 name=combat practice");
    ASSERT_TRUE(wld_created);
    px = picture("level");

    const auto hudOnly = [](int r, int g, int b) {
        const bool neutralLight = r > 150 && std::abs(r - g) < 25 && std::abs(g - b) < 25;
        return neutralLight || r > g + 30;
    };
    for (int v : {VIEW_PAUSE, VIEW_ACCEL, VIEW_STEER, VIEW_CAMSEL})
        EXPECT_GT(count(px, view_rect(v), hudOnly), 30) << "view " << v;
    // The rank icon above the flag, which overlaps the ranks' view.
    const rect_t ranks = view_rect(VIEW_RANKS), flags = view_rect(VIEW_FLAGS);
    const int iconBottom = std::max(ranks.y, flags.y + flags.h);
    EXPECT_GT(count(px, rect_t{ranks.x, iconBottom, ranks.w, ranks.y + ranks.h - iconBottom}, hudOnly), 30)
        << "the rank icon";
    EXPECT_GT(count(px, flags, lit), flags.h * flags.h / 2) << "the flag";
    const rect_t scene = view_rect(VIEW_SCENE);
    const rect_t middle = {scene.x + scene.w / 4, scene.y + scene.h / 3, scene.w / 2, scene.h / 3};
    // The middle of the scene holds only the gun sight (yellow) and the scene.
    EXPECT_EQ(count(px, middle, [&](int r, int g, int b) { return hudOnly(r, g, b) && !(r > 200 && g > 200 && b < 60); }),
              0);
}

TEST_F(AssetFrameTest, WithoutItsLibrariesTheMenuShowsOnlyTextAndStillStartsLevels)
{
    // As after a resize with the libraries gone: reload from an empty directory.
    sidelib_dir = dir;
    testing::internal::CaptureStdout();
    txdb_clear();
    hud_exit();
    hud_load_resources();
    menu_load_resources();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("):  numLoaded==2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("):  numLoaded==sz\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERR The menu has no worldmap, levelimg: it draws without them.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("ERR The menu has no menunext, menuplay, menuprev, menurestart: it draws without them.\n"),
              std::string::npos)
        << log;

    testing::internal::CaptureStdout();
    frame();
    const std::string frameLog = testing::internal::GetCapturedStdout();
    EXPECT_EQ(frameLog.find("ERR"), std::string::npos) << frameLog;
    const std::vector<unsigned char> px = picture("menu-bare");
    const rect_t graphic = view_rect(VIEW_MENUGRAPHIC);
    const rect_t belowLabel = {graphic.x, graphic.y, graphic.w, graphic.h * 9 / 10};
    EXPECT_EQ(count(px, belowLabel, lit), 0) << "no picture";
    EXPECT_GT(count(px, graphic, lit), 20) << "the label";
    EXPECT_EQ(count(px, view_rect(VIEW_MENUBUTTONS), lit), 0) << "no buttons";
    EXPECT_GT(count(px, view_rect(VIEW_CONSOLE), lit), 100) << "the description";

    // The bar still works, and the level's HUD draws nothing but the sight.
    testing::internal::CaptureStdout();
    nfy_post("menuOption index=2");
    ASSERT_TRUE(wld_created);
    viewEnabled[VIEW_TUTORIAL] = false;
    for (int i = 0; i < 5; ++i)
        frame();
    const std::string levelLog = testing::internal::GetCapturedStdout();
    picture("level-bare");
    // No widget asks for a texture it lacks. (The flags are the flag
    // drawer's business: it binds its atlas whether or not it loaded.)
    for (const char* name : {"button_pause", "accelerator_panel", "accelerator_handle", "steer_panel", "steer_stick",
                             "camseld", "camselg", "rank_sm_pvt"})
        EXPECT_EQ(levelLog.find(std::string("Texture '") + name + "'"), std::string::npos) << levelLog;
}

} // namespace
