// Sound keeper: loads the game's sound waves from the side library
// "sounddata" (libsounddata.so beside the executable) and hands them to the
// sound engine, then drives the engine from the game's messages: the
// throttle and each frame's tick set the engine note (a small engine
// model), "fire", "explosion" and turret motion trigger their effects, and
// starting, pausing and ending a game switch the engine model on and off.
// It never opens or closes the audio device: the controller does. Main
// thread only (the observers run inside nfy_post).
#pragma once

// Registers the observers, loads the nineteen waves ("cycle0" to "cycle7",
// "ratchet0" to "ratchet7", "servo", "cannon", "expl") and sets them in the
// engine; a wave that is missing is set as an empty, silent one. Once per
// run, before any game starts.
void soundkeeper_init();
// Back to the state at program start, before soundkeeper_init: the
// observers unregistered, the engine model off and at rest (tests start
// each case from here). The engine and the wave database are not touched.
void soundkeeper_reset();

// "accelcontrol setting=%f": the throttle, -1 to 1.
void soundkeeper_onAccel(const char* msg);
// "guncontrol x=%f y=%f": the servo loops while either axis is not 0 (an
// absent key or a NaN counts as moving).
void soundkeeper_onGunControl(const char* msg);
// "craneClick": the next ratchet click.
void soundkeeper_onCraneClick(const char* msg);
// "fire": the cannon, while the audio device is open; dropped otherwise.
void soundkeeper_onFire(const char* msg);
// "explosion": the explosion, while the audio device is open; dropped otherwise.
void soundkeeper_onExplosion(const char* msg);
// "start", "restart", "resume": the engine model runs.
void soundkeeper_onStart(const char* msg);
// "pause", "success", "failure": the engine model stops, the servo loop
// ends and the engine voices are muted (gain 0).
void soundkeeper_onStop(const char* msg);
// "frametick": one step of the engine model while it runs. The throttle is
// low-passed per game frame (smoothed := 0.3 throttle + 0.7 smoothed); the
// voice restart period falls from 1600 frames at rest by 1300 frames per
// unit of |smoothed|, and past a cut of 1200 frames jumps at random between
// 301 and 500 (a rough flat-out engine); the gain is 0.7 |smoothed| + 0.7.
void soundkeeper_onFrameTick(const char* msg);
