// The controller against a real GL context: start-up and release, the
// screens and their views, and the game-flow messages.
#include "support/testutil.h"
#include "glfixture.h"
#include "support/test_lobby.h"

#include "Base/netw.h"
#include "Base/nfy.h"
#include "Base/shdw.h"
#include "Base/kv.h"
#include "PI/ctl.h"
#include "PI/netstate.h"
#include "PI/menu.h"
#include "PI/view.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/wld.h"
#include "platform/sdlshell.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Each case starts from the game as the program starts it (the controller
// never initialised) and leaves it so.
class CtlTest : public GLTest {
protected:
    TempDir tmp{"gh-ctl"};
    const char* dir = tmp.path();

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        reset();
        ASSERT_NE(dir[0], 0);
        ctl_dataDir = dir;
    }
    void TearDown() override
    {
        for (const auto& w : watched)
            nfy_removeObserver(w.first, w.second);
        if (context)
            reset();
        GLTest::TearDown();
    }
    // An observer of the test's own, off the bus again after the case.
    void watch(const char* name, nfy_observer_t fn)
    {
        if (nfy_addObserver(name, fn))
            watched.emplace_back(name, fn);
    }
    std::vector<std::pair<const char*, nfy_observer_t>> watched;

    static void reset()
    {
        testing::internal::CaptureStdout();
        ctl_reset();
        testing::internal::GetCapturedStdout();
    }

    // Runs ctl_init and returns what it printed.
    std::string init(int w = 1024, int h = 720)
    {
        testing::internal::CaptureStdout();
        const bool ok = ctl_init(w, h, true, 1.0f);
        std::fflush(stdout);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << log;
        return log;
    }

    std::string post(const char* msg)
    {
        testing::internal::CaptureStdout();
        nfy_post(msg);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    static bool menuShows()
    {
        return viewEnabled[VIEW_MENUGRAPHIC] && viewEnabled[VIEW_MENUBUTTONS] && !viewEnabled[VIEW_PAUSE] &&
               !viewEnabled[VIEW_SCENE] && !viewEnabled[VIEW_CAMSEL];
    }
    static bool gameShows()
    {
        return !viewEnabled[VIEW_MENUGRAPHIC] && !viewEnabled[VIEW_MENUBUTTONS] && viewEnabled[VIEW_PAUSE] &&
               viewEnabled[VIEW_SCENE] && viewEnabled[VIEW_CAMSEL];
    }
};

TEST_F(CtlTest, FirstInitPrintsStartUpLinesInOrderAndShowsMenu)
{
    const std::string log = init();
    const char* lines[] = {"OPTIMIZED build",         "Does support depth textures.",
                           "Hud program loaded as",   "Main program loaded as",
                           "Shadow program loaded as", "Edge program loaded as",
                           "Loaded 0 geometry VBOs",  "fd of lobbsock: "};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t p = log.find(line, at);
        ASSERT_NE(p, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = p;
    }
    EXPECT_TRUE(menuShows());
    EXPECT_TRUE(ctl_ready);
    EXPECT_NE(shdw_framebuffer, 0u);
    EXPECT_EQ(netw_uid, 0); // no key file yet
    EXPECT_TRUE(menu_onlinePossible); // the transport is open, whether a lobby answers or not
    EXPECT_EQ(nfy_observerCount(), 35);
    ctl_exit();
}

TEST_F(CtlTest, SecondInitRegistersNothingTwiceAndRebuildsResources)
{
    init();
    const GLuint firstFb = shdw_framebuffer;
    testing::internal::CaptureStdout();
    ctl_exit();
    std::fflush(stdout);
    const std::string released = testing::internal::GetCapturedStdout();
    EXPECT_NE(released.find("Unloaded 0 geometry VBOs"), std::string::npos);
    EXPECT_NE(released.find("Shader programs deleted."), std::string::npos);
    EXPECT_NE(released.find("Destroyed shadow framebufer"), std::string::npos);
    EXPECT_EQ(shdw_framebuffer, 0u);
    EXPECT_FALSE(ctl_ready);

    const std::string log = init(800, 600);
    EXPECT_EQ(log.find("OPTIMIZED build"), std::string::npos);
    EXPECT_NE(log.find("Edge program loaded as"), std::string::npos);
    EXPECT_EQ(nfy_observerCount(), 35);
    EXPECT_EQ(ctl_screenWidth, 800);
    EXPECT_EQ(ctl_screenHeight, 600);
    EXPECT_NE(shdw_framebuffer, 0u);
    (void)firstFb;
    ctl_exit();
}

TEST_F(CtlTest, StoredUidIsReadAtFirstInit)
{
    std::ofstream(std::string(dir) + "/.uid") << "4711";
    init();
    EXPECT_EQ(netw_uid, 4711);
    ctl_exit();
}

TEST_F(CtlTest, StartPauseResumeAndRestartFlows)
{
    init();
    std::string log = post("start nr=3 name=combat");
    EXPECT_EQ(countOf(log, "world created for level 3"), 1);
    EXPECT_TRUE(wld_created);
    EXPECT_TRUE(gameShows());
    EXPECT_EQ(menu_pausedLevel, -1);

    menu_selected = 3;
    post("pause");
    EXPECT_TRUE(menuShows());
    EXPECT_EQ(menu_pausedLevel, 3);
    EXPECT_TRUE(wld_created); // paused, not destroyed

    // Play on the paused level resumes it without rebuilding.
    log = post("start nr=3 name=combat");
    EXPECT_EQ(countOf(log, "world created"), 0);
    EXPECT_TRUE(gameShows());
    EXPECT_EQ(menu_pausedLevel, -1);

    // Another level destroys and rebuilds.
    log = post("start nr=4 name=duel");
    EXPECT_EQ(countOf(log, "world destroyed"), 1);
    EXPECT_EQ(countOf(log, "world created for level 4"), 1);

    // Restart always rebuilds, also the running level.
    log = post("restart nr=4 name=duel");
    EXPECT_EQ(countOf(log, "world destroyed"), 1);
    EXPECT_EQ(countOf(log, "world created for level 4"), 1);

    // Restart with no world just builds.
    wld_destroy();
    log = post("restart nr=5 name=hills");
    EXPECT_EQ(countOf(log, "world destroyed"), 0);
    EXPECT_EQ(countOf(log, "world created for level 5"), 1);
    ctl_exit();
}

TEST_F(CtlTest, PauseWithoutWorldOnlyComplains)
{
    init();
    const std::string log = post("pause");
    EXPECT_NE(log.find("ERR We have no world, how could we pause? Maybe we did not finish loading yet?"),
              std::string::npos);
    EXPECT_TRUE(menuShows());
    ctl_exit();
}

TEST_F(CtlTest, EndGameBanners)
{
    init();
    struct {
        const char* msg;
        const char* banner;
        bool won;
    } cases[] = {
        {"endGame win=1 forfeit=0 level=3 shotdist=4.000000", "YOU WIN", true},
        {"endGame win=0 forfeit=0 level=3 shotdist=0.000000", "YOU LOSE", false},
        {"endGame win=1 forfeit=1 level=-1 shotdist=0.000000", "OPPONENT FORFEITS", true},
        {"endGame win=0 forfeit=1 level=-1 shotdist=0.000000", "YOU FORFEIT", false},
    };
    for (const auto& c : cases) {
        post("start nr=3 name=combat");
        ctl_bannerText = nullptr;
        ctl_bannerTimer = 7.0f;
        post(c.msg);
        ASSERT_NE(ctl_bannerText, nullptr) << c.msg;
        EXPECT_STREQ(ctl_bannerText, c.banner) << c.msg;
        EXPECT_EQ(ctl_lastGameWon, c.won) << c.msg;
        EXPECT_EQ(ctl_bannerTimer, 0.0f);
        EXPECT_EQ(ctl_endTimer, 0.0f);
        EXPECT_EQ(ctl_framesSinceEnd, 0);
        EXPECT_FALSE(viewEnabled[VIEW_PAUSE]);
        wld_destroy();
    }
    ctl_exit();
}

TEST_F(CtlTest, RankUnlocksOnlyUpwardsAndWhenComplete)
{
    init();
    struct {
        const char* msg;
        int rank;
    } steps[] = {
        {"unlockRank nr=2 name=rank_sgt complete=99.0", 0},
        {"unlockRank nr=2 name=rank_sgt complete=100.0", 2},
        {"unlockRank nr=1 name=rank_cpl complete=100.0", 2},
        {"unlockRank nr=5 name=rank_maj complete=100.000000", 5},
        {"unlockRank name=rank_gen complete=100.0", 5},
    };
    for (const auto& s : steps) {
        post(s.msg);
        EXPECT_EQ(ctl_ownRank, s.rank) << s.msg;
    }
    ctl_exit();
}

TEST_F(CtlTest, CameraSelectToggles)
{
    init();
    EXPECT_EQ(ctl_cameraMode, 1);
    post("camsel");
    EXPECT_EQ(ctl_cameraMode, 0);
    post("camsel");
    EXPECT_EQ(ctl_cameraMode, 1);
    ctl_exit();
}

TEST_F(CtlTest, BackInEachScreen)
{
    init();
    // Menu: not consumed, the shell quits.
    EXPECT_FALSE(ctl_back());

    // Lobby: back to the menu.
    viewEnabled[VIEW_MENUGRAPHIC] = viewEnabled[VIEW_MENUBUTTONS] = false;
    viewEnabled[VIEW_LOBBY] = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ctl_back());
    std::fflush(stdout);
    const std::string log = testing::internal::GetCapturedStdout();
    // The transport's socket is open, so the PAIRSTOP goes out even with no
    // lobby listening.
    EXPECT_NE(log.find("did notify the lobby of leaving."), std::string::npos) << log;
    EXPECT_FALSE(viewEnabled[VIEW_LOBBY]);
    EXPECT_TRUE(viewEnabled[VIEW_MENUGRAPHIC] && viewEnabled[VIEW_MENUBUTTONS]);
    EXPECT_TRUE(menu_onlinePossible);

    // Offline game: pauses into the menu; a second ESC quits.
    post("start nr=2 name=drone");
    EXPECT_TRUE(ctl_back());
    EXPECT_TRUE(menuShows());
    EXPECT_TRUE(wld_created);
    EXPECT_FALSE(ctl_back());

    // Online match: the player forfeits, the game goes on.
    post("start nr=2 name=drone");
    ctl_matchActive = true;
    EXPECT_TRUE(ctl_back());
    EXPECT_TRUE(wld_localForfeit);
    EXPECT_TRUE(gameShows());
    ctl_matchActive = false;
    ctl_exit();
}

TEST_F(CtlTest, FullscreenNeverShowsPauseOrCameraSelect)
{
    sdl_fullscreen = 1;
    init();
    post("start nr=1 name=targets");
    EXPECT_TRUE(viewEnabled[VIEW_SCENE]);
    EXPECT_FALSE(viewEnabled[VIEW_PAUSE]);
    EXPECT_FALSE(viewEnabled[VIEW_CAMSEL]);
    sdl_fullscreen = 0;
    ctl_exit();
}

TEST_F(CtlTest, TutorialRunsOnceOnLevelZero)
{
    init();
    post("start nr=0 name=bridge");
    EXPECT_TRUE(viewEnabled[VIEW_TUTORIAL]);
    viewEnabled[VIEW_TUTORIAL] = false;
    post("restart nr=0 name=bridge");
    EXPECT_FALSE(viewEnabled[VIEW_TUTORIAL]);
    ctl_exit();
}

TEST_F(CtlTest, OnlineStartWithBadNumbersBuildsNothing)
{
    init();
    struct {
        const char* msg;
    } cases[] = {{"start nr=-1 slot=2 map=0"}, {"start nr=-1 slot=0 map=3"}, {"start nr=-1 slot=-1 map=-7"},
                 {"start nr=9 name=nowhere"}, {"start"}};
    for (const auto& c : cases) {
        const std::string log = post(c.msg);
        EXPECT_FALSE(wld_created) << c.msg;
        EXPECT_NE(log.find("ERR"), std::string::npos) << c.msg;
        EXPECT_TRUE(menuShows()) << c.msg;
    }
    ctl_exit();
}

TEST_F(CtlTest, RoundBannerOfAnOnlineStart)
{
    init();
    ctl_round = 1;
    post("start nr=-1 slot=1 map=2");
    ASSERT_TRUE(wld_created);
    EXPECT_EQ(wld_level, -1);
    EXPECT_STREQ(ctl_bannerText, "ROUND 2 OF 3");
    EXPECT_FALSE(viewEnabled[VIEW_SCENE]); // until the peer is ready
    ctl_exit();
}

// A finished offline game replays and returns to the menu, with the next
// level selected after a win.
double fakeTime = 0.0;
double fakeClock() { return fakeTime; }

TEST_F(CtlTest, WonGameReplaysThenReturnsToMenuWithNextLevel)
{
    init();
    ctl_clock = fakeClock;
    fakeTime = 100.0;
    menu_selected = 3;
    post("start nr=3 name=combat");
    ctl_drawFrame();
    post("endGame win=1 forfeit=0 level=3 shotdist=2.0");
    int frames = 0;
    bool sawReplay = false;
    while (wld_created && frames < 2000) {
        fakeTime += 1.0 / 60.0;
        ctl_drawFrame();
        sawReplay = sawReplay || ctl_replaying;
        ++frames;
    }
    EXPECT_TRUE(sawReplay);
    EXPECT_FALSE(wld_created);
    EXPECT_TRUE(menuShows());
    EXPECT_EQ(menu_selected, 4);
    // 121 frames after the end at 60 Hz (more than 2 s), then a replay from
    // trunc(-2.6 * 121) = -314 up to the newest frame (315 frames), then the
    // clean-up.
    EXPECT_EQ(frames, 121 + 315 + 1);
    ctl_clock = ctl_monotonicSeconds;
    ctl_exit();
}

} // namespace

// The shell's ESC key against the real controller.
namespace {

class EscTest : public CtlTest {};

TEST_F(EscTest, EscOnTheMenuQuitsWithStatusZero)
{
    init();
    EXPECT_EXIT(sdl_onKey(SDLK_ESCAPE, true), ::testing::ExitedWithCode(0), "");
}

TEST_F(EscTest, EscKeyUpOnTheMenuDoesNothing)
{
    init();
    sdl_onKey(SDLK_ESCAPE, false);
    EXPECT_TRUE(menuShows());
    ctl_exit();
}

TEST_F(EscTest, EscInAGamePausesIntoTheMenu)
{
    init();
    post("start nr=4 name=duel");
    sdl_onKey(SDLK_ESCAPE, true);
    EXPECT_TRUE(menuShows());
    EXPECT_TRUE(wld_created);
    ctl_exit();
}

TEST_F(EscTest, EscWhileTheTutorialShowsDoesNotPause)
{
    init();
    post("start nr=0 name=bridge");
    ASSERT_TRUE(viewEnabled[VIEW_TUTORIAL]);
    sdl_onKey(SDLK_ESCAPE, true);
    sdl_onKey(SDLK_ESCAPE, false);
    EXPECT_TRUE(gameShows());
    ctl_exit();
}

} // namespace

// The frame's fixed-step rule, with frame times fed through the clock.
namespace {

int worldSteps = 0;
void countStep(const char*) { ++worldSteps; } // "turretengine": once per world step
double fedTime = 0.0;
double fedClock() { return fedTime; }

TEST_F(CtlTest, FrameStepsTheWorldOnceOrTwiceNeverMore)
{
    init();
    watch("turretengine", countStep);
    ctl_clock = fedClock;
    ctl_prevTime = 0.0;
    fedTime = 50.0;
    post("start nr=1 name=targets");
    const struct {
        double frame; // seconds since the previous frame
        int steps;
    } frames[] = {
        {0.0, 1},   // the first frame counts as 1/60
        {0.020, 1}, // under 1/45 s
        {0.030, 2}, // over 1/45 s: one step to catch up
        {0.100, 2}, // never more than two
        {1.5, 1},   // a second or more counts as 1/60
        {0.0, 1},   // a clock that did not advance too
        {1.0 / 60.0, 1},
    };
    for (const auto& f : frames) {
        fedTime += f.frame;
        worldSteps = 0;
        ctl_drawFrame();
        EXPECT_EQ(worldSteps, f.steps) << "frame of " << f.frame << " s";
    }
    ctl_clock = ctl_monotonicSeconds;
    ctl_exit();
}

TEST_F(CtlTest, CameraModeZeroAimsTheTurretAlongTheVehicle)
{
    init();
    post("start nr=3 name=combat");
    post("camsel");
    ASSERT_EQ(ctl_cameraMode, 0);
    for (int i = 0; i < 5; ++i)
        ctl_drawFrame();
    VantorObj* v = static_cast<VantorObj*>(wld_vehicle(0));
    ASSERT_NE(v, nullptr);
    const vec3_t x = v->transform.column(0);
    EXPECT_NEAR(v->turret->aimDir.x, x.x, 1e-5);
    EXPECT_NEAR(v->turret->aimDir.y, x.y, 1e-5);
    ctl_exit();
}

} // namespace

// Mouse events through the shell's own event pump reach the game.
namespace {

void pushButton(Uint32 type, int x, int y)
{
    SDL_Event ev{};
    ev.type = type;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = x;
    ev.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

void pushMotion(int x, int y)
{
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

TEST_F(CtlTest, ClickInTheSceneFiresAndADragDoesNot)
{
    sdl_width = 1024;
    sdl_height = 720;
    init(1024, 720);
    post("start nr=3 name=combat");
    viewEnabled[VIEW_TUTORIAL] = false;
    ASSERT_FALSE(wld_playerFired());

    // A drag of 5 pixels orbits the camera instead of firing.
    pushButton(SDL_MOUSEBUTTONDOWN, 512, 360);
    pushMotion(517, 360);
    pushButton(SDL_MOUSEBUTTONUP, 517, 360);
    sdl_pollEvents();
    EXPECT_FALSE(wld_playerFired());

    // A tap fires the player's gun.
    pushButton(SDL_MOUSEBUTTONDOWN, 512, 360);
    pushMotion(516, 357);
    pushButton(SDL_MOUSEBUTTONUP, 516, 357);
    sdl_pollEvents();
    EXPECT_TRUE(wld_playerFired());
    ctl_exit();
}

} // namespace

// A window resize in the middle of a level keeps the world and gives its
// models their buffers again in the new context.
namespace {

TEST_F(CtlTest, ResizeDuringALevelKeepsTheWorldAndItsModels)
{
    init();
    menu_selected = 5; // as the menu leaves it when it starts the level
    post("start nr=5 name=hills");
    for (int i = 0; i < 5; ++i)
        ctl_drawFrame();
    const vec3_t before = wld_poi();
    testing::internal::CaptureStdout();
    ctl_exit();
    const bool ok = ctl_init(800, 600, true, 1.0f);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << log;
    EXPECT_TRUE(wld_created);
    EXPECT_TRUE(menuShows()); // paused into the menu
    EXPECT_EQ(menu_pausedLevel, 5);
    // Terrain, body, wheel, turret, barrel and flag.
    EXPECT_NE(log.find("Loaded 6 geometry VBOs"), std::string::npos) << log;
    // Play resumes the same world where it was.
    post("start nr=5 name=hills");
    EXPECT_TRUE(gameShows());
    const vec3_t after = wld_poi();
    EXPECT_NEAR(after.x, before.x, 1e-4);
    for (int i = 0; i < 5; ++i)
        ctl_drawFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ctl_exit();
}

} // namespace

// An online match through the real transport on loopback: a stand-in lobby
// pairs the game with a peer of the test's own, which answers with state
// records; the game acknowledges, opens its controls, sends its state, and
// a forfeit ends the match after the round's replay.
namespace {

class OnlineTest : public CtlTest {
protected:
    TestLobby lobby;
    UdpSocket peer;

    void SetUp() override
    {
        CtlTest::SetUp();
        ASSERT_TRUE(lobby.ok());
        ASSERT_TRUE(peer.ok());
        ctl_lobbyHost = "127.0.0.1";
        ctl_lobbyPort = lobby.port();
    }
    void TearDown() override
    {
        ctl_lobbyHost = "localhost";
        ctl_lobbyPort = CTL_LOBBY_PORT;
        CtlTest::TearDown();
    }
    // Frames until the log shows what, at most n frames; returns the log.
    std::string framesUntil(const char* what, int n)
    {
        std::string all;
        for (int i = 0; i < n; ++i) {
            lobby.pump(5);
            testing::internal::CaptureStdout();
            ctl_drawFrame();
            all += testing::internal::GetCapturedStdout();
            if (all.find(what) != std::string::npos)
                break;
        }
        return all;
    }
};

TEST_F(OnlineTest, PairedRoundWithAcknowledgementStateAndForfeit)
{
    init();
    ASSERT_TRUE(menu_onlinePossible);
    menu_selected = -1;
    std::string log = post("networkMatch nr=-1 name=online");
    EXPECT_NE(log.find("We have entered the network lobby."), std::string::npos) << log;
    EXPECT_TRUE(viewEnabled[VIEW_LOBBY]);

    log = framesUntil("We have been assigned uid", 50);
    EXPECT_NE(log.find("We have been assigned uid 1001"), std::string::npos) << log;
    EXPECT_EQ(kv_get_int("uid"), 1001);

    // The peer asks to be paired; the lobby matches the two.
    const sockaddr_in lobbyAddr = loopbackAddr(lobby.port());
    ASSERT_GT(peer.sendTo(lobbyAddr, "PAIRME uid=0 tag=peer pc=1 osc=test"), 0);
    log = framesUntil("Starting round 0 with map 0", 50);
    ASSERT_NE(log.find("Got matched with opponent peer(1002) in slot 0 using protocol 1"), std::string::npos) << log;
    ASSERT_TRUE(wld_created);
    EXPECT_TRUE(ctl_matchActive);
    EXPECT_FALSE(viewEnabled[VIEW_SCENE]); // until the peer has our state

    // The game's state reaches the peer, framed for round 0.
    std::string got;
    sockaddr_in from{};
    bool stateSeen = false;
    for (int i = 0; i < 200 && !stateSeen; ++i) {
        ctl_drawFrame();
        while (peer.receive(&got, &from, 2))
            if (got.size() == 200 && got.compare(0, 4, "RS0 ") == 0)
                stateSeen = true;
    }
    ASSERT_TRUE(stateSeen);
    const sockaddr_in gameAddr = from;

    // The peer answers with a record that acknowledges ours.
    netstate_t record{};
    netstate_t mine{};
    std::memcpy(mine.bytes, got.data() + 4, 196);
    record = mine; // a plausible vehicle: the game's own, as the peer saw it
    record.bytes[NETSTATE_FLAGS] = NETSTATE_RECEIVED;
    record.bytes[NETSTATE_RANK] = 3;
    ASSERT_GT(peer.sendTo(gameAddr, std::string("RS0 ") + std::string(reinterpret_cast<char*>(record.bytes), 196)),
              0);
    // Until the game has taken the record, however long a busy machine
    // takes to deliver it (well within the match's 12 s of silence).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ctl_peerReady && std::chrono::steady_clock::now() < deadline) {
        usleep(2000);
        ctl_drawFrame();
    }
    EXPECT_TRUE(ctl_peerReady);
    EXPECT_TRUE(viewEnabled[VIEW_SCENE]);
    EXPECT_EQ(ctl_opponentRank, 3);

    // A record for another round is refused.
    ASSERT_GT(peer.sendTo(gameAddr, std::string("RS1 ") + std::string(196, '\0')), 0);
    log = framesUntil("wrong round", 50);
    EXPECT_NE(log.find("ERR Received state from peer for wrong round 1, expected state for round 0."),
              std::string::npos)
        << log;

    // Pausing forfeits: the round is lost, and after the replay the match is left.
    log = post("pause");
    EXPECT_NE(log.find("We forfeit the match."), std::string::npos);
    log = framesUntil("Left online match because of forfeit.", 2000);
    EXPECT_NE(log.find("Left online match because of forfeit."), std::string::npos) << log.substr(0, 2000);
    EXPECT_FALSE(ctl_matchActive);
    EXPECT_TRUE(menuShows());
    EXPECT_TRUE(menu_onlinePossible);
    ctl_exit();
}

} // namespace
