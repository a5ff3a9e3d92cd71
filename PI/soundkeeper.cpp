#include "PI/soundkeeper.h"

#include "Base/nfy.h"
#include "Base/wavdb.h"
#include "sound/soundengine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool soundkeeper_on = false;
float soundkeeper_throttle = 0.0f;
// Kept across initialisations: the model's memory of the throttle.
float soundkeeper_smoothed = 0.0f;
bool soundkeeper_gunXMoving = false;
bool soundkeeper_gunYMoving = false;

const char* const soundkeeper_waves[] = {
    "cycle0",   "cycle1",   "cycle2",   "cycle3",   "cycle4",   "cycle5", "cycle6",
    "cycle7",   "ratchet0", "ratchet1", "ratchet2", "ratchet3", "ratchet4", "ratchet5",
    "ratchet6", "ratchet7", "servo",    "cannon",   "expl",
};
constexpr int kWaveCount = int(sizeof soundkeeper_waves / sizeof soundkeeper_waves[0]);

// The wave of that name as the engine takes it: empty (null, 0) when the
// database does not hold it.
struct Wave {
    const int16_t* data;
    int len;
};

Wave wave(const char* name)
{
    int len = 0;
    const void* data = nullptr;
    wavdb_lookup(name, &len, &data);
    return Wave{static_cast<const int16_t*>(data), len};
}

// The keeper's observers, in the order they are registered.
const struct {
    const char* name;
    nfy_observer_t fn;
} observers[] = {
    {"accelcontrol", soundkeeper_onAccel},
    {"guncontrol", soundkeeper_onGunControl},
    {"craneClick", soundkeeper_onCraneClick},
    {"fire", soundkeeper_onFire},
    {"explosion", soundkeeper_onExplosion},
    {"start", soundkeeper_onStart},
    {"restart", soundkeeper_onStart},
    {"resume", soundkeeper_onStart},
    {"pause", soundkeeper_onStop},
    {"success", soundkeeper_onStop},
    {"failure", soundkeeper_onStop},
    {"frametick", soundkeeper_onFrameTick},
};

} // namespace

void soundkeeper_init()
{
    for (const auto& o : observers)
        nfy_addObserver(o.name, o.fn);

    static_assert(kWaveCount == 19, "the keeper loads nineteen waves");
    // wavdb takes the names by pointer; these are string constants.
    const char* names[kWaveCount];
    for (int i = 0; i < kWaveCount; ++i)
        names[i] = soundkeeper_waves[i];
    wavdb_load("vantor", "sounddata", names, nullptr, kWaveCount);

    Wave w = wave("servo");
    SoundEngine_setServo(w.data, w.len);
    w = wave("cannon");
    SoundEngine_setCannon(w.data, w.len);
    w = wave("expl");
    SoundEngine_setExplosion(w.data, w.len);
    char name[80];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(name, sizeof name, "cycle%d", i);
        w = wave(name);
        SoundEngine_setCycle(i, w.data, w.len);
    }
    for (int i = 0; i < 8; ++i) {
        std::snprintf(name, sizeof name, "ratchet%d", i);
        w = wave(name);
        SoundEngine_setRatchet(i, w.data, w.len);
    }

    soundkeeper_throttle = 0.0f;
    soundkeeper_gunXMoving = soundkeeper_gunYMoving = false;
    soundkeeper_on = false;
}

void soundkeeper_reset()
{
    for (const auto& o : observers)
        nfy_removeObserver(o.name, o.fn);
    soundkeeper_on = false;
    soundkeeper_throttle = soundkeeper_smoothed = 0.0f;
    soundkeeper_gunXMoving = soundkeeper_gunYMoving = false;
}

void soundkeeper_onAccel(const char* msg) { soundkeeper_throttle = nfy_getFloat(msg, "setting"); }

void soundkeeper_onGunControl(const char* msg)
{
    // An absent key reads as -FLT_MAX and NaN differs from 0: both count as moving.
    soundkeeper_gunXMoving = nfy_getFloat(msg, "x") != 0.0f;
    soundkeeper_gunYMoving = nfy_getFloat(msg, "y") != 0.0f;
    SoundEngine_setServoLoop(soundkeeper_gunXMoving || soundkeeper_gunYMoving);
}

void soundkeeper_onCraneClick(const char*) { SoundEngine_nextRatchet(); }

// A shot or an explosion is heard when it happens or not at all: while the
// device is closed (paused, a replay, no level) the trigger is dropped
// rather than left waiting for the next level's sound.
void soundkeeper_onFire(const char*)
{
    if (SoundEngine_running())
        SoundEngine_playCannon();
}

void soundkeeper_onExplosion(const char*)
{
    if (SoundEngine_running())
        SoundEngine_playExplosion();
}

void soundkeeper_onStart(const char*) { soundkeeper_on = true; }

void soundkeeper_onStop(const char*)
{
    soundkeeper_on = false;
    SoundEngine_setServoLoop(0);
    SoundEngine_setEngineGain(0.0f);
}

void soundkeeper_onFrameTick(const char*)
{
    if (!soundkeeper_on)
        return;
    soundkeeper_smoothed = float(0.3 * double(soundkeeper_throttle) + 0.7 * double(soundkeeper_smoothed));
    const float level = std::fabs(soundkeeper_smoothed);
    float d = 1300.0f * level;
    if (d > 1200.0f)
        d = float(1100 + std::rand() % 200);
    SoundEngine_setCyclePeriod(1600.0f - d);
    SoundEngine_setEngineGain(float(0.7 * double(level) + double(0.7f)));
}
