// Sound engine: mixes the game's sounds into one stereo stream on SDL's
// audio thread. Eight engine voices each replay one of eight short mono
// engine cycle waves (a voice is restarted with a random cycle every
// "period" output frames, so a shorter period makes a faster engine), and
// four stereo effects are added at full scale: the turret servo (which can
// hold a looping middle section), the cannon, the explosion and a ratchet
// click (one of eight waves).
//
// Output: 11025 Hz, signed 16-bit little-endian, 2 channels, 512-frame
// buffers, filled by SoundEngine_mix. Lengths and positions count 16-bit
// values: a stereo wave advances by 2 per output frame, a mono one by 1.
//
// Threads: everything here is called on the main thread, except
// SoundEngine_mix, which SDL calls on its audio thread while the device is
// open. What both sides touch while the device is open (the effects' play
// positions, the ratchet index, the servo loop flag, the period and the
// gain) is held in atomic words with relaxed ordering: a trigger or setter
// lands between two frames or two callbacks, no lock is taken. The wave
// pointers and lengths are meant to be set before the first start; a wave
// setter called while the device is open holds SDL's audio lock for its
// store. The engine voices' own state belongs to the mixer; a start resets
// it before the audio thread exists.
//
// SoundEngine_mix is a plain function: tests call it with a buffer of their
// own, without any device.
#pragma once

#include <cstdint>

// Opens and unpauses the audio device; silences the engine voices and
// restarts the voice countdown. A start while open only prints an error; a
// device that cannot be opened leaves the game silent (everything else
// still works on the state).
void SoundEngineStart();
// Closes the audio device (waits for the audio thread to finish); a cannon
// or explosion still playing is cut off for good.
void SoundEngineStop();

// Waves. data points at the samples (kept, not copied); len counts 16-bit
// values. Cycle and ratchet lengths are kept in 16 bits (at most 32767
// values). A null pointer or a length that is not positive makes the wave
// silent; a stereo wave of odd length drops its last, half frame. i is 0 to 7.
void SoundEngine_setCycle(int i, const int16_t* data, int len);   // mono
void SoundEngine_setRatchet(int i, const int16_t* data, int len); // stereo
void SoundEngine_setCannon(const int16_t* data, int len);         // stereo
void SoundEngine_setExplosion(const int16_t* data, int len);      // stereo
void SoundEngine_setServo(const int16_t* data, int len);          // stereo

// Output frames between two engine voice restarts (a restart happens every
// floor(frames) + 1 frames); takes effect at the next restart. Default 1600.
void SoundEngine_setCyclePeriod(float frames);
// Gain of the engine voices; the effects are not scaled. Default 1.
void SoundEngine_setEngineGain(float gain);
// While on, the servo repeats values 5248 to 7255; a servo that has reached
// its end starts again from value 0. Off lets it run out. The play position
// is not touched.
void SoundEngine_setServoLoop(int on);

// Restart the cannon or the explosion from its first value.
void SoundEngine_playCannon();
void SoundEngine_playExplosion();
// Moves on to the next of the eight ratchet waves (wrapping after the
// eighth) and plays it from its first value.
void SoundEngine_nextRatchet();

// The audio callback: fills len bytes of stream with len / 4 stereo frames
// (a trailing part frame is written as silence). userdata is not read.
void SoundEngine_mix(void* userdata, uint8_t* stream, int len);

// Read-only views of the state, for diagnostics and tests.
float SoundEngine_cyclePeriod();
float SoundEngine_engineGain();
int SoundEngine_servoLoop();
bool SoundEngine_running();
// Back to the state at program start: the device closed, every wave unset,
// every sound idle, the ratchet at its first wave, the servo loop off,
// period 1600 and gain 1. Lets each test start from a fresh engine.
void SoundEngine_reset();

// The servo's repeating section, in 16-bit values (both included).
constexpr int SOUNDENGINE_SERVO_LOOP_FROM = 5248;
constexpr int SOUNDENGINE_SERVO_LOOP_TO = 7255;
