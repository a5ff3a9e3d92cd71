// Sound keeper: loads the sound samples and drives the sound engine from the
// game's messages (throttle, gun motion, shots, explosions, start and stop).
// Main thread only.
//
// For now the observers are registered and do nothing.
#pragma once

void soundkeeper_init();
void soundkeeper_onAccel(const char* msg);
void soundkeeper_onGunControl(const char* msg);
void soundkeeper_onCraneClick(const char* msg);
void soundkeeper_onFire(const char* msg);
void soundkeeper_onExplosion(const char* msg);
void soundkeeper_onStart(const char* msg);
void soundkeeper_onStop(const char* msg);
void soundkeeper_onFrameTick(const char* msg);
