#include "sound/soundengine.h"

#include <cstring>

void SoundEngineStart() {}
void SoundEngineStop() {}
void SoundEngine_setCycle(int, const int16_t*, int) {}
void SoundEngine_setRatchet(int, const int16_t*, int) {}
void SoundEngine_setCannon(const int16_t*, int) {}
void SoundEngine_setExplosion(const int16_t*, int) {}
void SoundEngine_setServo(const int16_t*, int) {}
void SoundEngine_setCyclePeriod(float) {}
void SoundEngine_setEngineGain(float) {}
void SoundEngine_setServoLoop(int) {}
void SoundEngine_playCannon() {}
void SoundEngine_playExplosion() {}
void SoundEngine_nextRatchet() {}
void SoundEngine_mix(void*, uint8_t* stream, int len) { std::memset(stream, 0, size_t(len)); }
