// The controller's per-frame functions: the shadow pass and the frame.
//
// The frame measures its time with ctl_clock, hands over the datagrams
// received since the last frame, and draws the menu, the lobby or the game.
// The world steps by a fixed 1/60 s, twice when the frame took longer than
// 1/45 s, never more. One frame allocates nothing.
#include "PI/ctl.h"

#include "Base/cam.h"
#include "Base/light.h"
#include "Base/log.h"
#include "Base/netw.h"
#include "Base/nfy.h"
#include "Base/shdw.h"
#include "Base/text.h"
#include "Base/txdb.h"
#include "PI/flag.h"
#include "PI/hud.h"
#include "PI/menu.h"
#include "PI/tutor.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/view.h"
#include "PI/wld.h"
#include "sound/soundengine.h"

#include <cmath>
#include <cstdio>
#include <ctime>

// Runs one frame and the shadow pass before it. ctl_drawFrame takes the time from ctl_clock,
// smooths it for the frame counter and hands over queued datagrams. It then draws the menu, the
// lobby or, with a world, the game: camera and light aimed, the world stepped or a replay frame
// set, then the main, edge and overlay passes. The end of a game is a small state machine over
// ctl_endTimer, ctl_framesSinceEnd, ctl_replaying, ctl_replayDone and ctl_replayCounter, started
// by ctl_onEndGame and finished by endGameCleanUp. Camera and light matrices are copied into the
// render context each frame before the passes that use them.
double ctl_prevTime = 0.0;
float ctl_smoothedDt = 1.0f / 60.0f;

// Uses CLOCK_MONOTONIC, so wall-clock changes do not disturb frame times.
double ctl_monotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Called once per frame; tests swap it to feed exact times.
double (*ctl_clock)() = ctl_monotonicSeconds;

namespace {

// The fixed step for world, camera, light and views. For example, a 30 ms frame exceeds 1/45 s
// (about 22.2 ms) and steps the world twice.
const float STEP = 1.0f / 60.0f;

// Takes layout units and scales them by ctl_pixelScale, truncating. For example, at scale 1.5 a
// view 101 wide becomes 151 pixels.
void viewport(int x, int y, int w, int h)
{
    const float s = ctl_pixelScale;
    glViewport(int(float(x) * s), int(float(y) * s), int(float(w) * s), int(float(h) * s));
}

void viewportOf(int view)
{
    const rect_t r = view_rect(view);
    viewport(r.x, r.y, r.w, r.h);
}

// Sets the Edge program's line colour uniform, so the Edge program must be in use when this is
// called.
void lineColour(float r, float g, float b, float a) { glUniform4f(ctl_renderCtx.edgeUniforms.linecolour, r, g, b, a); }

// Uses the Hud program for the graphic and buttons, then Edge for the console text and for the
// labels, which are drawn over the menu graphic's viewport again. Depth, culling and blending are
// off.
void drawMenuScreen()
{
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glUseProgram(ctl_progHud);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    viewportOf(VIEW_MENUGRAPHIC);
    menu_draw_graphic(&ctl_renderCtx);
    viewportOf(VIEW_MENUBUTTONS);
    menu_draw_buttons(&ctl_renderCtx);
    glUseProgram(ctl_progEdge);
    viewportOf(VIEW_CONSOLE);
    lineColour(0.8f, 1.0f, 0.7f, 1.0f);
    menu_draw_text(&ctl_renderCtx);
    viewportOf(VIEW_MENUGRAPHIC);
    lineColour(0.5f, 0.5f, 1.0f, 1.0f);
    menu_draw_labels(&ctl_renderCtx);
}

// Cleans up a finished game after its replay.
void endGameCleanUp()
{
    wld_destroy();
    SoundEngineStop();
    // A selected entry means an offline level, where a win moves the selection on. Otherwise it
    // was an online round: a forfeit or a departed peer ends the match, and anything else starts
    // the next round with the end state reset.
    if (menu_selected >= 0) {
        if (ctl_lastGameWon)
            menu_selectNext();
        ctl_showMenu();
    } else if (wld_localForfeit || wld_peerForfeited || ctl_peerLeft) {
        logline("Left online match because of forfeit.");
        ctl_endMatch();
    } else {
        ctl_framesSinceEnd = -1;
        ctl_replaying = false;
        ctl_nextRound();
    }
}

// Draws during 3 s of banner time. In the first second the text slides from y 1 down to -0.5 as b
// = cos(t pi/2) goes from 1 to 0. It holds there in the second, then shrinks as f = 0.1(1 +
// cos((t-1) pi/2)); t = 2.5 gives f of about 0.029. The timer only advances while drawn.
void drawBanner(float dt)
{
    if (!ctl_bannerText || !(ctl_bannerTimer < 3.0f))
        return;
    const float t = ctl_bannerTimer;
    const float pi = float(M_PI);
    float f, b;
    const bool holding = t >= 1.0f && t < 2.0f;
    const float c = t < 1.0f ? std::cos(t * pi / 2.0f) : std::cos((t - 1.0f) * pi / 2.0f);
    if (holding || c < 0.0f) {
        b = 0.0f;
        f = holding ? 0.1f : 0.1f * (1.0f + c);
    } else {
        b = c;
        f = 0.1f;
    }
    // The banner uses wider lines; the width goes back to the pixel scale afterwards.
    glLineWidth(2.0f * ctl_pixelScale);
    const float pos[2] = {0.0f, 1.5f * b - 0.5f};
    const float cell[2] = {0.5f * f, f};
    text_draw(ctl_bannerText, &ctl_renderCtx, pos, cell, "center");
    glLineWidth(ctl_pixelScale);
    ctl_bannerTimer += dt;
}

Turret* playerTurret()
{
    // Vehicle 0 is the player's. The result is null when there is no such vehicle or it has no
    // turret.
    VantorObj* v = static_cast<VantorObj*>(wld_vehicle(0));
    return v ? v->turret : nullptr;
}

// Points the camera (and, while playing, the player's turret) and returns
// the point the light follows.
vec3_t aimCameraAndTurret()
{
    // In a replay the camera follows the end focus if the world set one, else vehicle 1 along its
    // turret's aim.
    if (ctl_replaying) {
        vec3_t focus, d;
        VantorObj* other = static_cast<VantorObj*>(wld_vehicle(1));
        if (wld_endFocus) {
            focus = wld_endFocus->transform.column(3);
            d = wld_endDirection;
        } else if (other && other->turret) {
            focus = other->getPosition();
            d = other->turret->aimDirection();
        } else {
            // Nothing to look at: the camera keeps its goal and heading.
            return wld_poi();
        }
        cam_setGoal(focus);
        cam_setHeadingTarget(std::atan2(d.y, d.x));
        char msg[80];
        // The asin argument is clamped to [-1, 1]. A level aim (d.z 0) gives 0.32; straight up
        // gives about 0.32 - 0.56 = -0.24.
        const float elevation = 0.32f - 0.5f * std::asin(std::fmax(-1.0f, std::fmin(1.0f, 0.9f * d.z)));
        std::snprintf(msg, sizeof msg, "cameraControl elevationSetting=%f orbitSetting=0.0", elevation);
        nfy_post(msg);
        return focus;
    }
    const vec3_t p = wld_poi();
    cam_setFocus(p);
    Turret* turret = playerTurret();
    VehicleObj* v = wld_vehicle(0);
    // In mode 1 the turret takes the camera's aim. In mode 0 the camera heading resets, the turret
    // points along the vehicle's x axis, and the orbit is told the vehicle's yaw.
    if (ctl_cameraMode == 1) {
        if (turret)
            turret->setAim(cam_aimDirection());
    } else if (v) {
        cam_setHeading(0.0f);
        const vec3_t x = v->transform.column(0);
        if (turret)
            turret->setAim(x);
        char msg[80];
        std::snprintf(msg, sizeof msg, "cameraControl orbitSetting=%f", std::atan2(x.y, x.x));
        nfy_post(msg);
    }
    return p;
}

// The sight rides up and down with the screen height of the point the gun
// would reach, centred across the scene.
void drawGunSight(const rect_t& scene)
{
    VehicleObj* v = wld_vehicle(0);
    // The sight is drawn only in mode 1, before the game has ended, with a player vehicle.
    if (ctl_cameraMode != 1 || !(ctl_endTimer < 0.0f) || !v)
        return;
    const vec3_t a = cam_aimDirection();
    // The gun's reach grows with aim elevation: 6 below horizontal, 6 + 150 z in between, and 111
    // from z 0.7 up. For example, z 0.5 gives 81.
    const float range = a.z > 0.7f ? 111.0f : a.z < 0.0f ? 6.0f : 6.0f + 150.0f * a.z;
    const vec3_t back = cam_getBack();
    // This is the horizontal length of the camera's back vector. A camera looking straight down or
    // up has none, and no sight is drawn.
    const float kl = std::sqrt(back.x * back.x + back.y * back.y);
    if (!(kl > 0.0f))
        return;
    const vec3_t pos = v->getPosition();
    // The target lies range units ahead of the vehicle along the camera's horizontal forward, at
    // the vehicle's height.
    const float tx = pos.x - range * back.x / kl, ty = pos.y - range * back.y / kl, tz = pos.z;
    const Matrix4<float> pv = ctl_renderCtx.camProj * ctl_renderCtx.camView;
    const float* m = pv.data;
    // Only the target's clip y and w are needed, read from the projection-view product.
    const float clipY = m[1] * tx + m[5] * ty + m[9] * tz + m[13];
    const float clipW = m[3] * tx + m[7] * ty + m[11] * tz + m[15];
    if (!(clipW > 0.0f) || !std::isfinite(clipY))
        return; // behind the camera: no sight this frame
    const float ny = clipY / clipW;
    const int w = scene.w, h = scene.h;
    // A box w/12 wide and h/6 tall, centred across, with its centre at h/2 + ny h/2. For example,
    // h 600 and ny 0.2 put its bottom at 360 - 50 = 310.
    viewport((w - w / 12) / 2, int(float(h / 2) + ny * float(h) * 0.5f) - (h / 6) / 2, w / 12, h / 6);
    lineColour(2.0f, 2.0f, 0.0f, 1.0f);
    hud_draw_gunsight(&ctl_renderCtx);
}

// The players' country flags, only with their atlas: the game never draws
// with a texture it does not have.
void drawFlags()
{
    if (!txdb_has("flagatlas"))
        return;
    const rect_t fr = view_rect(VIEW_FLAGS);
    viewportOf(VIEW_FLAGS);
    // The x axis is scaled by h/w so the flags keep their shape in a wide viewport. A zero width
    // gives a zero axis.
    const float xaxis[2] = {fr.w > 0 ? float(fr.h) / float(fr.w) : 0.0f, 0.0f};
    const float yaxis[2] = {0.0f, 1.0f};
    // Level -1, an online round, shows both flags side by side; other levels show only the own
    // flag.
    if (wld_level == -1) {
        const float left[2] = {-0.5f, 0.0f}, right[2] = {0.5f, 0.0f};
        flag_draw(&ctl_renderCtx, left, xaxis, yaxis, ctl_ownFlagCell);
        flag_draw(&ctl_renderCtx, right, xaxis, yaxis, ctl_opponentFlagCell);
    } else {
        const float centre[2] = {0.0f, 0.0f};
        flag_draw(&ctl_renderCtx, centre, xaxis, yaxis, ctl_ownFlagCell);
    }
}

void drawTutorial(float dt)
{
    viewportOf(VIEW_TUTORIAL);
    const bool finished = tutor_draw(&ctl_renderCtx, dt);
    const rect_t r = view_rect(VIEW_SCENE);
    // The console box is the scene inset by an eighth of its width on each side and a third of its
    // height top and bottom. For example, 800 by 600 at 0,0 gives a 600 by 200 box at 100,200.
    viewport(r.x + r.w / 8, r.y + 2 * (r.h / 6), r.w - 2 * (r.w / 8), r.h - 4 * (r.h / 6));
    glUseProgram(ctl_progEdge);
    glLineWidth(2.0f);
    lineColour(1.0f, 1.0f, 1.0f, 1.0f);
    tty_draw("tty", &ctl_renderCtx);
    // The tutorial closes itself once tutor_draw reports it finished.
    if (finished)
        viewEnabled[VIEW_TUTORIAL] = false;
}

} // namespace

void ctl_viewportOf(int view) { viewportOf(view); }

// Does nothing on the menu or before a completed init. Front faces are culled, and the polygon
// offset is larger than in the main pass.
void ctl_drawShadows()
{
    if (!ctl_ready || viewEnabled[VIEW_MENUGRAPHIC])
        return;
    glClearColor(200.0f, 200.0f, 200.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.02f, 0.0f);
    glDisable(GL_BLEND);
    glUseProgram(ctl_progShadow);
    wld_drawShadow(&ctl_renderCtx);
}

void ctl_drawFrame()
{
    // 1. Frame time.
    const double t = ctl_clock();
    float dt = STEP;
    int fps = 0;
    const float diff = float(t - ctl_prevTime);
    // On the first frame, when the clock goes back, or after a gap of 1 s or more, dt stays at
    // STEP and fps shows 0. Otherwise dt is smoothed 80/20; 1/60 and a 25 ms frame give about
    // 0.0183, shown as 55.
    if (ctl_prevTime > 0.0 && diff > 0.0f && diff < 1.0f) {
        dt = diff;
        ctl_smoothedDt = float(0.8 * double(ctl_smoothedDt) + 0.2 * double(dt));
        fps = int(std::roundf(1.0f / ctl_smoothedDt));
    }
    ctl_prevTime = t;

    // 2. Datagrams received since the last frame; then the repeats of lines
    // said within the last second are told.
    netw_dequeue_datagrams();
    // This runs before the ready check, so datagrams are handed over and logging ticks even when
    // nothing can be drawn.
    logline_tick(ctl_prevTime);

    // 3. Clear.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!ctl_ready)
        return; // without its programs the game draws nothing

    // 4, 5. Menu and lobby screens. The menu takes presses from its first
    // drawn frame on.
    view_menuOnScreen = viewEnabled[VIEW_MENUGRAPHIC];
    if (viewEnabled[VIEW_MENUGRAPHIC]) {
        drawMenuScreen();
        return;
    }
    if (viewEnabled[VIEW_LOBBY]) {
        ctl_drawLobby();
        return;
    }

    // 6. Game screen.
    if (!wld_created)
        return;

    // 7. End of game.
    const bool ended = ctl_framesSinceEnd > 150 || ctl_endTimer > 2.0f;
    // Starts the replay once per game end. The counter starts at framesSinceEnd times -2.6,
    // truncated, and counts up to 0; for example, 151 frames give -392, so 393 replay frames.
    if (ended && !ctl_replaying && !ctl_replayDone) {
        ctl_replaying = true;
        ctl_replayDone = false;
        ctl_replayCounter = int(float(ctl_framesSinceEnd) * -2.6f);
        SoundEngineStop();
    }
    // The frame after the replay's last one destroys the world and moves on.
    if (ctl_replayDone) {
        endGameCleanUp();
        return;
    }

    // 8, 9. Camera, turret aim and light.
    const vec3_t q = aimCameraAndTurret();
    light_setTarget(q);
    // The light sits 14 units above the point the camera aims at.
    light_setPosition(q + vec3_t{0.0f, 0.0f, 14.0f});
    // Camera, light and views step by the fixed STEP, whatever the real frame time.
    cam_update(STEP);
    light_update(STEP);
    view_update(STEP);

    // 10. World step, or one replay frame.
    if (ctl_replaying) {
        wld_setReplayFrame(ctl_replayCounter);
        ctl_replayCounter += 1;
        // Past frame 0 the replay is over, and the counter returns to its idle 9999.
        if (ctl_replayCounter > 0) {
            ctl_replayCounter = 9999;
            ctl_replaying = false;
            ctl_replayDone = true;
        }
    } else {
        wld_update(STEP);
        // A slow frame catches up with one extra step, never more.
        if (dt > 1.0f / 45.0f)
            wld_update(STEP);
    }

    // 11-13.
    nfy_post("frametick");
    // The light's ortho box follows half the camera distance.
    light_setOrtho(cam_getDistance() * 0.5f, 1.0f, 44.0f);
    // The matrices are copied after the camera and light updates, for this frame's passes and the
    // gun sight.
    ctl_renderCtx.camView = cam_getView();
    ctl_renderCtx.camProj = cam_getProjection();
    ctl_renderCtx.lightView = light_getView();
    ctl_renderCtx.lightProj = light_getProjection();

    // 14. Main pass.
    viewportOf(VIEW_SCENE);
    glUseProgram(ctl_progMain);
    glClearColor(0.0f, 0.25f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.005f, 0.0f);
    glDisable(GL_BLEND);
    const vec3_t lp = light_getPosition();
    const vec3_t ld = light_getDirection();
    glUniform4f(ctl_renderCtx.mainUniforms.lightpos, lp.x, lp.y, lp.z, 1.0f);
    glUniform4f(ctl_renderCtx.mainUniforms.lightdir, ld.x, ld.y, ld.z, 0.0f);
    glUniform4f(ctl_renderCtx.mainUniforms.basecolour, 1.0f, 1.0f, 1.0f, 1.0f);
    glActiveTexture(GL_TEXTURE0);
    // The shadow map from ctl_drawShadows is bound to unit 0.
    glBindTexture(GL_TEXTURE_2D, shdw_depthTexture);
    glUniform1i(ctl_renderCtx.mainUniforms.shadowmap, 0);
    wld_drawMain(&ctl_renderCtx);

    // 15. Edge pass; the Edge program stays in use for the overlays.
    glUseProgram(ctl_progEdge);
    glLineWidth(1.0f);
    lineColour(0.8f, 1.0f, 0.8f, 1.0f);
    wld_drawEdges(&ctl_renderCtx);

    // 16. Banner.
    drawBanner(dt);

    // 17. Replay label or frame counter.
    const rect_t sc = view_rect(VIEW_SCENE);
    if (ctl_replaying) {
        const int h8 = sc.h / 8;
        viewport(sc.x + sc.w / 2 - 3 * h8, sc.y + h8 / 2, 6 * h8, h8);
        // The label's size pulses between 1.05 and 1.15 with the end timer, which keeps running
        // through the replay.
        const float g = 1.1f + 0.05f * std::cos(9.0f * ctl_endTimer);
        glLineWidth(2.0f * ctl_pixelScale);
        const float pos[2] = {0.0f, -0.5f * g};
        const float cell[2] = {g / 6.0f, g};
        text_draw("REPLAY", &ctl_renderCtx, pos, cell, "center");
        glLineWidth(ctl_pixelScale);
    } else {
        // A fixed 30 by 22 box at the top centre of the scene. %03d pads to three digits, so fps 0
        // shows 000.
        viewport(int(sc.x + 0.5 * sc.w - 15), sc.y + sc.h - 22, 30, 22);
        char counter[16];
        std::snprintf(counter, sizeof counter, "%03d", fps);
        const float pos[2] = {0.0f, 0.0f};
        const float cell[2] = {0.33f, 1.0f};
        text_draw(counter, &ctl_renderCtx, pos, cell, "center");
    }

    // 18. Gun sight.
    drawGunSight(sc);

    // 19, 20. HUD and tutorial.
    glUseProgram(ctl_progHud);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    bool tutorialDrawn = false;
    // The HUD shows only before the game ends. After the end, the end timer and the frame count
    // advance here instead, once per frame.
    if (ctl_endTimer < 0.0f) {
        // With a gamepad, the touch controls, camera selector, ranks and flags are not drawn.
        if (!gamepadActive) {
            if (viewEnabled[VIEW_ACCEL]) {
                viewportOf(VIEW_ACCEL);
                hud_draw_accelerator(&ctl_renderCtx);
            }
            if (viewEnabled[VIEW_STEER]) {
                viewportOf(VIEW_STEER);
                hud_draw_steer(&ctl_renderCtx);
            }
            viewportOf(VIEW_CAMSEL);
            if (viewEnabled[VIEW_TUTORIAL]) {
                drawTutorial(dt);
                tutorialDrawn = true;
            } else {
                if (viewEnabled[VIEW_CAMSEL])
                    hud_draw_camsel(&ctl_renderCtx, ctl_cameraMode != 0);
                viewportOf(VIEW_RANKS);
                if (wld_level == -1) {
                    hud_draw_rank(&ctl_renderCtx, ctl_ownRank, -0.5f);
                    hud_draw_rank(&ctl_renderCtx, ctl_opponentRank, 0.5f);
                } else {
                    hud_draw_rank(&ctl_renderCtx, ctl_ownRank, 0.0f);
                }
                drawFlags();
            }
        }
        // tutorialDrawn limits the tutorial to one draw per frame, whichever branch reaches it
        // first.
        if (!tutorialDrawn && viewEnabled[VIEW_PAUSE]) {
            if (viewEnabled[VIEW_TUTORIAL]) {
                drawTutorial(dt);
                tutorialDrawn = true;
            } else {
                viewportOf(VIEW_PAUSE);
                hud_draw_pause(&ctl_renderCtx);
            }
        }
    } else {
        ctl_endTimer += dt;
        ctl_framesSinceEnd += 1;
    }
    // Catches the cases where no branch above drew the tutorial, such as after the game's end.
    if (!tutorialDrawn && viewEnabled[VIEW_TUTORIAL])
        drawTutorial(dt);

    // 21. Online: state send and datagram timeout.
    if (ctl_matchActive)
        ctl_sendStateAndTimeout(dt);
}
