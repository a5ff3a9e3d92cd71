// The tutorial on a real GL context: the hands from the built "assetstut"
// library drawn where each stage puts them, and the first start of level 0
// through the real controller, advanced by the player's own inputs (enter,
// space, ESC, a tap) until the overlay closes, and the menu's text after it.
#include "support/testutil.h"
#include "glfixture.h"

#include "Base/nfy.h"
#include "Base/quad.h"
#include "Base/sidelib.h"
#include "Base/text.h"
#include "Base/txdb.h"
#include "PI/ctl.h"
#include "PI/glsl.h"
#include "PI/tutor.h"
#include "PI/view.h"
#include "PI/wld.h"
#include "platform/sdlshell.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const float DT = 1.0f / 60.0f;

// The tutorial starts fresh in each case and is left so, with the library
// directory as it was.
class TutorGL : public GLTest {
protected:
    renderctx_t ctx{};
    GLuint hudProgram = 0;
    std::string initLog;
    const char* savedDir = sidelib_dir;

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        tutor_reset();
        CaptureStdout();
        const bool built = shader_createProgram("Hud", &hudProgram, glsl_hudVertex, glsl_hudFragment, &ctx);
        std::string log = GetCapturedStdout();
        ASSERT_TRUE(built) << log;
        quad_init();
        sidelib_dir = GH_BUILD_DIR;
        tty_init();
        CaptureStdout();
        EXPECT_TRUE(tutor_init(W, H));
        initLog = GetCapturedStdout();
        glUseProgram(hudProgram);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    void TearDown() override
    {
        if (context) {
            txdb_clear();
            quad_exit();
            glDeleteProgram(hudProgram);
        }
        tutor_reset();
        nfy_removeObserver("TTY", tty_onTTY);
        sidelib_dir = savedDir;
        GLTest::TearDown();
    }

    // Clears the window, draws one frame of the overlay and returns the
    // bounding box of what it painted as {x0, y0, x1, y1} (exclusive ends)
    // with the number of painted pixels; x0 > x1 when nothing was painted.
    struct Painted {
        int x0 = W, y0 = H, x1 = -1, y1 = -1, n = 0;
    };
    Painted drawFrame()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        tutor_draw(&ctx, DT);
        std::vector<unsigned char> px(size_t(W) * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        Painted p;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const unsigned char* c = &px[(size_t(y) * W + size_t(x)) * 4];
                if ((c[0] | c[1] | c[2]) == 0)
                    continue;
                ++p.n;
                p.x0 = std::min(p.x0, x);
                p.y0 = std::min(p.y0, y);
                p.x1 = std::max(p.x1, x + 1);
                p.y1 = std::max(p.y1, y + 1);
            }
        return p;
    }
};

TEST_F(TutorGL, LoadsBothHandsAndDrawsEachStagesHandWhereTheStagePutsIt)
{
    EXPECT_EQ(initLog.find("ERR"), std::string::npos) << initLog;
    EXPECT_TRUE(txdb_has("handl"));
    EXPECT_TRUE(txdb_has("handr"));

    for (int stage = 0; stage < 6; ++stage) {
        SCOPED_TRACE(stage);
        // Stage 2 shows its hand only just before a shot.
        Painted p = drawFrame();
        tutor_hand_t h{};
        for (int i = 0; i < 60 && !tutor_lastHand(&h); ++i)
            p = drawFrame();
        if (stage == 3) {
            EXPECT_FALSE(tutor_lastHand(&h));
            EXPECT_EQ(p.n, 0) << "the zoom stage has no hand";
        } else {
            ASSERT_TRUE(tutor_lastHand(&h));
            EXPECT_TRUE(h.drawn);
            // Everything painted lies inside the hand's quad, which it
            // fills for the most part (the window is square: a = 0.2).
            const float cx = (h.translation[0] + 1.0f) * 0.5f * W, cy = (h.translation[1] + 1.0f) * 0.5f * H;
            const float half = 0.2f * 0.5f * W;
            EXPECT_GE(p.x0, int(cx - half) - 1);
            EXPECT_LE(p.x1, int(cx + half) + 2);
            EXPECT_GE(p.y0, int(cy - half) - 1);
            EXPECT_LE(p.y1, int(cy + half) + 2);
            const int visibleRows = std::min(H, int(cy + half)) - std::max(0, int(cy - half));
            EXPECT_GT(p.n, int(2.0f * half) * visibleRows / 3) << p.n << " pixels";
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        nfy_post("nextTutorialStage");
    }
    // The closing frame draws nothing.
    EXPECT_EQ(drawFrame().n, 0);
}

// The first start of level 0 through the controller, with a frame clock
// that advances 1/60 s a frame.
double fedTime = 0.0;
double fedClock() { return fedTime; }

int nextStages = 0;
void countNext(const char*) { ++nextStages; }

// Each case starts from the game as the program starts it and leaves it,
// the bus and the library directory so.
class TutorCtl : public GLTest {
protected:
    TempDir tmp{"gh-tutor"};
    const char* savedDir = sidelib_dir;
    const int savedWidth = sdl_width, savedHeight = sdl_height;

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        CaptureStdout();
        ctl_reset();
        GetCapturedStdout();
        ASSERT_NE(tmp.path()[0], 0);
        ctl_dataDir = tmp.path();
        sidelib_dir = GH_BUILD_DIR;
        sdl_width = W;
        sdl_height = H;
        init();
        ctl_clock = fedClock;
        fedTime = 100.0;
        nfy_addObserver("nextTutorialStage", countNext);
    }

    void TearDown() override
    {
        ctl_clock = ctl_monotonicSeconds;
        nfy_removeObserver("nextTutorialStage", countNext);
        if (context) {
            CaptureStdout();
            ctl_exit();
            ctl_reset();
            GetCapturedStdout();
        }
        sidelib_dir = savedDir;
        sdl_width = savedWidth;
        sdl_height = savedHeight;
        GLTest::TearDown();
    }

    static void init()
    {
        CaptureStdout();
        const bool ok = ctl_init(W, H, true, 1.0f);
        const std::string log = GetCapturedStdout();
        ASSERT_TRUE(ok) << log;
        EXPECT_EQ(log.find("tutorial"), std::string::npos) << log;
    }

    static void frames(int n)
    {
        CaptureStdout();
        for (int i = 0; i < n; ++i) {
            fedTime += 1.0 / 60.0;
            ctl_drawFrame();
        }
        GetCapturedStdout();
    }

    static void start()
    {
        CaptureStdout();
        nfy_post("start nr=0 name=bridge");
        GetCapturedStdout();
    }

    static void tap()
    {
        const int id = 1;
        const float x = W / 2.0f, y = H / 2.0f;
        view_touchDown(1, 0, &id, &x, &y);
        view_touchUp(1, 0, &id);
    }
};

TEST_F(TutorCtl, FirstStartOfLevelZeroRunsTheStagesUntilTheOverlayCloses)
{
    start();
    ASSERT_TRUE(wld_created);
    ASSERT_TRUE(viewEnabled[VIEW_TUTORIAL]);

    // The player's ways of moving on, one per stage.
    const struct {
        const char* how;
        void (*advance)();
    } inputs[] = {
        {"enter", [] { view_key("enter", true), view_key("enter", false); }},
        {"space", [] { view_key(" ", true), view_key(" ", false); }},
        {"ESC", [] { sdl_onKey(SDLK_ESCAPE, true), sdl_onKey(SDLK_ESCAPE, false); }},
        {"tap", tap},
        {"shell's enter", [] { sdl_onKey(SDLK_RETURN, true), sdl_onKey(SDLK_RETURN, false); }},
        {"enter again", [] { view_key("enter", true), view_key("enter", false); }},
    };
    bool fired = false;
    for (int stage = 0; stage < 6; ++stage) {
        SCOPED_TRACE(inputs[stage].how);
        frames(stage == 2 ? 60 : 3);
        EXPECT_TRUE(viewEnabled[VIEW_TUTORIAL]);
        EXPECT_EQ(tutor_stage(), stage);
        EXPECT_EQ(std::string(tty_row(1), 4), "YOU ");
        tutor_hand_t h{};
        if (stage != 3 && stage != 2) {
            ASSERT_TRUE(tutor_lastHand(&h));
            EXPECT_TRUE(h.drawn) << h.texture;
        }
        if (stage == 2)
            fired = wld_playerFired(); // the demonstration's shots are real
        nextStages = 0;
        inputs[stage].advance();
        EXPECT_EQ(nextStages, 1);
        EXPECT_TRUE(wld_created) << "the game goes on";
    }
    EXPECT_TRUE(fired);

    // The next frame closes the overlay and shows the game.
    frames(1);
    EXPECT_FALSE(viewEnabled[VIEW_TUTORIAL]);
    EXPECT_EQ(tutor_stage(), 0);
    EXPECT_TRUE(viewEnabled[VIEW_PAUSE]);
    EXPECT_TRUE(viewEnabled[VIEW_SCENE]);
    EXPECT_FALSE(viewEnabled[VIEW_MENUGRAPHIC]);
    // Enter fires again, and ESC pauses into the menu.
    nextStages = 0;
    view_key("enter", true);
    view_key("enter", false);
    EXPECT_EQ(nextStages, 0);
    sdl_onKey(SDLK_ESCAPE, true);
    EXPECT_TRUE(viewEnabled[VIEW_MENUGRAPHIC]);

    // Starting level 0 again does not show it again.
    start();
    frames(2);
    EXPECT_FALSE(viewEnabled[VIEW_TUTORIAL]);
}

// Console row r without its trailing blanks.
std::string row(int r)
{
    std::string s(tty_row(r), TTY_COLS);
    return s.erase(s.find_last_not_of(' ') + 1);
}

// The tutorial writes on the console the menu describes its entries on:
// whenever the menu comes back after it, the text under the picture is
// the selected level's goal again, not a stage's words or blank rows.
TEST_F(TutorCtl, TheMenuAfterTheTutorialShowsTheLevelsGoal)
{
    const std::vector<std::string> goal = {"WE WILL START WITH THE BASICS.  CROSS",
                                           "THE BRIDGE WITHOUT HITTING PYLONS.", "", ""};
    auto console = [] {
        std::vector<std::string> rows;
        for (int r = 0; r < TTY_ROWS; ++r)
            rows.push_back(row(r));
        return rows;
    };
    auto next = [] { view_key("enter", true), view_key("enter", false); };
    const struct {
        const char* how;
        int stages; // the tutorial's stages passed before the pause
        void (*pause)();
    } cases[] = {
        {"ESC after the tutorial", 6, [] { sdl_onKey(SDLK_ESCAPE, true), sdl_onKey(SDLK_ESCAPE, false); }},
        {"a pause message after the tutorial", 6, [] { nfy_post("pause"); }},
        {"a back request in the middle of it", 2, [] { ctl_back(); }},
        {"a pause message in the middle of it", 4, [] { nfy_post("pause"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh run: the tutorial shows on the first start of level 0.
        CaptureStdout();
        ctl_exit();
        ctl_reset();
        GetCapturedStdout();
        ctl_dataDir = tmp.path();
        init();
        ctl_clock = fedClock;
        EXPECT_EQ(console(), goal) << "the menu as the game starts";
        start();
        ASSERT_TRUE(viewEnabled[VIEW_TUTORIAL]);
        for (int stage = 0; stage < c.stages; ++stage) {
            frames(2);
            next();
        }
        frames(2);
        const bool finished = c.stages == 6;
        ASSERT_EQ(viewEnabled[VIEW_TUTORIAL], !finished);

        CaptureStdout();
        c.pause();
        GetCapturedStdout();
        ASSERT_TRUE(viewEnabled[VIEW_MENUGRAPHIC]) << "paused into the menu";
        frames(2);
        EXPECT_EQ(console(), goal);
        EXPECT_FALSE(tty_hidden());
        if (finished)
            continue;

        // Played on, the tutorial goes on where it was, and the menu after
        // its end shows the goal again.
        start();
        frames(2);
        EXPECT_TRUE(viewEnabled[VIEW_TUTORIAL]);
        EXPECT_EQ(tutor_stage(), c.stages);
        EXPECT_EQ(row(1).substr(0, 4), "YOU ");
        for (int stage = c.stages; stage < 6; ++stage) {
            next();
            frames(2);
        }
        EXPECT_FALSE(viewEnabled[VIEW_TUTORIAL]);
        CaptureStdout();
        nfy_post("pause");
        GetCapturedStdout();
        EXPECT_EQ(console(), goal);
    }

    // The lobby's own words on leaving it stay on the menu's console.
    CaptureStdout();
    nfy_post("networkMatch nr=-1 name=online");
    const bool inLobby = viewEnabled[VIEW_LOBBY];
    ctl_back();
    GetCapturedStdout();
    ASSERT_TRUE(inLobby);
    frames(2);
    const std::vector<std::string> rows = console();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "YOU LEFT THE NETWORK LOBBY."), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), goal[0]), rows.end());
}

TEST_F(TutorCtl, AResizeDuringTheTutorialEndsItForTheRun)
{
    start();
    frames(2);
    view_key("enter", true);
    view_key("enter", false);
    ASSERT_EQ(tutor_stage(), 1);
    CaptureStdout();
    ctl_exit();
    GetCapturedStdout();
    init();
    EXPECT_FALSE(viewEnabled[VIEW_TUTORIAL]);
    EXPECT_EQ(tutor_stage(), 0);
    CaptureStdout();
    nfy_post("restart nr=0 name=bridge");
    GetCapturedStdout();
    frames(2);
    EXPECT_FALSE(viewEnabled[VIEW_TUTORIAL]);
}

} // namespace
