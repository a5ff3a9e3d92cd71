#include "sound/soundengine.h"

#include "Base/log.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

namespace {

constexpr int kEffectIdle = 1000000; // a position beyond every wave
constexpr int kVoiceIdle = 65536;    // beyond every cycle wave (their lengths fit in 16 bits)
constexpr int kVoices = 8;
// Which side each engine voice is loud on (1: right); the other side hears
// it at half gain.
constexpr int kPan[kVoices] = {0, 1, 0, 0, 1, 0, 1, 1};
// Bound of the accumulators before the final clamp: keeps every conversion
// to int defined whatever the gain.
constexpr double kAccLimit = 1.0e9;

constexpr std::memory_order relaxed = std::memory_order_relaxed;

static_assert(std::atomic<int>::is_always_lock_free, "positions must be plain atomic words");
static_assert(std::atomic<float>::is_always_lock_free, "period and gain must be plain atomic words");

// ---- Waves: set on the main thread while the device is closed (or under
// SDL's audio lock), read by the mixer.
const int16_t* cycleData[kVoices];
int16_t cycleLen[kVoices];
const int16_t* ratchetData[8];
int16_t ratchetLen[8];
const int16_t* cannonData;
int cannonLen;
const int16_t* explosionData;
int explosionLen;
const int16_t* servoData;
int servoLen;

// ---- Shared with the audio thread while the device is open: the main
// thread stores, the mixer reads and advances.
std::atomic<int> ratchetIndex{0};
std::atomic<int> ratchetPos{kEffectIdle};
std::atomic<int> cannonPos{kEffectIdle};
std::atomic<int> explosionPos{kEffectIdle};
std::atomic<int> servoPos{kEffectIdle};
std::atomic<int> servoLoop{0};
std::atomic<float> period{1600.0f};
std::atomic<float> gain{1.0f};

// ---- The engine voices: the mixer's own. SoundEngineStart resets them
// before the audio thread exists; before any start they are as after one.
int voiceWave[kVoices];
int voicePos[kVoices] = {kVoiceIdle, kVoiceIdle, kVoiceIdle, kVoiceIdle,
                         kVoiceIdle, kVoiceIdle, kVoiceIdle, kVoiceIdle};
int nextVoice = 0;
float countdown = 1600.0f;

// Main thread only.
bool running = false;

// Runs a store of wave pointers and lengths so that the mixer never sees
// half of it: directly while the device is closed, under SDL's audio lock
// while it is open.
template <typename F>
void storeWave(F store)
{
    if (running) {
        SDL_LockAudio();
        store();
        SDL_UnlockAudio();
    } else {
        store();
    }
}

// A length as the mixer may use it: 0 for a missing wave.
int usableLength(const int16_t* data, int len) { return data && len > 0 ? len : 0; }

// A stereo wave plays whole frames only.
int stereoLength(const int16_t* data, int len) { return usableLength(data, len) & ~1; }

// Moves a shared position from p to next, unless the main thread stored a
// new one meanwhile (a trigger): then the trigger's position stands.
inline void advance(std::atomic<int>& pos, int p, int next) { pos.compare_exchange_strong(p, next, relaxed, relaxed); }

// Adds the current frame of a stereo one-shot and moves on.
inline void addEffect(std::atomic<int>& pos, const int16_t* data, int len, int& L, int& R)
{
    const int p = pos.load(relaxed);
    if (p >= 0 && p < len) {
        L += data[p];
        R += data[p + 1];
        advance(pos, p, p + 2);
    }
}

// Truncation toward zero, within the accumulators' bound (0 for NaN).
inline int truncated(double x)
{
    if (x > kAccLimit)
        return int(kAccLimit);
    if (x < -kAccLimit)
        return -int(kAccLimit);
    return x == x ? int(x) : 0;
}

inline int16_t clamp16(int v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

inline void putSample(uint8_t* at, int16_t v)
{
    const uint16_t u = uint16_t(v);
    at[0] = uint8_t(u & 0xff);
    at[1] = uint8_t(u >> 8);
}

} // namespace

void SoundEngineStart()
{
    logline("SoundEngineStart()");
    if (running) {
        logline("ERR SoundEngine is already running? Can't start it again.");
        return;
    }
    for (int v = 0; v < kVoices; ++v)
        voicePos[v] = kVoiceIdle;
    countdown = period.load(relaxed);
    nextVoice = 0;

    // No obtained spec: SDL converts to whatever the hardware takes, so the
    // callback is always asked for exactly this format.
    SDL_AudioSpec want = {};
    want.freq = 11025;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 512;
    want.callback = SoundEngine_mix;
    want.userdata = nullptr;
    if (SDL_OpenAudio(&want, nullptr) < 0) {
        logline("ERR Couldn't open audio: %s", SDL_GetError());
        return;
    }
    logline("SDL_OpenAudio() succeeded.");
    logline("freq %d channels %d samples %d", want.freq, int(want.channels), int(want.samples));
    SDL_PauseAudio(0);
    running = true;
}

void SoundEngineStop()
{
    SDL_CloseAudio();
    running = false;
    // A shot or an explosion cut off here is over: it must not go on when
    // the device opens again, perhaps in the next level.
    cannonPos.store(kEffectIdle, relaxed);
    explosionPos.store(kEffectIdle, relaxed);
}

void SoundEngine_setCycle(int i, const int16_t* data, int len)
{
    if (i < 0 || i >= kVoices) {
        logline("ERR SoundEngine has no cycle wave %d.", i);
        return;
    }
    storeWave([&] {
        cycleData[i] = data;
        cycleLen[i] = data ? int16_t(len) : 0;
    });
}

void SoundEngine_setRatchet(int i, const int16_t* data, int len)
{
    if (i < 0 || i >= 8) {
        logline("ERR SoundEngine has no ratchet wave %d.", i);
        return;
    }
    const int16_t narrowed = data ? int16_t(len) : 0;
    storeWave([&] {
        ratchetData[i] = data;
        ratchetLen[i] = int16_t(stereoLength(data, narrowed));
    });
}

void SoundEngine_setCannon(const int16_t* data, int len)
{
    storeWave([&] {
        cannonData = data;
        cannonLen = stereoLength(data, len);
    });
}

void SoundEngine_setExplosion(const int16_t* data, int len)
{
    storeWave([&] {
        explosionData = data;
        explosionLen = stereoLength(data, len);
    });
}

void SoundEngine_setServo(const int16_t* data, int len)
{
    storeWave([&] {
        servoData = data;
        servoLen = stereoLength(data, len);
    });
}

void SoundEngine_setCyclePeriod(float frames) { period.store(frames, relaxed); }

void SoundEngine_setEngineGain(float g) { gain.store(g, relaxed); }

void SoundEngine_setServoLoop(int on) { servoLoop.store(on ? 1 : 0, relaxed); }

void SoundEngine_playCannon() { cannonPos.store(0, relaxed); }

void SoundEngine_playExplosion() { explosionPos.store(0, relaxed); }

void SoundEngine_nextRatchet()
{
    ratchetPos.store(0, relaxed);
    ratchetIndex.store((ratchetIndex.load(relaxed) + 1) & 7, relaxed);
}

void SoundEngine_mix(void* userdata, uint8_t* stream, int len)
{
    (void)userdata;
    if (!stream || len <= 0)
        return;

    // Once per call: a change to these takes effect at the next call.
    const int ri = ratchetIndex.load(relaxed) & 7;
    const int16_t* const rData = ratchetData[ri];
    const int rLen = ratchetLen[ri];
    const int cLen = cannonLen;
    const int eLen = explosionLen;
    const int sLen = servoLen;

    const int frames = len / 4;
    for (int f = 0; f < frames; ++f) {
        int L = 0, R = 0;

        // Engine voices.
        const float g = gain.load(relaxed);
        for (int v = 0; v < kVoices; ++v) {
            const int w = voiceWave[v];
            const int p = voicePos[v];
            if (p >= cycleLen[w])
                continue;
            const int s = cycleData[w][p];
            voicePos[v] = p + 1;
            int& loud = kPan[v] ? R : L;
            int& soft = kPan[v] ? L : R;
            loud = truncated(float(loud) + float(s) * g);
            soft = truncated(double(soft) + double(g) * 0.5 * double(s));
        }

        // Effects, at full scale.
        addEffect(ratchetPos, rData, rLen, L, R);
        addEffect(cannonPos, cannonData, cLen, L, R);
        addEffect(explosionPos, explosionData, eLen, L, R);

        const int loop = servoLoop.load(relaxed);
        const int sp = servoPos.load(relaxed);
        if (sp >= 0 && sp < sLen) {
            L += servoData[sp];
            R += servoData[sp + 1];
            int next = sp + 2;
            if (loop == 1 && next > SOUNDENGINE_SERVO_LOOP_TO)
                next = SOUNDENGINE_SERVO_LOOP_FROM;
            advance(servoPos, sp, next);
        } else if (loop == 1) {
            advance(servoPos, sp, 0); // from the beginning at the next frame
        }

        countdown -= 1.0f;

        uint8_t* out = stream + 4 * f;
        putSample(out, clamp16(L));
        putSample(out + 2, clamp16(R));

        // Restart the next voice with a random cycle (a NaN period restarts
        // every frame rather than never again).
        if (!(countdown >= 0.0f)) {
            voicePos[nextVoice] = 0;
            voiceWave[nextVoice] = std::rand() & 7;
            countdown = period.load(relaxed);
            nextVoice = (nextVoice + 1) % kVoices;
        }
    }

    // A part frame at the end is silence.
    for (int b = frames * 4; b < len; ++b)
        stream[b] = 0;
}

float SoundEngine_cyclePeriod() { return period.load(relaxed); }

float SoundEngine_engineGain() { return gain.load(relaxed); }

int SoundEngine_servoLoop() { return servoLoop.load(relaxed); }

bool SoundEngine_running() { return running; }

void SoundEngine_reset()
{
    if (running)
        SoundEngineStop();
    for (int i = 0; i < kVoices; ++i) {
        cycleData[i] = nullptr;
        cycleLen[i] = 0;
        voiceWave[i] = 0;
        voicePos[i] = kVoiceIdle;
    }
    for (int i = 0; i < 8; ++i) {
        ratchetData[i] = nullptr;
        ratchetLen[i] = 0;
    }
    cannonData = explosionData = servoData = nullptr;
    cannonLen = explosionLen = servoLen = 0;
    ratchetIndex.store(0, relaxed);
    ratchetPos.store(kEffectIdle, relaxed);
    cannonPos.store(kEffectIdle, relaxed);
    explosionPos.store(kEffectIdle, relaxed);
    servoPos.store(kEffectIdle, relaxed);
    servoLoop.store(0, relaxed);
    period.store(1600.0f, relaxed);
    gain.store(1.0f, relaxed);
    nextVoice = 0;
    countdown = 1600.0f;
}
