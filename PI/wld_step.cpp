// The world step, the end-of-game rules, the draw passes and replays.
#include "PI/wld.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "Base/staticworldobj.h"
#include "PI/VehicleObjects/turret.h"
#include "PI/VehicleObjects/vantorobj.h"
#include "PI/WorldObjects/iconobj.h"
#include "PI/ai.h"
#include "PI/route.h"
#include "PI/sensor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Not reset by wld_create, so it carries over from one world to the next.
float wld_turretLowpass = 0.0f;

namespace {

VantorObj* player() { return static_cast<VantorObj*>(wld_vehicles[0]); }
VantorObj* enemy() { return static_cast<VantorObj*>(wld_vehicles[1]); }

// Names are compared by content; the rules rename fallen boards and downed drones so these tests
// skip them afterwards.
bool named(const WorldObj* obj, const char* name) { return std::strcmp(obj->name, name) == 0; }

void spinFlag(IconObj* flag)
{
    // The body may have been put to sleep by auto-disable, and a sleeping body would not turn.
    dBodyEnable(flag->body);
    dBodySetAngularVel(flag->body, 0, 0, 8);
}

// What the rules of one frame decided.
struct verdict_t {
    // Both can be set in one frame; endGame then reports a win.
    bool win = false;
    bool lose = false;
};

void fallCheck(verdict_t& v, float threshold)
{
    VantorObj* p = player();
    // transform.data[14] is the height of the vehicle's origin.
    if (p && p->transform.data[14] < threshold) {
        v.lose = true;
        wld_endFocus = p->wheels[0];
    }
}

void lineCheck(verdict_t& v)
{
    VantorObj* p = player();
    // data[12] is x: levels 1 and 2 start at x -22, so driving 1.2 forward across the line loses.
    if (p && p->transform.data[12] > -20.8f) {
        v.lose = true;
        wld_endFocus = p->wheels[0];
    }
}

void levelRules(verdict_t& v)
{
    VantorObj* p = player();
    if (wld_level == -1) {
        v.lose = p && p->destroyed;
        v.win = enemy() && enemy()->destroyed;
        // Online, falling below -1.5 blows the player's vehicle up instead of ending the game
        // directly.
        if (p && p->transform.data[14] < -1.5f) {
            const vec3_t up = {0, 0, 1};
            p->explode(&up);
        }
        return;
    }
    fallCheck(v, wld_level == 5 ? -1.5f : -0.7f);
    switch (wld_level) {
    case 0:
        for (int i = 0; i < wld_numObjects; ++i) {
            DynamicWorldObj* o = wld_objects[i];
            // data[10] is the up component of the pole's own z axis: below 0.4 means tilted more
            // than about 66 degrees.
            if (named(o, "pole") && o->transform.data[10] < 0.4f) {
                v.lose = true;
                wld_endFocus = o;
            } else if (named(o, "enemyflag") && static_cast<IconObj*>(o)->captured) {
                spinFlag(static_cast<IconObj*>(o));
                v.win = true;
                wld_endFocus = o;
            }
        }
        fallCheck(v, -0.7f);
        break;
    case 1: {
        WorldObj* lastFallen = nullptr;
        int standing = 0;
        for (int i = 0; i < wld_numObjects; ++i) {
            DynamicWorldObj* o = wld_objects[i];
            if (!named(o, "targetboard"))
                continue;
            if (o->transform.data[10] < 0.28f) {
                // A renamed board is skipped on later frames, so lastFallen only holds a board
                // that fell in this frame: the one that fell last when the count reaches zero.
                o->name = "downedtarget";
                lastFallen = o;
            } else {
                ++standing;
            }
        }
        if (standing == 0) {
            v.win = true;
            wld_endFocus = lastFallen;
        }
        lineCheck(v);
        break;
    }
    case 2: {
        WorldObj* lastDowned = nullptr;
        WorldObj* lastEscaped = nullptr;
        int alive = 0;
        for (int i = 0; i < wld_numObjects; ++i) {
            DynamicWorldObj* o = wld_objects[i];
            if (!named(o, "drone"))
                continue;
            VantorObj* drone = static_cast<VantorObj*>(o);
            if (drone->destroyed) {
                o->name = "downeddrone";
                lastDowned = o;
            } else {
                ++alive;
                if (o->transform.data[13] < -25.0f)
                    lastEscaped = o;
            }
        }
        if (alive == 0) {
            v.win = true;
            wld_endFocus = lastDowned;
        }
        // Checked after the win, so an escape in the same frame also wins the focus.
        if (lastEscaped) {
            v.lose = true;
            wld_endFocus = lastEscaped;
        }
        lineCheck(v);
        break;
    }
    case 3:
    case 4:
        if (p && p->destroyed)
            v.lose = true;
        if (enemy() && enemy()->destroyed)
            v.win = true;
        break;
    default: // 5, 6, 7: the flags
        if (p && p->destroyed)
            v.lose = true;
        for (int i = 0; i < wld_numObjects; ++i) {
            DynamicWorldObj* o = wld_objects[i];
            const bool enemyFlag = named(o, "enemyflag");
            // Only level 5 has a team flag; its capture loses.
            const bool teamFlag = wld_level == 5 && named(o, "teamflag");
            if ((enemyFlag || teamFlag) && static_cast<IconObj*>(o)->captured) {
                spinFlag(static_cast<IconObj*>(o));
                (enemyFlag ? v.win : v.lose) = true;
                wld_endFocus = o;
            }
        }
        break;
    }
}

void endOfGameRules()
{
    verdict_t v;
    // Once ended the rules are skipped, and the return below keeps "endGame" to one post per
    // world.
    if (!wld_ended)
        levelRules(v);
    if (wld_localForfeit)
        v.lose = true;
    if (wld_peerForfeited)
        v.win = true;
    if ((!v.win && !v.lose) || wld_ended)
        return;

    float shotdist = -1.0f;
    // The shot distance is -1 unless the game is won against an enemy with a recorded hit.
    if (enemy() && v.win && enemy()->hitBy.set)
        shotdist = length(enemy()->hitBy.position - enemy()->hitBy.startPos);
    if (player())
        VantorObj_releaseFire();
    const bool forfeit = wld_peerForfeited || wld_localForfeit;
    char msg[128];
    std::snprintf(msg, sizeof msg, "endGame win=%d forfeit=%d level=%d shotdist=%f", v.win ? 1 : 0, forfeit ? 1 : 0,
                  wld_level, shotdist);
    nfy_post(msg);
    wld_ended = true;

    if (wld_endFocus && player()) {
        const vec3_t d = player()->transform.column(3) - wld_endFocus->transform.column(3);
        // The dominant horizontal axis from focus to player: d = (3, -5) gives (0, -1, 0).
        if (std::fabs(d.x) > std::fabs(d.y))
            wld_endDirection = {d.x > 0 ? 1.0f : -1.0f, 0, 0};
        else
            wld_endDirection = {0, d.y > 0 ? 1.0f : -1.0f, 0};
    }
}

} // namespace

void wld_postTurretEngine()
{
    VantorObj* p = player();
    if (!p || p->destroyed)
        return;
    const float vel = p->turretRate();
    // From 0 with a constant rate of 1 it goes 0.2, 0.36, 0.488.
    wld_turretLowpass = float(0.8 * double(wld_turretLowpass) + 0.2 * double(vel));
    char msg[128];
    std::snprintf(msg, sizeof msg, "turretengine vel=%f lowpass=%f", vel, wld_turretLowpass);
    nfy_post(msg);
}

// At 1/60 s, 0.01667 / 0.009 = 1.85 rounds up to 2 sub-steps, simulating 0.018 s.
int wld_substeps(float dt) { return dt > 0.0f ? int(std::ceil(dt / WLD_SUBSTEP)) : 0; }

void wld_update(float dt)
{
    if (!wld_created)
        return;
    for (int i = 0; i < wld_numObjects; ++i)
        wld_objects[i]->update(dt);
    sensor_update(dt, wld_space);
    route_update(dt);
    // Sensors and routes run before the opponents plan, and all of it before physics, so decisions
    // act on this frame's sub-steps.
    wld_think(dt);
    wld_postTurretEngine();
    const int substeps = wld_substeps(dt);
    for (int s = 0; s < substeps; ++s) {
        for (int i = 0; i < wld_numObjects; ++i)
            wld_objects[i]->highFrequencyUpdate(WLD_SUBSTEP);
        dSpaceCollide(wld_space, nullptr, nearCallback);
        dWorldQuickStep(wld_world, WLD_SUBSTEP);
        // Emptied after each step so the next collision pass starts with no contacts.
        dJointGroupEmpty(wld_contactGroup);
    }
    endOfGameRules();
}

void wld_setReplayFrame(int offset)
{
    for (int i = 0; i < wld_numObjects; ++i)
        wld_objects[i]->setReplayFrame(offset);
}

void wld_drawMain(renderctx_t* ctx)
{
    // Terrain is drawn before the objects; the shadow pass sets no fog.
    glUniform1f(ctx->mainUniforms.fogintensity, 0.13f);
    if (wld_terrain)
        wld_terrain->draw(ctx);
    for (int i = 0; i < wld_numObjects; ++i)
        wld_objects[i]->draw(ctx);
}

void wld_drawShadow(renderctx_t* ctx)
{
    if (wld_terrain)
        wld_terrain->drawShadow(ctx);
    for (int i = 0; i < wld_numObjects; ++i)
        wld_objects[i]->drawShadow(ctx);
}

void wld_drawEdges(renderctx_t* ctx)
{
    glUniform1f(ctx->edgeUniforms.fogintensity, 0.2f);
    if (wld_terrain)
        wld_terrain->drawEdges(ctx);
    for (int i = 0; i < wld_numObjects; ++i)
        wld_objects[i]->drawEdges(ctx);
}

// Stays true until wld_clearPlayerFired.
bool wld_playerFired() { return player() && player()->turret && player()->turret->fired; }

void wld_clearPlayerFired()
{
    if (player() && player()->turret)
        player()->turret->fired = false;
}

bool wld_playerDestroyed() { return player() && player()->destroyed; }
bool wld_enemyDestroyed() { return enemy() && enemy()->destroyed; }
