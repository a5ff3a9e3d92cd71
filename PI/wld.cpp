#include "PI/wld.h"

#include "Base/log.h"

bool wld_created = false;
int wld_level = -1;
bool wld_ended = false;
WorldObj* wld_endFocus = nullptr;
vec3_t wld_endDirection = {1.0f, 0.0f, 0.0f};
bool wld_localForfeit = false;
bool wld_peerForfeited = false;

void wld_create(int level, bool online, int side, int arena)
{
    if (online) {
        if (side < 0 || side > 1 || arena < 0 || arena > 2) {
            logline("ERR cannot build an online world for side %d arena %d", side, arena);
            return;
        }
        level = -1;
    } else if (level < 0 || level > 7) {
        logline("ERR cannot build level %d", level);
        return;
    }
    wld_level = level;
    wld_ended = false;
    wld_endFocus = nullptr;
    wld_localForfeit = false;
    wld_peerForfeited = false;
    wld_created = true;
    logline("world created for level %d", level);
}

void wld_destroy()
{
    if (!wld_created)
        return;
    wld_created = false;
    wld_endFocus = nullptr;
    logline("world destroyed");
}

VehicleObj* wld_vehicle(int) { return nullptr; }
vec3_t wld_poi() { return {0.0f, 0.0f, 0.0f}; }
vec3_t wld_doi() { return {1.0f, 0.0f, 0.0f}; }
vec3_t wld_aim() { return {1.0f, 0.0f, 0.0f}; }
void wld_update(float) {}
void wld_postTurretEngine() {}
void wld_setReplayFrame(int) {}
void wld_drawMain(renderctx_t*) {}
void wld_drawShadow(renderctx_t*) {}
void wld_drawEdges(renderctx_t*) {}
bool wld_playerFired() { return false; }
void wld_clearPlayerFired() {}
bool wld_playerDestroyed() { return false; }
bool wld_enemyDestroyed() { return false; }
