// Controller start-up, screens and release, and the game-flow observers.
#include "PI/ctl.h"

#include "Base/cam.h"
#include "Base/geomdb.h"
#include "Base/kv.h"
#include "Base/light.h"
#include "Base/log.h"
#include "Base/netw.h"
#include "Base/nfy.h"
#include "Base/quad.h"
#include "Base/shdw.h"
#include "Base/text.h"
#include "Base/txdb.h"
#include "Base/wavdb.h"
#include "PI/flag.h"
#include "PI/glsl.h"
#include "PI/hud.h"
#include "PI/menu.h"
#include "PI/rank.h"
#include "PI/soundkeeper.h"
#include "PI/tutor.h"
#include "PI/view.h"
#include "PI/wld.h"
#include "ip2ostrel/src/ip2ostrel.h"
#include "platform/shellstate.h"
#include "sound/soundengine.h"

#include <cstdio>
#include <climits>
#include <cstring>
#include <initializer_list>

// Brings the controller up and down and switches its screens. On its first call ctl_init registers
// the observers and initialises the modules; on every call it builds the GL programs, lays out the
// views, loads resources and opens or keeps the transport. ctl_exit releases what one init built,
// and ctl_reset goes back to the state before the first init. Screens are sets of enabled views,
// switched through ctl_setViews by ctl_showMenu and ctl_showGame. The observers react to flow
// messages by switching screens, creating or destroying the world, and setting the banner and end
// state that the frame reads; transportKept carries ctl_exit's socket decision to the next
// ctl_init.
renderctx_t ctl_renderCtx;
GLuint ctl_progHud = 0, ctl_progMain = 0, ctl_progShadow = 0, ctl_progEdge = 0;
bool ctl_depthTextures = false;
float ctl_pixelScale = 1.0f;
int ctl_screenWidth = 0, ctl_screenHeight = 0;
const char* ctl_dataDir = ".";
const char* ctl_lobbyHost = "localhost";
int ctl_lobbyPort = CTL_LOBBY_PORT;
bool ctl_firstInit = true;
bool ctl_ready = false;

unsigned char ctl_cameraMode = 1;
const char* ctl_bannerText = nullptr;
char ctl_bannerBuf[80];
float ctl_bannerTimer = 0.0f;
// Negative while no game has ended. ctl_onEndGame sets it to 0 and the frame adds each frame's
// time to it; above 2 it starts the replay.
float ctl_endTimer = -1.0f;
// Follows the same rule as ctl_endTimer, but counts frames: -1 while no game has ended, then
// counted up from 0. Above 150 it also starts the replay.
int ctl_framesSinceEnd = -1;
bool ctl_replaying = false, ctl_replayDone = false;
// 9999 is the idle value, restored when a replay finishes. A replay starts it at a negative frame
// count.
int ctl_replayCounter = 9999;
bool ctl_lastGameWon = false;
// Set by the first start of level 0, so the tutorial opens once per run; ctl_reset clears it.
bool ctl_tutorialShown = false;
int ctl_ownRank = 0;

namespace {

// ctl_exit left the transport open for the next ctl_init.
bool transportKept = false;

// The controller's observers, in the order they are registered: first of
// all, so they run before any other observer of the same message.
const struct {
    const char* name;
    nfy_observer_t fn;
} observers[] = {
    {"start", ctl_onStart},
    {"restart", ctl_onRestart},
    {"pause", ctl_onPause},
    {"resume", ctl_onResume},
    {"endGame", ctl_onEndGame},
    {"leaveLobby", ctl_onLeaveLobby},
    {"camsel", ctl_onCamsel},
    {"unlockRank", ctl_onUnlockRank},
    {"networkMatch", ctl_onNetworkMatch},
    {"datagram", ctl_onDatagram},
    {"MATCH", ctl_onMatch},
};

// Called from the first ctl_init only. ctl_reset removes the same name and function pairs from
// this one table.
void registerObservers()
{
    for (const auto& o : observers)
        nfy_addObserver(o.name, o.fn);
}

// Builds the four programs in order and returns false at the first failure. The shadow program
// takes the depth-texture fragment shader when ctl_depthTextures is set and the NDT variant
// otherwise, so that flag must be known before the call.
bool buildPrograms()
{
    if (!shader_createProgram("Hud", &ctl_progHud, glsl_hudVertex, glsl_hudFragment, &ctl_renderCtx))
        return false;
    if (!shader_createProgram("Main", &ctl_progMain, glsl_mainVertex, glsl_mainFragment, &ctl_renderCtx))
        return false;
    const bool shadowBuilt =
        ctl_depthTextures
            ? shader_createProgram("Shadow", &ctl_progShadow, glsl_shadowVertex, glsl_shadowFragment, &ctl_renderCtx)
            : shader_createProgram("ShadowNDT", &ctl_progShadow, glsl_shadowVertex, glsl_shadowNDTFragment,
                                   &ctl_renderCtx);
    if (!shadowBuilt)
        return false;
    return shader_createProgram("Edge", &ctl_progEdge, glsl_edgeVertex, glsl_edgeFragment, &ctl_renderCtx);
}

} // namespace

// Every view in the first list is switched on before any in the second is switched off, so a view
// named in both ends off.
void ctl_setViews(std::initializer_list<int> on, std::initializer_list<int> off)
{
    for (int v : on)
        viewEnabled[v] = true;
    for (int v : off)
        viewEnabled[v] = false;
}

void ctl_showMenu()
{
    ctl_setViews({VIEW_MENUBUTTONS, VIEW_MENUGRAPHIC}, {VIEW_PAUSE, VIEW_SCENE, VIEW_CAMSEL});
    // The tutorial has written its stages over the selected entry's description.
    if (tutor_takeConsoleBack())
        menu_showDescription();
}

void ctl_showGame()
{
    ctl_setViews({VIEW_PAUSE, VIEW_SCENE, VIEW_CAMSEL}, {VIEW_MENUBUTTONS, VIEW_MENUGRAPHIC});
    // In fullscreen the pause button and the camera selector are switched off again after the game
    // views were switched on.
    if (sdl_fullscreen)
        ctl_setViews({}, {VIEW_PAUSE, VIEW_CAMSEL});
}

bool ctl_init(int width, int height, bool createShadowFb, float pixelScale)
{
    // Cleared first so that a failed build leaves the frame and the shadow pass drawing nothing.
    ctl_ready = false;
    // Runs once until ctl_reset sets ctl_firstInit again. Registration comes first so the
    // controller's observers precede those the modules add, and kv_init must precede the uid read.
    if (ctl_firstInit) {
        logline("OPTIMIZED build");
        registerObservers();
        kv_init(ctl_dataDir);
        view_init();
        hud_init();
        menu_init();
        cam_init();
        rank_init();
        soundkeeper_init();
        ctl_firstInit = false;
        netw_uid = kv_get_int("uid");
        // The own flag starts at the atlas cell of the code zz, the same code ctl_reset writes
        // into the country strings.
        country_atlas_coords("zz", &ctl_ownFlagCell[0], &ctl_ownFlagCell[1]);
    }

    ctl_pixelScale = pixelScale;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A substring match: any extension name containing _depth_texture counts. A null extension
    // string counts as none.
    ctl_depthTextures = extensions && std::strstr(extensions, "_depth_texture");
    logline("Does %s depth textures.", ctl_depthTextures ? "support" : "not support");

    // The programs are rebuilt on every call because ctl_exit deletes them.
    if (!buildPrograms()) {
        logline("ERR Could not build the GL programs: nothing can be drawn.");
        return false;
    }
    logline("Hud program loaded as %d", int(ctl_progHud));
    logline("Main program loaded as %d", int(ctl_progMain));
    logline("Shadow program loaded as %d", int(ctl_progShadow));
    logline("Edge program loaded as %d", int(ctl_progEdge));

    // The layout needs the new size before the tutorial, HUD and menu load, and before the scene
    // rectangle is read for the aspect ratio.
    ctl_screenWidth = width;
    ctl_screenHeight = height;
    view_layout(width, height);

    quad_init();
    flag_init();
    tty_init();
    tutor_init(width, height);
    hud_load_resources();
    menu_load_resources();

    const rect_t scene = view_rect(VIEW_SCENE);
    // A zero scene height falls back to an aspect of 1. For example, a 1200 by 600 scene gives 2.
    cam_setProjection(false, scene.h > 0 ? float(scene.w) / float(scene.h) : 1.0f, 0.1f, 150.0f);
    cam_distMin = 2.0f;
    cam_distMax = 18.0f;
    light_init();

    ctl_showMenu();
    if (createShadowFb)
        shdw_createFramebuffer(ctl_depthTextures);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    logline("Loaded %d geometry VBOs", geomdb_loadVbos());
    // True only when the previous ctl_exit kept the socket and it is still open. Otherwise a new
    // transport is opened below.
    if (transportKept && netw_isOpen()) {
        // A resize in the lobby or in a match: the socket, its port and the
        // peer stayed as they were, and the screen comes back as it was.
        menu_onlinePossible = false;
        // A match with a world returns to its screen, with sound only outside a replay. Any other
        // kept case, such as the lobby, shows the lobby.
        if (ctl_matchActive && wld_created) {
            ctl_showMatchScreen();
            if (!ctl_replaying && !ctl_replayDone)
                SoundEngineStart();
        } else
            ctl_setViews({VIEW_LOBBY}, {VIEW_MENUGRAPHIC, VIEW_MENUBUTTONS});
    } else {
        if (ctl_matchActive)
            ctl_leaveMatch(); // a match cannot go on without its socket
        // The online menu entry is offered only when the transport opens.
        menu_onlinePossible = netw_init(ctl_lobbyHost, ctl_lobbyPort);
        netw_holdPeer(true); // a MATCH is taken only in the lobby
    }
    // Consumed here, so the next ctl_init after a non-keeping ctl_exit opens the transport afresh.
    transportKept = false;
    ctl_ready = true;
    return true;
}

// Releases what ctl_init built, while the GL context is current. The program names go back to 0,
// and GL ignores a delete of 0.
void ctl_exit()
{
    // The menu shows after a resize; only a level whose world exists can be
    // resumed from it.
    menu_pausedLevel = wld_created && wld_level >= 0 ? wld_level : -1;
    // The tutorial stays closed after a re-initialisation, since ctl_tutorialShown keeps
    // ctl_onStart from reopening it.
    viewEnabled[VIEW_TUTORIAL] = false;
    quad_exit();
    flag_exit();
    hud_exit();
    txdb_clear();
    logline("Unloaded %d geometry VBOs", geomdb_deleteVbos());
    glDeleteProgram(ctl_progMain);
    glDeleteProgram(ctl_progShadow);
    glDeleteProgram(ctl_progHud);
    glDeleteProgram(ctl_progEdge);
    ctl_progMain = ctl_progShadow = ctl_progHud = ctl_progEdge = 0;
    logline("Shader programs deleted.");
    shdw_destroyFramebuffer();
    // In the lobby or in a match the socket stays open: the lobby and the
    // peer know the game by its port, and a resize must not lose them.
    transportKept = ctl_matchActive || viewEnabled[VIEW_LOBBY];
    // transportKept is set just before this test, and the next ctl_init reads it again.
    if (!transportKept)
        netw_exit();
    menu_onlinePossible = false;
    // Sound stops on every exit. ctl_init restarts it only for a match shown outside a replay;
    // other screens restart it through ctl_onResume.
    SoundEngineStop();
    ctl_ready = false;
}

// The world goes first, then ctl_exit only if an init completed, then any socket still open,
// including one kept by ctl_exit, so no transport survives.
void ctl_reset()
{
    if (wld_created)
        wld_destroy();
    if (ctl_ready)
        ctl_exit();
    geomdb_clear();
    if (netw_isOpen())
        netw_exit();
    transportKept = false;
    ctl_leaveMatch();
    ctl_forgetMatch();

    // What the first initialisation registered and loaded.
    for (const auto& o : observers)
        nfy_removeObserver(o.name, o.fn);
    // These are the modules' observers from the first init. They are taken off here along with the
    // controller's own because ctl_firstInit is set again below.
    nfy_removeObserver("menuOption", menu_onMenuOption);
    nfy_removeObserver("menuGraphic", menu_onMenuGraphic);
    nfy_removeObserver("endGame", menu_onEndGame);
    nfy_removeObserver("endGame", rank_onEndGame);
    nfy_removeObserver("unlockRank", rank_onUnlockRank);
    nfy_removeObserver("TTY", tty_onTTY);
    hud_resetAll();
    view_reset();
    cam_reset();
    light_reset();
    tutor_reset();
    soundkeeper_reset();
    SoundEngine_reset();
    wavdb_sz = 0;
    kv_init(nullptr);
    menu_onlinePossible = false;
    netw_uid = 0;

    ctl_depthTextures = false;
    ctl_pixelScale = 1.0f;
    ctl_screenWidth = ctl_screenHeight = 0;
    ctl_dataDir = ".";
    ctl_lobbyHost = "localhost";
    ctl_lobbyPort = CTL_LOBBY_PORT;
    // Makes the next ctl_init run the one-time initialisation again.
    ctl_firstInit = true;
    ctl_cameraMode = 1;
    ctl_bannerText = nullptr;
    ctl_bannerBuf[0] = 0;
    ctl_bannerTimer = 0.0f;
    ctl_endTimer = -1.0f;
    ctl_framesSinceEnd = -1;
    ctl_replaying = ctl_replayDone = false;
    ctl_replayCounter = 9999;
    ctl_lastGameWon = false;
    ctl_tutorialShown = false;
    ctl_ownRank = 0;
    ctl_prevTime = 0.0;
    ctl_smoothedDt = 1.0f / 60.0f;
    // Tests that replaced ctl_clock get the monotonic clock back.
    ctl_clock = ctl_monotonicSeconds;
    ctl_round = -1;
    ctl_slot = ctl_protocol = ctl_opponentUid = ctl_opponentRank = 0;
    ctl_opponentTag[0] = ctl_playerAddr[0] = ctl_opponentAddr[0] = 0;
    std::strcpy(ctl_ownCountry, "zz");
    std::strcpy(ctl_opponentCountry, "zz");
    ctl_ownFlagCell[0] = ctl_ownFlagCell[1] = ctl_opponentFlagCell[0] = ctl_opponentFlagCell[1] = 0.0f;
    std::memset(ctl_scoresText, 0, sizeof ctl_scoresText);
    ctl_lobbyVisitsPerMin = ctl_lobbyMatchesPerMin = 0.0f;
    ctl_lobbyUptimeDays = ctl_lobbyUptimeHours = ctl_lobbyUptimeMinutes = 0;
}

// Returns false only on the menu screen, leaving the request to the shell. The lobby goes back
// through ctl_backFromLobby. In a match the pause observer forfeits and the screen stays;
// otherwise the menu shows with online play offered again.
bool ctl_back()
{
    if (viewEnabled[VIEW_MENUGRAPHIC])
        return false;
    if (viewEnabled[VIEW_LOBBY]) {
        ctl_backFromLobby();
        return true;
    }
    ctl_onPause("");
    if (ctl_matchActive)
        return true;
    // This also shows the menu when no world exists and ctl_onPause only logged.
    ctl_showMenu();
    menu_onlinePossible = true;
    return true;
}

void ctl_pause()
{
    // On the menu the game is already paused.
    if (!viewEnabled[VIEW_MENUGRAPHIC])
        ctl_onPause("");
}

// nr is the level, -1 for an online round. For example, nr 3 while level 3 is loaded only resumes,
// while nr -1 always builds a new world. An offline start first drops any match state.
void ctl_onStart(const char* msg)
{
    const int nr = nfy_getInt(msg, "nr");
    const int slot = nfy_getInt(msg, "slot");
    const int map = nfy_getInt(msg, "map");
    const bool online = nr == -1;

    if (wld_created) {
        if (nr == wld_level && nr != -1) {
            ctl_onResume("");
            return;
        }
        wld_destroy();
    }
    if (!online) {
        ctl_leaveMatch(); // nothing of an earlier match reaches an offline game
        ctl_round = -1;
    }
    hud_reset();
    geomdb_clear();
    wld_create(nr, online, slot, map);
    if (!wld_created)
        return; // the world refused these numbers and said why
    cam_setFocus(wld_poi());
    cam_setHeading(0.0f);
    // This switches to the game screen before the online branch below, which then hides the scene
    // and controls again.
    ctl_onResume("");

    // The previous game's end and replay state is cleared only once the world exists, so a refused
    // start leaves it as it was.
    ctl_endTimer = -1.0f;
    ctl_framesSinceEnd = -1;
    ctl_sendAccum = 0.0f;
    ctl_replayDone = false;
    ctl_replaying = false;
    ctl_stateReceived = false;
    ctl_peerReady = false;

    if (online) {
        ctl_setViews({}, {VIEW_SCENE, VIEW_ACCEL, VIEW_STEER, VIEW_CAMSEL});
        // ctl_round counts from 0, so round 0 shows ROUND 1 OF 3. Resetting the banner timer to 0
        // restarts the banner animation.
        std::snprintf(ctl_bannerBuf, sizeof ctl_bannerBuf, "ROUND %d OF %d", ctl_round + 1, 3);
        ctl_bannerText = ctl_bannerBuf;
        ctl_bannerTimer = 0.0f;
    }
    if (nr == 0 && !ctl_tutorialShown) {
        ctl_tutorialShown = true;
        viewEnabled[VIEW_TUTORIAL] = true;
    }
}

// Destroying the world first defeats ctl_onStart's same-level check, so the level is rebuilt
// instead of resumed.
void ctl_onRestart(const char* msg)
{
    if (wld_created)
        wld_destroy();
    ctl_onStart(msg);
}

// With no world nothing changes. In a match a pause is a forfeit flagged on the world, and the
// screen stays. Offline, the selected level becomes the paused one.
void ctl_onPause(const char*)
{
    if (!wld_created) {
        logline("ERR We have no world, how could we pause? Maybe we did not finish loading yet?");
        return;
    }
    if (ctl_matchActive) {
        wld_localForfeit = true;
        logline("We forfeit the match.");
        return;
    }
    ctl_showMenu();
    menu_pausedLevel = menu_selected;
    SoundEngineStop();
}

// Marks no level as paused and restarts the sound that a pause stopped.
void ctl_onResume(const char*)
{
    ctl_showGame();
    menu_pausedLevel = -1;
    SoundEngineStart();
}

// Flips between 1 and 0.
void ctl_onCamsel(const char*) { ctl_cameraMode = (unsigned char)(1 - ctl_cameraMode); }

// Starts the end sequence that ctl_drawFrame counts: the end timer and the frame count start from
// 0, and the pause button goes off. A forfeit of 0 or INT_MIN gives the win or lose banner, any
// other value the forfeit banner. A won game with no menu entry selected is claimed.
void ctl_onEndGame(const char* msg)
{
    const bool won = nfy_getInt(msg, "win") != 0;
    const int forfeit = nfy_getInt(msg, "forfeit");
    ctl_endTimer = 0.0f;
    ctl_framesSinceEnd = 0;
    ctl_lastGameWon = won;
    viewEnabled[VIEW_PAUSE] = false;
    if (forfeit != 0 && forfeit != INT_MIN)
        ctl_bannerText = won ? "OPPONENT FORFEITS" : "YOU FORFEIT";
    else
        ctl_bannerText = won ? "YOU WIN" : "YOU LOSE";
    ctl_bannerTimer = 0.0f;
    if (menu_selected == -1 && won)
        ctl_claimWin();
}

// Only raises the rank, and only for a fully completed unlock. For example, nr 2 with complete 100
// lifts rank 1 to 2, while nr 1 leaves rank 3 alone.
void ctl_onUnlockRank(const char* msg)
{
    const int nr = nfy_getInt(msg, "nr");
    if (nr > ctl_ownRank && nfy_getFloat(msg, "complete") >= 100.0f)
        ctl_ownRank = nr;
}
