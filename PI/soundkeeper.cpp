#include "PI/soundkeeper.h"

#include "Base/nfy.h"

void soundkeeper_init()
{
    nfy_addObserver("accelcontrol", soundkeeper_onAccel);
    nfy_addObserver("guncontrol", soundkeeper_onGunControl);
    nfy_addObserver("craneClick", soundkeeper_onCraneClick);
    nfy_addObserver("fire", soundkeeper_onFire);
    nfy_addObserver("explosion", soundkeeper_onExplosion);
    nfy_addObserver("start", soundkeeper_onStart);
    nfy_addObserver("restart", soundkeeper_onStart);
    nfy_addObserver("resume", soundkeeper_onStart);
    nfy_addObserver("pause", soundkeeper_onStop);
    nfy_addObserver("success", soundkeeper_onStop);
    nfy_addObserver("failure", soundkeeper_onStop);
    nfy_addObserver("frametick", soundkeeper_onFrameTick);
}

void soundkeeper_onAccel(const char*) {}
void soundkeeper_onGunControl(const char*) {}
void soundkeeper_onCraneClick(const char*) {}
void soundkeeper_onFire(const char*) {}
void soundkeeper_onExplosion(const char*) {}
void soundkeeper_onStart(const char*) {}
void soundkeeper_onStop(const char*) {}
void soundkeeper_onFrameTick(const char*) {}
