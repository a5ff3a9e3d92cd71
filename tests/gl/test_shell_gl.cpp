// The shell's event pump against the real controller: events pushed into
// SDL's own queue and drained by sdl_pollEvents, as the game's loop does.
// Held keys (SDL's auto-repeated key-downs), keys and buttons held while
// the game gives way to the menu, and mouse buttons while the fullscreen
// mouse look hides the cursor.
#include "support/testutil.h"
#include "glfixture.h"

#include "Base/nfy.h"
#include "PI/ctl.h"
#include "PI/menu.h"
#include "PI/tutor.h"
#include "PI/view.h"
#include "PI/wld.h"
#include "platform/sdlshell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The shell ends the process when it quits. A case that must not quit arms
// this guard, which turns such an ending into a failure instead of a
// silent pass.
bool quitGuardArmed = false;

void quitGuard()
{
    if (quitGuardArmed) {
        // On stderr: stdout may be captured just now.
        std::fprintf(stderr, "FAILED: the shell quit the program in the middle of a case that must not quit\n");
        std::_Exit(1);
    }
}

struct QuitGuard {
    QuitGuard()
    {
        static const bool registered = std::atexit(quitGuard) == 0;
        EXPECT_TRUE(registered);
        quitGuardArmed = true;
    }
    ~QuitGuard() { quitGuardArmed = false; }
    void disarm() { quitGuardArmed = false; }
};

// Counts the messages posted under one name while it lives.
class Counter {
public:
    explicit Counter(const char* name) : name_(name)
    {
        EXPECT_EQ(current(), nullptr) << "one counter at a time";
        current() = this;
        nfy_addObserver(name_, onMessage);
    }
    ~Counter()
    {
        nfy_removeObserver(name_, onMessage);
        current() = nullptr;
    }
    int count = 0;
    std::string last;

private:
    const char* name_;
    static Counter*& current()
    {
        static Counter* c = nullptr;
        return c;
    }
    static void onMessage(const char* msg)
    {
        if (current()) {
            ++current()->count;
            current()->last = msg;
        }
    }
};

void push(SDL_Event& ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); }

// A key held for `repeats` auto-repeats of its key-down, then released.
void holdKey(SDL_Keycode sym, int repeats)
{
    for (int i = 0; i <= repeats; ++i) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.state = SDL_PRESSED;
        ev.key.repeat = Uint8(i > 0);
        ev.key.keysym.sym = sym;
        push(ev);
    }
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    up.key.keysym.sym = sym;
    push(up);
}

void pushLook(int xrel, int yrel, int x, int y)
{
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    ev.motion.xrel = xrel;
    ev.motion.yrel = yrel;
    push(ev);
}

// A click of the left button at window pixel (x, y), counted from the top.
void pushClick(int x, int y)
{
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = 1;
        ev.button.x = x;
        ev.button.y = y;
        push(ev);
    }
}

// Every message posted under the names it watches, in order, while it lives.
class Recorder {
public:
    explicit Recorder(std::initializer_list<const char*> names) : names_(names)
    {
        EXPECT_EQ(current(), nullptr) << "one recorder at a time";
        current() = this;
        for (const char* n : names_)
            nfy_addObserver(n, onMessage);
    }
    ~Recorder()
    {
        for (const char* n : names_)
            nfy_removeObserver(n, onMessage);
        current() = nullptr;
    }
    std::vector<std::string> got;

private:
    std::vector<const char*> names_;
    static Recorder*& current()
    {
        static Recorder* r = nullptr;
        return r;
    }
    static void onMessage(const char* msg)
    {
        if (current())
            current()->got.push_back(msg);
    }
};

std::string joined(const std::vector<std::string>& msgs)
{
    std::string all;
    for (const std::string& m : msgs)
        all += "\n  " + m;
    return all.empty() ? " (none)" : all;
}

// One key event: a press, one of its auto-repeats, or the release.
enum KeyEvent { PRESS, REPEAT, RELEASE };
void pushKey(SDL_Keycode sym, KeyEvent what)
{
    SDL_Event ev{};
    ev.type = what == RELEASE ? SDL_KEYUP : SDL_KEYDOWN;
    ev.key.state = what == RELEASE ? SDL_RELEASED : SDL_PRESSED;
    ev.key.repeat = Uint8(what == REPEAT);
    ev.key.keysym.sym = sym;
    push(ev);
}

// The left button going down or up at window pixel (x, y), counted from the top.
void pushButton(bool down, int x, int y)
{
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    push(ev);
}

double fedTime = 0.0;
double fedClock() { return fedTime; }

class ShellPump : public GLTest {
protected:
    TempDir tmp{"gh-shell"};

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(tmp.path()[0], 0);
        testing::internal::CaptureStdout();
        ctl_reset(); // the game as the program starts it
        ctl_dataDir = tmp.path();
        sdl_width = 1024;
        sdl_height = 720;
        const bool ok = ctl_init(sdl_width, sdl_height, true, 1.0f);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << log;
    }

    void TearDown() override
    {
        if (context) {
            testing::internal::CaptureStdout();
            ctl_exit();
            ctl_reset();
            testing::internal::GetCapturedStdout();
        }
        sdl_fullscreen = 0;
        GLTest::TearDown();
    }

    static void post(const char* msg)
    {
        testing::internal::CaptureStdout();
        nfy_post(msg);
        testing::internal::GetCapturedStdout();
    }

    static void poll()
    {
        testing::internal::CaptureStdout();
        sdl_pollEvents();
        testing::internal::GetCapturedStdout();
    }

    static bool menuShows()
    {
        return viewEnabled[VIEW_MENUGRAPHIC] && viewEnabled[VIEW_MENUBUTTONS] && !viewEnabled[VIEW_SCENE] &&
               !viewEnabled[VIEW_LOBBY];
    }

    // Game frames of 1/60 s until the menu shows, at most bound of them.
    static bool framesUntilMenu(int bound)
    {
        ctl_clock = fedClock;
        testing::internal::CaptureStdout();
        for (int i = 0; i < bound && !menuShows(); ++i) {
            fedTime += 1.0 / 60.0;
            ctl_drawFrame();
        }
        testing::internal::GetCapturedStdout();
        return menuShows();
    }
    // One frame at the next fed time.
    static void drawFrame()
    {
        ctl_clock = fedClock;
        testing::internal::CaptureStdout();
        fedTime += 1.0 / 60.0;
        ctl_drawFrame();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(ShellPump, AHeldEscGoesBackOnceAndNeverQuits)
{
    const struct {
        const char* screen;
        void (*enter)();
    } screens[] = {
        {"a level", [] { post("start nr=4 name=duel"); }},
        {"the lobby",
         [] {
             viewEnabled[VIEW_MENUGRAPHIC] = viewEnabled[VIEW_MENUBUTTONS] = false;
             viewEnabled[VIEW_LOBBY] = true;
         }},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.screen);
        s.enter();
        ASSERT_FALSE(menuShows());
        {
            QuitGuard guard;
            holdKey(SDLK_ESCAPE, 30); // well over a second of auto-repeat
            poll();
        }
        EXPECT_TRUE(menuShows()) << "back in the menu";
        EXPECT_FALSE(viewEnabled[VIEW_LOBBY]);
    }
    EXPECT_TRUE(wld_created) << "the paused level is kept";

    // Released and pressed again on the menu, ESC quits as ever.
    holdKey(SDLK_ESCAPE, 0);
    EXPECT_EXIT(sdl_pollEvents(), ::testing::ExitedWithCode(0), "");
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(ShellPump, AHeldEscMovesTheTutorialOnOneStageWhileOtherKeysRepeat)
{
    post("start nr=0 name=bridge");
    ASSERT_TRUE(viewEnabled[VIEW_TUTORIAL]);
    const struct {
        SDL_Keycode key;
        int repeats;
        int stages;
    } cases[] = {
        {SDLK_ESCAPE, 3, 1},
        {SDLK_RETURN, 3, 4}, // each auto-repeat of Return posts again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        Counter next("nextTutorialStage");
        QuitGuard guard;
        holdKey(c.key, c.repeats);
        poll();
        EXPECT_EQ(next.count, c.stages);
        EXPECT_TRUE(viewEnabled[VIEW_TUTORIAL]);
        EXPECT_FALSE(viewEnabled[VIEW_MENUGRAPHIC]) << "ESC in the tutorial never pauses";
    }
}

// A player still firing or steering when the game gives way to the menu:
// the key or button held since the game repeats or is released on the
// menu, which must not take that for a choice. A press made on the menu
// works at once, and its own repeats browse as ever.
TEST_F(ShellPump, InputHeldFromTheGameDoesNothingOnTheMenuThatReplacesIt)
{
    const struct {
        const char* how;
        int level;
        const char* end; // posted once the input is held; null: ESC pauses
        const char* play; // what a fresh press of Space on that menu posts
    } switches[] = {
        {"a lost level's replay ends", 3, "endGame win=0 forfeit=0 level=3 shotdist=0.0", "start nr=3"},
        {"the last level's replay ends: the online entry", 7, "endGame win=1 forfeit=0 level=7 shotdist=0.0",
         "networkMatch nr=-1"},
        {"ESC pauses", 4, nullptr, "start nr=4"},
    };
    const int cx = 512, cy = 360; // the middle of the scene
    const struct {
        const char* input;
        void (*press)();
        void (*carry)(); // what reaches the menu: repeats, then the release
    } inputs[] = {
        {"Space", [] { pushKey(SDLK_SPACE, PRESS), pushKey(SDLK_SPACE, REPEAT); },
         [] { pushKey(SDLK_SPACE, REPEAT), pushKey(SDLK_SPACE, REPEAT), pushKey(SDLK_SPACE, RELEASE); }},
        {"Return", [] { pushKey(SDLK_RETURN, PRESS), pushKey(SDLK_RETURN, REPEAT); },
         [] { pushKey(SDLK_RETURN, REPEAT), pushKey(SDLK_RETURN, REPEAT), pushKey(SDLK_RETURN, RELEASE); }},
        {"Right steering", [] { pushKey(SDLK_RIGHT, PRESS), pushKey(SDLK_RIGHT, REPEAT); },
         [] { pushKey(SDLK_RIGHT, REPEAT), pushKey(SDLK_RIGHT, RELEASE); }},
        {"a click in the scene", [] { pushButton(true, cx, cy); }, [] { pushButton(false, cx, cy); }},
    };
    for (const auto& sw : switches)
        for (const auto& in : inputs) {
            SCOPED_TRACE(std::string(in.input) + " held while " + sw.how);
            testing::internal::CaptureStdout();
            if (viewEnabled[VIEW_LOBBY])
                ctl_back(); // out of the lobby the online entry entered
            if (wld_created)
                wld_destroy();
            testing::internal::GetCapturedStdout();
            menu_selected = sw.level; // as the menu leaves it when it starts the level
            char start[40];
            std::snprintf(start, sizeof start, "start nr=%d name=level", sw.level);
            post(start);
            ASSERT_TRUE(wld_created);
            ASSERT_FALSE(menuShows());
            viewEnabled[VIEW_TUTORIAL] = false;
            drawFrame(); // the game shows

            QuitGuard guard;
            in.press();
            poll();
            if (sw.end) {
                post(sw.end);
                ASSERT_TRUE(framesUntilMenu(2000)) << "the game never gave way to the menu";
            } else {
                pushKey(SDLK_ESCAPE, PRESS);
                poll();
                ASSERT_TRUE(menuShows());
            }
            const int selected = menu_selected;

            Recorder rec({"menuOption", "start", "restart", "networkMatch", "fire", "nextTutorialStage"});
            in.carry();
            poll();
            // A fresh press before the menu's first frame was made before
            // the player could see the menu: nothing either.
            pushKey(SDLK_SPACE, PRESS), pushKey(SDLK_SPACE, RELEASE);
            pushKey(SDLK_RETURN, PRESS), pushKey(SDLK_RETURN, RELEASE);
            poll();
            EXPECT_TRUE(rec.got.empty()) << "posted on the menu:" << joined(rec.got);
            if (!menuShows() || menu_selected != selected) {
                ADD_FAILURE() << "the menu did not stay as it was";
                continue;
            }
            drawFrame(); // the menu shows
            in.carry();  // still held: its repeats do nothing
            poll();
            EXPECT_TRUE(rec.got.empty()) << "posted on the menu:" << joined(rec.got);

            // A press on the menu browses at once, and so does each of its repeats.
            rec.got.clear();
            pushKey(SDLK_RIGHT, PRESS), pushKey(SDLK_RIGHT, REPEAT), pushKey(SDLK_RIGHT, RELEASE);
            pushKey(SDLK_LEFT, PRESS), pushKey(SDLK_LEFT, REPEAT), pushKey(SDLK_LEFT, RELEASE);
            poll();
            EXPECT_EQ(joined(rec.got), joined({"menuOption index=4", "menuOption index=4", "menuOption index=0",
                                               "menuOption index=0"}));
            EXPECT_EQ(menu_selected, selected);

            // And a fresh Space plays the selected entry.
            rec.got.clear();
            pushKey(SDLK_SPACE, PRESS), pushKey(SDLK_SPACE, RELEASE);
            poll();
            const std::string got = joined(rec.got);
            EXPECT_EQ(rec.got.size(), 2u) << got;
            EXPECT_EQ(countOf(got, "\n  menuOption index=2"), 1) << got;
            EXPECT_EQ(countOf(got, std::string("\n  ") + sw.play), 1) << got;
        }
}

// Space pressed on the online entry enters the lobby; held there and on
// through the way back to the menu, it does not enter the lobby again.
TEST_F(ShellPump, SpaceHeldIntoTheLobbyAndBackEntersItOnce)
{
    menu_selected = -1;
    ASSERT_TRUE(menu_onlinePossible);
    Recorder rec({"networkMatch"});
    QuitGuard guard;
    pushKey(SDLK_SPACE, PRESS);
    pushKey(SDLK_SPACE, REPEAT);
    poll();
    ASSERT_TRUE(viewEnabled[VIEW_LOBBY]);
    pushKey(SDLK_ESCAPE, PRESS);
    pushKey(SDLK_ESCAPE, RELEASE);
    pushKey(SDLK_SPACE, REPEAT);
    pushKey(SDLK_SPACE, REPEAT);
    pushKey(SDLK_SPACE, RELEASE);
    poll();
    EXPECT_TRUE(menuShows());
    EXPECT_EQ(joined(rec.got), joined({"networkMatch nr=-1 name=online"}));
}

// A long press of Space or Return on PLAY of the first level: the
// tutorial it opens takes none of that press's repeats and starts at its
// first stage; a press made in the tutorial goes on to the next stage, and
// its repeats further.
TEST_F(ShellPump, KeyHeldOnPlayIntoTheTutorialSkipsNoStage)
{
    for (const SDL_Keycode key : {SDLK_SPACE, SDLK_RETURN}) {
        SCOPED_TRACE(key == SDLK_SPACE ? "Space" : "Return");
        testing::internal::CaptureStdout();
        if (wld_created)
            wld_destroy();
        ctl_tutorialShown = false;
        viewEnabled[VIEW_TUTORIAL] = false;
        tutor_reset(); // the tutorial as a fresh run has it, at its first stage
        tutor_init(sdl_width, sdl_height);
        ctl_showMenu();
        testing::internal::GetCapturedStdout();
        drawFrame(); // the menu shows
        menu_selected = 0;
        QuitGuard guard;
        pushKey(key, PRESS);
        for (int i = 0; i < 20; ++i) // some 0.7 s held
            pushKey(key, REPEAT);
        poll();
        ASSERT_TRUE(wld_created);
        ASSERT_TRUE(viewEnabled[VIEW_TUTORIAL]);
        drawFrame();
        pushKey(key, REPEAT);
        pushKey(key, RELEASE);
        poll();
        EXPECT_EQ(tutor_stage(), 0);
        pushKey(key, PRESS);
        poll();
        EXPECT_EQ(tutor_stage(), 1);
        pushKey(key, REPEAT);
        pushKey(key, RELEASE);
        poll();
        EXPECT_EQ(tutor_stage(), 2);
    }
}

TEST_F(ShellPump, FullscreenClicksFireWhereverTheHiddenCursorDrifted)
{
    sdl_fullscreen = 1;
    post("start nr=3 name=combat");
    ASSERT_TRUE(viewEnabled[VIEW_SCENE]);
    ASSERT_TRUE(viewEnabled[VIEW_ACCEL] && viewEnabled[VIEW_STEER]);
    ASSERT_TRUE(sdl_mouseLookOn());

    // Where SDL's hidden cursor may be when the button goes down, counted
    // from the window's top left.
    const struct {
        const char* where;
        int x, y;
    } cursors[] = {
        {"over the accelerator", 10, 710},  {"over the steer panel", 1010, 710},
        {"over the pause button's place", 1010, 10}, {"over the camera-select's place", 10, 10},
        {"in the middle", 512, 360},        {"outside the window", -40, 900},
    };
    for (const auto& c : cursors) {
        SCOPED_TRACE(c.where);
        Counter throttle("accelcontrol");
        wld_clearPlayerFired();
        pushLook(25, -7, c.x, c.y);
        pushClick(c.x, c.y);
        pushLook(-3, 2, c.x, c.y);
        poll();
        EXPECT_TRUE(wld_playerFired()) << "the click did not fire";
        EXPECT_EQ(throttle.count, 0) << "the click reached the accelerator: " << throttle.last;
        EXPECT_TRUE(viewEnabled[VIEW_SCENE]);
    }

    // On the menu the cursor shows again and a click goes where it is.
    post("pause");
    ASSERT_FALSE(sdl_mouseLookOn());
    Counter option("menuOption");
    pushClick(700, 715); // the button bar's fourth fifth, which does nothing
    poll();
    EXPECT_EQ(option.count, 1);
    EXPECT_EQ(option.last, "menuOption index=3");
}

} // namespace
