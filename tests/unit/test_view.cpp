// Screen views and input: the layout at several window sizes, pointer
// routing by the enabled flags with inclusive edges, taps versus drags on
// the scene, pinch zoom, the driving widgets, mouse look, the keys (and
// their repeats as the screens change) and their per-frame integration,
// the gamepad, the vehicle switch, and input the game must survive.
// Messages are captured from the bus.
#include "PI/view.h"

#include "Base/nfy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const float DT = 1.0f / 60.0f;

std::vector<std::string> posts;

void record(const char* msg) { posts.push_back(msg); }

// Every message the views post, by first word.
const char* const NAMES[] = {"menuGraphic", "menuOption", "nextTutorialStage", "leaveLobby", "pause",
                             "camsel",      "cameraControl", "steer",          "accelcontrol", "guncontrol",
                             "fire"};

using Posts = std::vector<std::string>;

// Pointer helpers in the shell's form: one pointer per call unless given more.
void down(int id, float x, float y) { view_touchDown(1, 0, &id, &x, &y); }
void move(int id, float x, float y) { view_touchMove(1, 0, &id, &x, &y); }
void up(int id) { view_touchUp(1, 0, &id); }

// Posts of one call, with the capture cleared first.
template <typename F>
Posts postsOf(F f)
{
    posts.clear();
    f();
    return posts;
}

float valueOf(const std::string& msg, const char* key) { return nfy_getFloat(msg.c_str(), key); }

// Each case starts from the views as the program starts with them, and
// leaves them and the bus so.
class FreshViews : public ::testing::Test {
protected:
    void SetUp() override { view_reset(); }
    void TearDown() override { view_reset(); }
};
class ViewLayout : public FreshViews {};
class ViewLayoutDeathTest : public FreshViews {};
class ViewInit : public FreshViews {};

class View : public FreshViews {
protected:
    void SetUp() override
    {
        FreshViews::SetUp();
        for (const char* n : NAMES)
            nfy_addObserver(n, record);
        view_init();
        view_layout(1024, 720);
        posts.clear();
    }
    void TearDown() override
    {
        for (const char* n : NAMES)
            nfy_removeObserver(n, record);
        FreshViews::TearDown();
    }

    // The views of a running game, as the controller enables them.
    static void gameScreen()
    {
        for (bool& e : viewEnabled)
            e = false;
        for (int v : {VIEW_PAUSE, VIEW_STEER, VIEW_ACCEL, VIEW_CAMSEL, VIEW_SCENE})
            viewEnabled[v] = true;
    }
};

bool sameRect(rect_t a, rect_t b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

std::string str(rect_t r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + ")";
}

} // namespace

// ---------------------------------------------------------------- layout

TEST_F(ViewLayout, RectanglesForWindowSizes)
{
    struct Case {
        int w, h;
        rect_t r[VIEWCOUNT];
    };
    const Case cases[] = {
        {1024, 720,
         {{256, 360, 512, 256}, {0, 0, 1024, 153}, {0, 0, 1024, 720}, {0, 0, 1024, 720}, {960, 656, 64, 64},
          {724, 0, 300, 192}, {0, 0, 192, 300}, {0, 570, 192, 150}, {0, 474, 192, 96}, {0, 450, 192, 32},
          {0, 0, 1024, 720}, {256, 242, 512, 102}}},
        // Exactly 800 wide: small steering widgets, large menu, console and pause button.
        {800, 600,
         {{144, 300, 512, 256}, {0, 0, 800, 120}, {0, 0, 800, 600}, {0, 0, 800, 600}, {736, 536, 64, 64},
          {650, 0, 150, 96}, {0, 0, 96, 150}, {0, 525, 96, 75}, {0, 477, 96, 48}, {0, 453, 96, 32},
          {0, 0, 800, 600}, {144, 182, 512, 102}}},
        // One pixel narrower: everything small.
        {799, 600,
         {{271, 300, 256, 128}, {0, 0, 799, 119}, {0, 0, 799, 600}, {0, 0, 799, 600}, {767, 568, 32, 32},
          {649, 0, 150, 96}, {0, 0, 96, 150}, {0, 525, 96, 75}, {0, 477, 96, 48}, {0, 453, 96, 32},
          {0, 0, 799, 600}, {271, 233, 256, 51}}},
        // Odd sizes truncate toward zero.
        {1921, 1081,
         {{704, 540, 512, 256}, {0, 0, 1921, 288}, {0, 0, 1921, 1081}, {0, 0, 1921, 1081}, {1857, 1017, 64, 64},
          {1621, 0, 300, 192}, {0, 0, 192, 300}, {0, 931, 192, 150}, {0, 835, 192, 96}, {0, 811, 192, 32},
          {0, 0, 1921, 1081}, {704, 422, 512, 102}}},
    };
    for (const Case& c : cases) {
        view_layout(c.w, c.h);
        for (int v = 0; v < VIEWCOUNT; ++v)
            EXPECT_TRUE(sameRect(view_rect(v), c.r[v]))
                << c.w << "x" << c.h << " view " << v << ": " << str(view_rect(v)) << " want " << str(c.r[v]);
    }
}

TEST_F(ViewLayout, BottomInsetLiftsBarAndDrivingWidgetsUntilNextLayout)
{
    view_layout(1024, 720);
    rect_t before[VIEWCOUNT];
    for (int v = 0; v < VIEWCOUNT; ++v)
        before[v] = view_rect(v);
    view_setBottomInset(40);
    for (int v = 0; v < VIEWCOUNT; ++v) {
        rect_t want = before[v];
        if (v == VIEW_MENUBUTTONS || v == VIEW_STEER || v == VIEW_ACCEL)
            want.y = 40;
        EXPECT_TRUE(sameRect(view_rect(v), want)) << "view " << v << ": " << str(view_rect(v));
    }
    EXPECT_TRUE(sameRect(view_rect(VIEW_STEER), {724, 40, 300, 192}));
    EXPECT_TRUE(sameRect(view_rect(VIEW_PAUSE), {960, 656, 64, 64}));
    view_layout(1024, 720);
    EXPECT_EQ(view_rect(VIEW_MENUBUTTONS).y, 0);
    EXPECT_EQ(view_rect(VIEW_STEER).y, 0);
    EXPECT_EQ(view_rect(VIEW_ACCEL).y, 0);
}

TEST_F(ViewLayoutDeathTest, RectOutsideTheViewsStops)
{
    view_layout(1024, 720);
    EXPECT_DEATH(view_rect(VIEWCOUNT), "nr >= 0 && nr < VIEWCOUNT");
    EXPECT_DEATH(view_rect(-1), "nr >= 0 && nr < VIEWCOUNT");
}

TEST_F(ViewInit, MenuViewsOnlyAndOneObserver)
{
    for (bool e : viewEnabled)
        EXPECT_FALSE(e); // before view_init nothing takes pointers
    const int before = nfy_observerCount();
    view_init();
    EXPECT_EQ(nfy_observerCount(), before + 1);
    for (int v = 0; v < VIEWCOUNT; ++v)
        EXPECT_EQ(viewEnabled[v], v == VIEW_MENUGRAPHIC || v == VIEW_MENUBUTTONS) << "view " << v;
}

// ---------------------------------------------------------------- routing

// A press and release at one point; what the pair posts tells where it went:
// the accelerator posts its release, the scene fires, buttons post on press.
TEST_F(View, GamePressesGoToTheLowestEnabledViewWithInclusiveEdges)
{
    gameScreen();
    struct Case {
        float x, y;
        Posts want;
    };
    const Posts FIRE = {"fire"}, ACCEL = {"accelcontrol setting=0"}, NONE = {};
    const Case cases[] = {
        {192, 300, ACCEL},    // the accelerator's top-right corner
        {193, 300, FIRE},     // one pixel further: the scene
        {192, 301, FIRE},
        {0, 0, ACCEL},        // accelerator before the scene
        {724, 0, NONE},       // steer panel's corner: a drag with no movement posts nothing
        {723, 0, FIRE},
        {1024, 192, NONE},    // steer panel's top-right corner
        {960, 656, {"pause"}},
        {1024, 720, {"pause"}}, // the window's far corner still belongs to the pause button
        {959, 700, FIRE},
        {0, 570, {"camsel"}},
        {192, 720, {"camsel"}},
        {0, 569, FIRE},
        {100, 500, FIRE},     // rank icons are never enabled: the scene takes it
        {1025, 100, NONE},    // outside every view
        {-1, 100, NONE},
        {512.9f, 360.9f, FIRE},
    };
    for (const Case& c : cases) {
        const Posts got = postsOf([&] {
            down(1, c.x, c.y);
            up(1);
        });
        EXPECT_EQ(got, c.want) << "press at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(View, MenuPressesPostTheirColumn)
{
    struct Case {
        float x, y;
        Posts want;
    };
    const Case cases[] = {
        {0, 0, {"menuOption index=0"}},
        {0, 153, {"menuOption index=0"}}, // the bar's top row, y = 3 W / 20
        {0, 154, {}},
        {204, 10, {"menuOption index=0"}},
        {205, 10, {"menuOption index=1"}},
        {512, 10, {"menuOption index=2"}},
        {1023, 10, {"menuOption index=4"}},
        {1024, 10, {"menuOption index=4"}}, // right edge: column 5 becomes 4
        {256, 360, {"menuGraphic index=0"}},
        {511, 616, {"menuGraphic index=2"}},
        {768, 400, {"menuGraphic index=4"}}, // right edge of the graphic
        {255, 400, {}},
        {500, 617, {}},
        {500, 300, {}}, // the console takes no pointers
    };
    for (const Case& c : cases) {
        const Posts got = postsOf([&] {
            down(1, c.x, c.y);
            up(1);
        });
        EXPECT_EQ(got, c.want) << "press at (" << c.x << ", " << c.y << ")";
    }

    // The column comes from the unrounded x: 5 * 799.5 / 800 is still column 4.
    view_layout(800, 600);
    EXPECT_EQ(postsOf([] { down(1, 799.5f, 120); }), Posts{"menuOption index=4"});
}

TEST_F(View, OnlyTheFirstPointerWorksMenuTutorialAndLobby)
{
    int ids[2] = {1, 3};
    float xs[2] = {10, 700}, ys[2] = {10, 10}; // both on the button bar
    auto second = [&] { view_touchDown(2, 1, ids, xs, ys); };
    auto first = [&] { view_touchDown(2, 0, ids, xs, ys); };

    EXPECT_EQ(postsOf(second), Posts{});
    EXPECT_EQ(postsOf(first), Posts{"menuOption index=0"});

    viewEnabled[VIEW_MENUGRAPHIC] = viewEnabled[VIEW_MENUBUTTONS] = false;
    viewEnabled[VIEW_TUTORIAL] = true;
    EXPECT_EQ(postsOf(second), Posts{});
    EXPECT_EQ(postsOf(first), Posts{"nextTutorialStage"});

    viewEnabled[VIEW_TUTORIAL] = false;
    viewEnabled[VIEW_LOBBY] = true;
    EXPECT_EQ(postsOf(second), Posts{});
    EXPECT_EQ(postsOf(first), Posts{"leaveLobby userRQ=1"});

    // The pause and camera-select buttons take any pointer.
    gameScreen();
    xs[1] = 1000;
    ys[1] = 700;
    EXPECT_EQ(postsOf(second), Posts{"pause"});
    xs[1] = 10;
    EXPECT_EQ(postsOf(second), Posts{"camsel"});
}

// ---------------------------------------------------------------- scene

TEST_F(View, TapsFireAndDragsDoNot)
{
    gameScreen();
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> moves; // positions after the press at (500, 400)
        bool fires;
    };
    const Case cases[] = {
        {"no movement", {}, true},
        {"(4, -4)", {{504, 396}}, true},
        {"(-4, 4)", {{496, 404}}, true},
        {"(5, 0)", {{505, 400}}, false},
        {"(0, -5)", {{500, 395}}, false},
        {"(3, 0) twice", {{503, 400}, {506, 400}}, false},
        {"out and back", {{600, 450}, {500, 400}}, true},
        {"out and nearly back", {{600, 450}, {503.5f, 396}}, true},
    };
    for (const Case& c : cases) {
        down(1, 500, 400);
        posts.clear();
        for (const auto& m : c.moves)
            move(1, m.first, m.second);
        ASSERT_EQ(posts.size(), c.moves.size()) << c.name; // one camera message per move
        for (const std::string& p : posts)
            EXPECT_EQ(p.rfind("cameraControl elevationDelta=", 0), 0u) << c.name << ": " << p;
        up(1);
        const bool fired = !posts.empty() && posts.back() == "fire";
        EXPECT_EQ(fired, c.fires) << c.name;
        EXPECT_EQ(posts.size(), c.moves.size() + (c.fires ? 1 : 0)) << c.name;
    }
    // Each release ended its camera touch: a later tap is one camera touch again.
    EXPECT_EQ(postsOf([] {
                  down(1, 10, 400);
                  move(1, 110, 400);
              }),
              Posts{"cameraControl elevationDelta=-0.000000 orbitDelta=-0.195312"});
}

TEST_F(View, OneFingerDragOrbitsAndMouseLookScalesTheSame)
{
    gameScreen();
    down(1, 300, 320);
    EXPECT_EQ(postsOf([] { move(1, 812, 680); }),
              Posts{"cameraControl elevationDelta=-0.750000 orbitDelta=-1.000000"});
    EXPECT_EQ(postsOf([] { move(1, 812, 680); }), Posts{"cameraControl elevationDelta=-0.000000 orbitDelta=-0.000000"});
    EXPECT_EQ(postsOf([] { move(1, 300, 320); }), Posts{"cameraControl elevationDelta=0.750000 orbitDelta=1.000000"});
    // Motion of a pointer that is not down (the mouse hovering) posts nothing.
    EXPECT_EQ(postsOf([] { move(2, 300, 300); }), Posts{});

    EXPECT_EQ(postsOf([] { view_mouseLook(102.4f, -72.0f); }),
              Posts{"cameraControl elevationDelta=0.150000 orbitDelta=-0.200000"});
    view_layout(800, 600);
    EXPECT_EQ(postsOf([] { view_mouseLook(-400.0f, 600.0f); }),
              Posts{"cameraControl elevationDelta=-1.500000 orbitDelta=1.000000"});
    EXPECT_EQ(postsOf([] { view_mouseLook(NAN, 1.0f); }), Posts{});
    EXPECT_EQ(postsOf([] { view_mouseLook(1.0f, INFINITY); }), Posts{});
}

TEST_F(View, SecondPointerPinches)
{
    gameScreen();
    down(1, 300, 400);
    down(3, 400, 400); // the right button while the left one drags
    struct Step {
        int id;
        float x, y;
        float scale; // < 0: nothing posted; infinite: an infinite ratio
    };
    const Step steps[] = {
        {1, 350, 400, 2.0f},     // 100 apart, now 50
        {1, 250, 400, 1.0f / 3}, // 50 apart, now 150
        {3, 250, 550, 1.0f},     // 150 apart, still 150
        {3, 250, 400, INFINITY}, // now together: infinite ratio, bounded by the camera
        {3, 250, 400, -1},       // both distances 0: no ratio, nothing posted
        {1, 250, 400, -1},
        {1, 280, 440, 0.0f},     // from 0 to 50: ratio 0
    };
    for (const Step& s : steps) {
        const Posts got = postsOf([&] { move(s.id, s.x, s.y); });
        if (s.scale < 0) {
            EXPECT_EQ(got, Posts{}) << "move to " << s.x << "," << s.y;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << "move to " << s.x << "," << s.y;
        EXPECT_EQ(got[0].rfind("cameraControl distScale=", 0), 0u) << got[0];
        const float v = valueOf(got[0], "distScale");
        EXPECT_FALSE(std::isnan(v)) << got[0];
        if (std::isinf(s.scale))
            EXPECT_TRUE(std::isinf(v)) << got[0];
        else
            EXPECT_NEAR(v, s.scale, 1e-5f) << got[0];
    }

    // A third touch's move keeps the first two's distance: scale 1.
    down(2, 600, 600);
    const Posts third = postsOf([] { move(2, 700, 650); });
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0], "cameraControl distScale=1.000000");

    // Releasing the first touch (it moved: no fire) moves the last one,
    // pointer 4, into its place: the pinch is now between pointers 4 and 3,
    // and pointer 2 is still the third.
    down(4, 600, 400);
    EXPECT_EQ(postsOf([] { up(1); }), Posts{});
    EXPECT_EQ(postsOf([] { move(2, 700, 600); }), Posts{"cameraControl distScale=1.000000"});
    const Posts after = postsOf([] { move(4, 600, 450); });
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NEAR(valueOf(after[0], "distScale"), 350.0f / std::hypot(350.0f, 50.0f), 1e-5f);
    for (int id : {2, 3, 4})
        up(id);
    // Alone again: one finger orbits.
    down(1, 300, 400);
    EXPECT_EQ(postsOf([] { move(1, 300, 472); }), Posts{"cameraControl elevationDelta=-0.150000 orbitDelta=-0.000000"});
}

TEST_F(View, UnmovedSecondPointerOfAPinchFiresOnRelease)
{
    gameScreen();
    down(1, 300, 400);
    down(3, 500, 400);
    move(1, 400, 400);
    EXPECT_EQ(postsOf([] { up(3); }), Posts{"fire"});
    EXPECT_EQ(postsOf([] { up(1); }), Posts{});
}

TEST_F(View, DuplicateCameraTouchIsReportedAndKeepsTheFirst)
{
    gameScreen();
    down(1, 300, 400);
    testing::internal::CaptureStdout();
    down(1, 500, 500);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "ERR Failed to add camera touch for pointerId 1. numCamTouches = 1\n");
    // Still one touch, measured from its first press.
    EXPECT_EQ(postsOf([] { move(1, 304, 400); }), Posts{"cameraControl elevationDelta=-0.000000 orbitDelta=-0.007812"});
    EXPECT_EQ(postsOf([] { up(1); }), Posts{"fire"});

    testing::internal::CaptureStdout();
    down(26, 10, 400);
    down(26, 10, 400);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERR Failed to add camera touch for pointerId 1a. numCamTouches = 1\n");
}

// ---------------------------------------------------------------- driving widgets

TEST_F(View, SteerPanelFollowsHorizontalMovement)
{
    gameScreen();
    down(5, 800, 50); // steer panel (724, 0, 300, 192)
    struct Step {
        float x, y;
        const char* want;
    };
    const Step steps[] = {
        {900, 50, "steer setting=1.000000"},   // a third of the panel: full right
        {900, 150, "steer setting=1.000000"},  // vertical movement does not steer
        {850, 150, "steer setting=0.500000"},
        {1000, 150, "steer setting=1.000000"}, // clamped
        {600, 0, "steer setting=-1.000000"},   // the drag may leave the panel
        {630, 0, "steer setting=-0.700000"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(postsOf([&] { move(5, s.x, s.y); }), Posts{s.want}) << s.x << "," << s.y;
    EXPECT_EQ(postsOf([] { up(5); }), Posts{}); // releasing the steer panel changes nothing
    EXPECT_EQ(postsOf([] { move(5, 700, 0); }), Posts{});
    // The steering decays in the frame update; the touch value was kept.
    const Posts frame = postsOf([] { view_update(DT); });
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[0], "steer setting=-0.700000");
    EXPECT_EQ(postsOf([] { view_update(DT); })[0], "steer setting=-0.665000");
}

TEST_F(View, AcceleratorFollowsVerticalMovementAndStopsOnRelease)
{
    gameScreen();
    down(1, 50, 50); // accelerator (0, 0, 192, 300)
    struct Step {
        float x, y;
        const char* want;
    };
    const Step steps[] = {
        {50, 100, "accelcontrol setting=0.500000"},
        {150, 100, "accelcontrol setting=0.500000"}, // horizontal movement does nothing
        {150, 250, "accelcontrol setting=1.000000"}, // clamped
        {150, 0, "accelcontrol setting=-1.000000"},
        {150, 50, "accelcontrol setting=-0.500000"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(postsOf([&] { move(1, s.x, s.y); }), Posts{s.want}) << s.x << "," << s.y;
    EXPECT_EQ(postsOf([] { up(1); }), Posts{"accelcontrol setting=0"});
    EXPECT_EQ(postsOf([] { up(1); }), Posts{}); // already released
    // The next frame starts from 0.
    EXPECT_EQ(postsOf([] { view_update(DT); })[1], "accelcontrol setting=0.000000");

    // The small widgets of an 800-pixel window scale the same drag twice as far.
    view_layout(800, 600);
    down(1, 50, 50); // accelerator (0, 0, 96, 150)
    EXPECT_EQ(postsOf([] { move(1, 50, 75); }), Posts{"accelcontrol setting=0.500000"});
    // A cancel is a release.
    const int id = 1;
    view_touchCancel(1, 0, &id);
    EXPECT_EQ(posts.back(), "accelcontrol setting=0");
}

TEST_F(View, AcceleratorReleaseAlsoClearsTheTriggers)
{
    view_axis("RT", 0.8f);
    gameScreen(); // the controller shows the touch widgets again
    down(1, 50, 50);
    EXPECT_EQ(postsOf([] { up(1); }), Posts{"accelcontrol setting=0"});
    // Right trigger now reads 0: the left trigger alone reverses.
    EXPECT_EQ(postsOf([] { view_axis("LT", 0.25f); }), Posts{"accelcontrol setting=-0.250000"});
}

// ---------------------------------------------------------------- keys

TEST_F(View, HeldSteeringKeyIntegratesAndDecays)
{
    gameScreen();
    view_key("ri", true);
    std::vector<float> held;
    for (int f = 1; f <= 40; ++f) {
        const Posts p = postsOf([] { view_update(DT); });
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[1], "accelcontrol setting=0.000000");
        EXPECT_EQ(p[2], "cameraControl distScale=1.000000");
        held.push_back(valueOf(p[0], "setting"));
    }
    EXPECT_NEAR(held[0], 1.0f / 15, 1e-6f);
    EXPECT_LT(held[26], 1.0f); // frame 27
    EXPECT_EQ(held[27], 1.0f); // frame 28 on
    EXPECT_EQ(held[39], 1.0f);
    for (int f = 1; f < 27; ++f)
        EXPECT_GT(held[f], held[f - 1]);

    view_key("ri", false);
    int firstZero = 0;
    float prev = 1.0f;
    for (int f = 1; f <= 200 && !firstZero; ++f) {
        const float v = valueOf(postsOf([] { view_update(DT); })[0], "setting");
        if (v == 0.0f)
            firstZero = f;
        else
            EXPECT_NEAR(v, prev * 0.95f, 1e-6f) << "frame " << f;
        prev = v;
    }
    EXPECT_EQ(firstZero, 136);
    EXPECT_EQ(postsOf([] { view_update(DT); })[0], "steer setting=0.000000");

    // Left and right together cancel; left alone steers left.
    view_key("le", true);
    view_key("ri", true);
    EXPECT_EQ(postsOf([] { view_update(DT); })[0], "steer setting=0.000000");
    view_key("ri", false);
    EXPECT_EQ(postsOf([] { view_update(DT); })[0], "steer setting=-0.066667");
}

TEST_F(View, ThrottleKeysIntegrateAndEitherReleaseStops)
{
    gameScreen();
    auto accel = [] { return valueOf(postsOf([] { view_update(DT); })[1], "setting"); };
    view_key("up", true);
    EXPECT_NEAR(accel(), 1.0f / 30, 1e-6f);
    for (int f = 2; f < 30; ++f)
        accel();
    EXPECT_NEAR(accel(), 1.0f, 1e-5f); // full after half a second
    EXPECT_EQ(accel(), 1.0f);
    view_key("dn", true); // the last pressed key wins
    EXPECT_NEAR(accel(), 1.0f - 1.0f / 30, 1e-5f);
    view_key("up", false); // releasing "up" stops although "dn" is held
    EXPECT_EQ(accel(), 0.0f);
    EXPECT_EQ(accel(), 0.0f);
    view_key("dn", true); // auto-repeat of the held key
    EXPECT_NEAR(accel(), -1.0f / 30, 1e-6f);
    view_key("dn", false);
    EXPECT_EQ(accel(), 0.0f);
    // Key releases zero the throttle at once; the vehicle hears it next frame.
    EXPECT_EQ(postsOf([] { view_key("up", false); }), Posts{});
}

TEST_F(View, ZoomKeysScaleTheDistanceEveryFrame)
{
    gameScreen();
    auto zoom = [] { return postsOf([] { view_update(DT); })[2]; };
    EXPECT_EQ(zoom(), "cameraControl distScale=1.000000");
    view_key("+", true);
    EXPECT_EQ(zoom(), "cameraControl distScale=0.983333");
    view_key("-", true);
    EXPECT_EQ(zoom(), "cameraControl distScale=1.016667");
    view_key("-", false);
    EXPECT_EQ(zoom(), "cameraControl distScale=1.000000");
}

TEST_F(View, UpdateRunsOnlyWithTheAcceleratorAndWithoutTheTutorial)
{
    view_key("ri", true); // rates are remembered on every screen
    EXPECT_EQ(postsOf([] { view_update(DT); }), Posts{}); // menu
    gameScreen();
    viewEnabled[VIEW_TUTORIAL] = true;
    EXPECT_EQ(postsOf([] { view_update(DT); }), Posts{});
    EXPECT_EQ(postsOf([] { view_key(" ", true); }), Posts{"nextTutorialStage"});
    EXPECT_EQ(postsOf([] { view_key("enter", true); }), Posts{"nextTutorialStage"});
    viewEnabled[VIEW_TUTORIAL] = false;
    viewEnabled[VIEW_ACCEL] = false; // controls withheld
    EXPECT_EQ(postsOf([] { view_update(DT); }), Posts{});
    viewEnabled[VIEW_ACCEL] = true;
    EXPECT_EQ(postsOf([] { view_update(DT); }),
              (Posts{"steer setting=0.066667", "accelcontrol setting=0.000000", "cameraControl distScale=1.000000"}));
}

TEST_F(View, KeysPostByScreen)
{
    struct Case {
        const char* key;
        bool down;
        Posts menu, tutorial, game;
    };
    const Case cases[] = {
        {"le", true, {"menuOption index=0"}, {"menuOption index=0"}, {}},
        {"ri", true, {"menuOption index=4"}, {"menuOption index=4"}, {}},
        {" ", true, {"menuOption index=2"}, {"nextTutorialStage"}, {"fire"}},
        {"enter", true, {"menuOption index=2"}, {"nextTutorialStage"}, {"fire"}},
        {"le", false, {}, {}, {}},
        {"ri", false, {}, {}, {}},
        {" ", false, {}, {}, {}},
        {"enter", false, {}, {}, {}},
        {"up", true, {}, {}, {}},
        {"+", true, {}, {}, {}},
        {"space", true, {}, {}, {}},
        {"Enter", true, {}, {}, {}},
        {"", true, {}, {}, {}},
        {nullptr, true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.key ? c.key : "(null)") + (c.down ? " down" : " up");
        view_init(); // menu
        EXPECT_EQ(postsOf([&] { view_key(c.key, c.down); }), c.menu) << what << " on the menu";
        viewEnabled[VIEW_TUTORIAL] = true; // the tutorial shows over the menu's views too
        EXPECT_EQ(postsOf([&] { view_key(c.key, c.down); }), c.tutorial) << what << " with the tutorial";
        gameScreen();
        EXPECT_EQ(postsOf([&] { view_key(c.key, c.down); }), c.game) << what << " in the game";
    }
    // Every auto-repeat posts again.
    view_init();
    EXPECT_EQ(postsOf([] {
                  view_key("ri", true);
                  view_key("ri", true);
              }),
              (Posts{"menuOption index=4", "menuOption index=4"}));
}

// A key held while the screens change: its auto-repeats act on the menu
// only when it was pressed there, and held on no other screen since; on
// every other screen they act as its press does.
TEST_F(View, KeyRepeatsActOnTheMenuAndInTheTutorialOnlyForPressesMadeThere)
{
    struct Screen {
        const char* name;
        void (*show)();
    };
    const Screen MENU = {"menu", [] {
                             for (bool& e : viewEnabled)
                                 e = false;
                             viewEnabled[VIEW_MENUGRAPHIC] = viewEnabled[VIEW_MENUBUTTONS] = true;
                         }};
    const Screen GAME = {"game", gameScreen};
    const Screen LOBBY = {"lobby", [] {
                              for (bool& e : viewEnabled)
                                  e = false;
                              viewEnabled[VIEW_LOBBY] = true;
                          }};
    const Screen TUTORIAL = {"tutorial", [] {
                                 gameScreen();
                                 viewEnabled[VIEW_TUTORIAL] = true;
                             }};
    struct Case {
        const char* key;
        std::vector<Screen> screens; // pressed on the first, repeated once on each
        Posts lastRepeat;
    };
    const Case cases[] = {
        {"le", {GAME, MENU}, {}},
        {"ri", {GAME, MENU}, {}},
        {" ", {GAME, MENU}, {}},
        {"enter", {GAME, MENU}, {}},
        {" ", {TUTORIAL, MENU}, {}},
        {" ", {LOBBY, MENU}, {}},
        {" ", {GAME, GAME, MENU}, {}},
        {" ", {MENU, LOBBY, MENU}, {}}, // to the lobby and back: held since before this menu
        {"le", {MENU, MENU}, {"menuOption index=0"}},
        {"ri", {MENU, MENU, MENU}, {"menuOption index=4"}},
        {" ", {MENU, MENU}, {"menuOption index=2"}},
        {"enter", {MENU, MENU}, {"menuOption index=2"}},
        {" ", {GAME, GAME}, {"fire"}},
        {" ", {MENU, GAME}, {"fire"}},
        {"enter", {TUTORIAL, TUTORIAL}, {"nextTutorialStage"}},
        {" ", {TUTORIAL, TUTORIAL, TUTORIAL}, {"nextTutorialStage"}},
        // PLAY on the first level pressed long: the tutorial it opens keeps
        // every stage.
        {" ", {MENU, TUTORIAL}, {}},
        {"enter", {MENU, TUTORIAL, TUTORIAL}, {}},
        {" ", {GAME, TUTORIAL}, {}},
        {" ", {TUTORIAL, MENU, TUTORIAL}, {}},
        {" ", {TUTORIAL, GAME}, {"fire"}},
        {"up", {GAME, MENU}, {}},
    };
    for (const Case& c : cases) {
        std::string what = std::string("\"") + c.key + "\" held over";
        for (const Screen& screen : c.screens)
            what += std::string(" ") + screen.name;
        c.screens[0].show();
        view_key(c.key, true);
        Posts last;
        for (size_t i = 1; i < c.screens.size(); ++i) {
            c.screens[i].show();
            last = postsOf([&] { view_keyRepeat(c.key); });
        }
        EXPECT_EQ(last, c.lastRepeat) << what;
        view_key(c.key, false);
        // A press on the menu acts at once, whatever was held before.
        MENU.show();
        if (std::string(c.key) != "up")
            EXPECT_EQ(postsOf([&] { view_key(c.key, true); }).size(), 1u) << what;
        view_key(c.key, false);
    }

    // The same name from a second key: a press of Left on the menu while
    // A is still held from the game browses, and so do Left's repeats, also
    // once A is let go.
    GAME.show();
    view_key("le", true);
    MENU.show();
    EXPECT_EQ(postsOf([] {
                  view_key("le", true);
                  view_keyRepeat("le");
                  view_key("le", false);
                  view_keyRepeat("le");
              }),
              (Posts{"menuOption index=0", "menuOption index=0", "menuOption index=0"}));
    EXPECT_EQ(postsOf([] { view_keyRepeat(nullptr); }), Posts{});
}

// A scene press let go after the game gave way to the menu is no shot.
TEST_F(View, SceneTapReleasedOnTheMenuDoesNotFire)
{
    gameScreen();
    down(1, 500, 400);
    for (bool& e : viewEnabled)
        e = false;
    viewEnabled[VIEW_MENUGRAPHIC] = viewEnabled[VIEW_MENUBUTTONS] = true;
    EXPECT_EQ(postsOf([] { up(1); }), Posts{});
    // The touch is gone: back in the game a tap fires once.
    gameScreen();
    EXPECT_EQ(postsOf([] {
                  down(1, 500, 400);
                  up(1);
              }),
              Posts{"fire"});
}

// ---------------------------------------------------------------- gamepad and vehicle switch

TEST_F(View, GamepadAxesAndButton)
{
    gameScreen();
    struct Case {
        bool axis;
        const char* name;
        float value;
        Posts want;
    };
    const Case cases[] = {
        {true, "RY", -0.55f, {"guncontrol x=0.000000 y=0.500000"}},
        {true, "RX", 0.05f, {"guncontrol x=0.000000 y=0.500000"}},  // inside the dead zone
        {true, "RX", 0.55f, {"guncontrol x=0.500000 y=0.500000"}},
        {true, "RX", -1.0f, {"guncontrol x=-1.000000 y=0.500000"}},
        {true, "RY", 0.0999f, {"guncontrol x=-1.000000 y=-0.000000"}},
        {true, "RY", 1.0f, {"guncontrol x=-1.000000 y=-1.000000"}},
        {true, "RT", 0.8f, {"accelcontrol setting=0.800000"}},
        {true, "LT", 0.3f, {"accelcontrol setting=0.500000"}},
        {true, "RT", 0.0f, {"accelcontrol setting=-0.300000"}},
        {true, "LT", 1.0f, {"accelcontrol setting=-1.000000"}},
        {true, "LX", -2.0f, {"steer setting=-2.000000"}}, // no dead zone, no clamp
        {true, "LX", 0.05f, {"steer setting=0.050000"}},
        {true, "LY", 1.0f, {}},
        {true, "RX", NAN, {}},
        {true, nullptr, 1.0f, {}},
        {false, "BUT-X", 1, {"fire"}},
        {false, "BUT-A", 1, {}},
        {false, nullptr, 1, {}},
    };
    for (const Case& c : cases) {
        view_layout(1024, 720);
        gameScreen();
        EXPECT_EQ(postsOf([&] {
                      if (c.axis)
                          view_axis(c.name, c.value);
                      else
                          view_button(c.name, c.value != 0);
                  }),
                  c.want)
            << (c.name ? c.name : "(null)") << " " << c.value;
        // Every gamepad call takes over from the touch widgets.
        EXPECT_TRUE(gamepadActive);
        EXPECT_FALSE(viewEnabled[VIEW_STEER]);
        EXPECT_FALSE(viewEnabled[VIEW_ACCEL]);
        EXPECT_TRUE(viewEnabled[VIEW_SCENE]);
    }
    EXPECT_EQ(postsOf([] { view_button("BUT-X", false); }), Posts{});
}

TEST_F(View, AfterAGamepadThePanelAreaBelongsToTheScene)
{
    gameScreen();
    view_button("BUT-A", true);
    // Steer panel area: the scene now takes the tap.
    EXPECT_EQ(postsOf([] {
                  down(1, 800, 50);
                  up(1);
              }),
              Posts{"fire"});
    EXPECT_EQ(postsOf([] { view_update(DT); }), Posts{}); // the accelerator is off, so is the update
    view_layout(1024, 720);
    EXPECT_FALSE(gamepadActive);
    EXPECT_FALSE(viewEnabled[VIEW_STEER]); // a layout does not bring the widgets back
    view_onVehicleSwitch("vehicleSwitch vehicle=truck");
    EXPECT_TRUE(viewEnabled[VIEW_STEER]);
    EXPECT_TRUE(viewEnabled[VIEW_ACCEL]);
    EXPECT_EQ(postsOf([] {
                  down(1, 800, 50);
                  up(1);
              }),
              Posts{});
}

TEST_F(View, VehicleSwitchNeutralisesTheControls)
{
    struct Case {
        const char* msg;
        bool widgets;
    };
    const Case cases[] = {
        {"vehicleSwitch vehicle=truck", true},
        {"vehicleSwitch vehicle=trucks", false},
        {"vehicleSwitch vehicle=tank", false},
        {"vehicleSwitch", false},
    };
    for (const Case& c : cases) {
        gameScreen();
        viewEnabled[VIEW_STEER] = viewEnabled[VIEW_ACCEL] = false;
        view_key("ri", false);
        view_axis("LX", 0.7f);
        view_axis("RT", 0.9f);
        view_axis("RX", 1.0f);
        nfy_post(c.msg); // through the bus: view_init registered the observer
        EXPECT_EQ(viewEnabled[VIEW_STEER], c.widgets) << c.msg;
        EXPECT_EQ(viewEnabled[VIEW_ACCEL], c.widgets) << c.msg;
        viewEnabled[VIEW_ACCEL] = true;
        EXPECT_EQ(postsOf([] { view_update(DT); }),
                  (Posts{"steer setting=0.000000", "accelcontrol setting=0.000000", "cameraControl distScale=1.000000"}))
            << c.msg;
        EXPECT_EQ(postsOf([] { view_axis("RY", 0.0f); }), Posts{"guncontrol x=0.000000 y=-0.000000"}) << c.msg;
        EXPECT_EQ(postsOf([] { view_axis("LT", 0.0f); }), Posts{"accelcontrol setting=0.000000"}) << c.msg;
    }
    // The key rates survive a switch.
    view_key("ri", true);
    view_onVehicleSwitch("vehicleSwitch vehicle=truck");
    EXPECT_EQ(postsOf([] { view_update(DT); })[0], "steer setting=0.066667");
}

// ---------------------------------------------------------------- bad input

TEST_F(View, MalformedPointerInputIsIgnored)
{
    gameScreen();
    down(1, 50, 50); // holds the accelerator
    move(1, 50, 100);
    ASSERT_EQ(posts.back(), "accelcontrol setting=0.500000");

    int ids[2] = {1, 2};
    float xs[2] = {500, 500}, ys[2] = {400, 400};
    int neg = -1;
    float nx = 500, ny = 400;
    const float nan = NAN, inf = INFINITY;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"down, count 0", [&] { view_touchDown(0, 0, ids, xs, ys); }},
        {"down, index -1", [&] { view_touchDown(2, -1, ids, xs, ys); }},
        {"down, index = count", [&] { view_touchDown(2, 2, ids, xs, ys); }},
        {"down, null arrays", [&] { view_touchDown(1, 0, nullptr, nullptr, nullptr); }},
        {"down, negative id", [&] { view_touchDown(1, 0, &neg, &nx, &ny); }},
        {"down, NaN x", [&] { view_touchDown(1, 0, ids, &nan, &ny); }},
        {"down, infinite y", [&] { view_touchDown(1, 0, ids, &nx, &inf); }},
        {"up, count 0", [&] { view_touchUp(0, 0, ids); }},
        {"up, index 5", [&] { view_touchUp(2, 5, ids); }},
        {"up, negative index", [&] { view_touchUp(1, -3, ids); }},
        {"up, null ids", [&] { view_touchUp(1, 0, nullptr); }},
        {"up, free id -1", [&] { view_touchUp(1, 0, &neg); }},
        {"up, unknown id", [&] { up(42); }},
        {"cancel, unknown id", [&] { view_touchCancel(1, 0, &ids[1]); }},
        {"move, count 0", [&] { view_touchMove(0, 0, ids, xs, ys); }},
        {"move, negative count", [&] { view_touchMove(-4, 0, ids, xs, ys); }},
        {"move, null arrays", [&] { view_touchMove(1, 0, nullptr, nullptr, nullptr); }},
        {"move, NaN", [&] { view_touchMove(1, 0, ids, &nan, &ny); }},
        {"move, infinite", [&] { view_touchMove(1, 0, ids, &inf, &ny); }},
        {"move, unknown id", [&] { move(42, 10, 10); }},
        {"move, free id -1", [&] { view_touchMove(1, 0, &neg, &nx, &ny); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(postsOf(c.call), Posts{}) << c.name;

    // The accelerator drag is intact and still measured from its last position.
    EXPECT_EQ(postsOf([] { move(1, 50, 150); }), Posts{"accelcontrol setting=1.000000"});
    EXPECT_EQ(postsOf([] { up(1); }), Posts{"accelcontrol setting=0"});
    // And the scene still works.
    EXPECT_EQ(postsOf([] {
                  down(1, 500, 400);
                  up(1);
              }),
              Posts{"fire"});
}

TEST_F(View, MoreCameraTouchesThanTheTableHoldsAreNotTracked)
{
    gameScreen();
    testing::internal::CaptureStdout();
    for (int id = 0; id < 16; ++id)
        down(id, 300 + 10 * id, 400);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    down(16, 300, 500);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERR Failed to add camera touch for pointerId 10. numCamTouches = 16\n");
    EXPECT_EQ(postsOf([] { up(16); }), Posts{}); // never became a camera touch
    for (int id = 0; id < 16; ++id)
        EXPECT_EQ(postsOf([&] { up(id); }), Posts{"fire"}) << id;
    down(16, 300, 500);
    EXPECT_EQ(postsOf([] { up(16); }), Posts{"fire"});
}

TEST_F(View, ZeroSizedWindowPostsNoNonNumbers)
{
    view_layout(0, 0);
    for (bool& e : viewEnabled)
        e = false;
    viewEnabled[VIEW_SCENE] = true;
    const Posts got = postsOf([] {
        down(1, 0, 0);
        move(1, 0, 0);
        view_mouseLook(5, 5);
        up(1);
    });
    for (const std::string& p : got) {
        EXPECT_EQ(p.find("nan"), std::string::npos) << p;
        EXPECT_EQ(p.find("inf"), std::string::npos) << p;
    }
    EXPECT_EQ(got.back(), "fire");
    // The button bar of a zero-width window has one column.
    view_init();
    viewEnabled[VIEW_MENUGRAPHIC] = false;
    EXPECT_EQ(postsOf([] { down(1, 0, 0); }), Posts{"menuOption index=0"});
}
