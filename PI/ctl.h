// The controller: the platform-independent centre of the game.
//
// A platform shell drives it through ctl_init (at start and after every
// window resize), ctl_exit (before a re-initialisation and before quitting),
// ctl_back (the back/ESC request), ctl_drawShadows and ctl_drawFrame (once
// per loop iteration). It owns the render context, the GL programs, the
// screen state (menu, lobby or game, by the views' enabled flags) and the
// game-flow and online-match state, and it handles the game's flow messages
// on the bus. All state is file-scope and single-instance; main thread only.
#pragma once

#include "Base/glinc.h"
#include "Base/shader.h"

#include <initializer_list>

// Owned resources and set-up state.
extern renderctx_t ctl_renderCtx;
extern GLuint ctl_progHud, ctl_progMain, ctl_progShadow, ctl_progEdge;
extern bool ctl_depthTextures;
extern float ctl_pixelScale;
extern int ctl_screenWidth, ctl_screenHeight;
extern const char* ctl_dataDir;
extern const char* ctl_lobbyHost; // the lobby server's host
extern int ctl_lobbyPort;         // and its port, CTL_LOBBY_PORT
extern bool ctl_firstInit;
extern bool ctl_ready; // the last ctl_init built every program

#define CTL_LOBBY_PORT 7460

// Game-flow state.
extern unsigned char ctl_cameraMode; // 1: turret aims where the camera looks
extern const char* ctl_bannerText;
extern char ctl_bannerBuf[80];
extern float ctl_bannerTimer;
extern float ctl_endTimer;
extern int ctl_framesSinceEnd;
extern bool ctl_replaying, ctl_replayDone;
extern int ctl_replayCounter;
extern bool ctl_lastGameWon;
extern bool ctl_tutorialShown;
extern int ctl_ownRank;

// Frame timing. ctl_clock returns monotonic seconds; tests may replace it
// to feed exact frame times.
extern double ctl_prevTime;
extern float ctl_smoothedDt;
extern double (*ctl_clock)();
double ctl_monotonicSeconds();

// Online-match state.
extern bool ctl_matchActive;
extern int ctl_round;
extern int ctl_slot;
extern int ctl_protocol;
extern int ctl_opponentUid;
extern char ctl_opponentTag[11];
extern char ctl_playerAddr[32], ctl_opponentAddr[32];
extern char ctl_ownCountry[3], ctl_opponentCountry[3];
extern float ctl_ownFlagCell[2], ctl_opponentFlagCell[2];
extern int ctl_opponentRank;
extern bool ctl_stateReceived;
extern bool ctl_peerReady;
extern float ctl_sendAccum;
extern float ctl_datagramTimer;
// The peer has left the match with a round that had its result here already:
// the match ends with that round's replay.
extern bool ctl_peerLeft;
extern char ctl_scoresText[1500];
extern float ctl_lobbyVisitsPerMin, ctl_lobbyMatchesPerMin;
extern int ctl_lobbyUptimeDays, ctl_lobbyUptimeHours, ctl_lobbyUptimeMinutes;

// Entry points.
bool ctl_init(int width, int height, bool createShadowFb, float pixelScale);
void ctl_exit();
// Back to the state at program start, before the first ctl_init: no world,
// the audio device and the transport closed, what the first initialisation
// registered off the bus and loaded forgotten, and the controller, views,
// camera, tutorial, sound keeper and sound engine as loaded (tests start
// each case from here). Releases what a ctl_init built when no ctl_exit
// followed it, so the GL context must still be current then.
void ctl_reset();
bool ctl_back();
void ctl_pause();
void ctl_drawShadows();
void ctl_drawFrame();

// Bus observers.
void ctl_onStart(const char* msg);
void ctl_onRestart(const char* msg);
void ctl_onPause(const char* msg);
void ctl_onResume(const char* msg);
void ctl_onCamsel(const char* msg);
void ctl_onEndGame(const char* msg);
void ctl_onUnlockRank(const char* msg);
void ctl_onLeaveLobby(const char* msg);
void ctl_onNetworkMatch(const char* msg);
void ctl_onDatagram(const char* msg);
void ctl_onMatch(const char* msg);

// Online match.
// The back key in the lobby: PAIRSTOP, the menu and the console's word.
void ctl_backFromLobby();
void ctl_showLobbyStatus();
void ctl_setUid(int uid);
void ctl_nextRound();
// What a received state record means for the match here. m describes the
// match: whether one runs and its round, or after one, whether its last
// record may still answer and the round it was framed with.
struct matchView_t {
    bool matchActive;
    int round;
    bool answerKept;
    int answerRound;
};
enum recordMeaning_t {
    RECORD_APPLY,           // of the round played here: applied to the peer's vehicle
    RECORD_ALIVE,           // the peer is finishing the round before: a sign of life only
    RECORD_PEER_AHEAD,      // the peer went on to a later round: it won this one
    RECORD_PEER_AHEAD_LEFT, // so, and it has left the match since: the match ends with this round
    RECORD_PEER_LEFT,       // the peer left with an earlier round: the match ends now, unclaimed
    RECORD_ANSWER,          // after a match, from a peer still in its last round: told how it ended
    RECORD_KNOWN_END,       // after a match, from a peer that knows how it ended: nothing to do
    RECORD_NO_MATCH,        // no match to take it: refused
    RECORD_WRONG_ROUND,     // of no round that means anything here: refused
};
// round is the framing's round, -1 for "PST " (other negative rounds are
// no round at all); rec and len the record after the framing (len may be
// anything, even negative).
recordMeaning_t ctl_meaningOf(const matchView_t& m, int round, const unsigned char* rec, int len);
// Checks a state record's round and acts on what it means; true when it
// shows that the peer is alive.
bool ctl_receiveState(const void* data, int len, int round);
bool ctl_applyPeerState(const void* data, int len);
void ctl_claimWin();
void ctl_drawLobby();
void ctl_sendStateAndTimeout(float dt);
// Ends the match state: no match, the timers at 0; the peer stays held, so
// no MATCH is taken before the next visit to the lobby. The caller chooses
// the screen.
void ctl_leaveMatch();
// Ends the match and shows the menu with the online entry open again.
void ctl_endMatch();
// Forgets the last match's record: it answers nobody any more.
void ctl_forgetMatch();
// The player quits the game: the lobby is told to stop pairing us, or the
// peer that we forfeit and have left the match.
void ctl_quit();
// The game screen of a running match, as its round's state has it: the
// controls only once the peer is ready, no pause button after the end.
void ctl_showMatchScreen();

// Switches the views given on, then those given off.
void ctl_setViews(std::initializer_list<int> on, std::initializer_list<int> off);
// Shows the menu screen (views 1 and 0 on; 4, 10 and 7 off), with the
// selected entry's description printed again when the tutorial has used the
// console since.
void ctl_showMenu();
// Shows the game screen (views 4, 10 and 7 on, 4 and 7 off again in
// fullscreen; 1 and 0 off).
void ctl_showGame();
// Sets the GL viewport to view n's rectangle times the pixel scale.
void ctl_viewportOf(int view);
