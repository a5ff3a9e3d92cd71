// Sound engine: mixes the engine voices, servo, cannon, explosion and
// ratchet samples on SDL's audio thread.
//
// For now the audio device is never opened.
#pragma once

#include <cstdint>

void SoundEngineStart();
void SoundEngineStop();
void SoundEngine_setCycle(int i, const int16_t* data, int len);
void SoundEngine_setRatchet(int i, const int16_t* data, int len);
void SoundEngine_setCannon(const int16_t* data, int len);
void SoundEngine_setExplosion(const int16_t* data, int len);
void SoundEngine_setServo(const int16_t* data, int len);
void SoundEngine_setCyclePeriod(float frames);
void SoundEngine_setEngineGain(float gain);
void SoundEngine_setServoLoop(int on);
void SoundEngine_playCannon();
void SoundEngine_playExplosion();
void SoundEngine_nextRatchet();
void SoundEngine_mix(void* userdata, uint8_t* stream, int len);
