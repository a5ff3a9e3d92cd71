// The sound engine's mixer, called directly with buffers of the test's own,
// and the audio device on SDL's dummy and disk drivers.
#include "support/testutil.h"
#include "sound/soundengine.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

struct Frame {
    int l, r;
    bool operator==(const Frame& o) const { return l == o.l && r == o.r; }
};

std::ostream& operator<<(std::ostream& os, const Frame& f) { return os << '(' << f.l << ", " << f.r << ')'; }

int16_t le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

std::vector<Frame> decode(const std::vector<uint8_t>& bytes, size_t frames)
{
    std::vector<Frame> out;
    for (size_t f = 0; f < frames; ++f)
        out.push_back({le16(&bytes[4 * f]), le16(&bytes[4 * f + 2])});
    return out;
}

// One callback of the given number of frames.
std::vector<Frame> mix(int frames)
{
    std::vector<uint8_t> buf(size_t(frames) * 4, 0xab);
    SoundEngine_mix(nullptr, buf.data(), frames * 4);
    return decode(buf, size_t(frames));
}

const Frame silence{0, 0};

bool allSilent(const std::vector<Frame>& frames)
{
    for (const Frame& f : frames)
        if (!(f == silence))
            return false;
    return true;
}

// Voices restart at the end of frame 1600, 3201, ... with the default
// period: the first onset is heard at frame 1601.
constexpr int kFirstOnset = 1601;

// Each case starts from the engine as the program starts with it, and
// leaves it so.
class SoundMixer : public ::testing::Test {
protected:
    void SetUp() override { SoundEngine_reset(); }
    void TearDown() override { SoundEngine_reset(); }
};

TEST_F(SoundMixer, NothingSoundsUntilTriggeredAndUnsetWavesNever)
{
    EXPECT_TRUE(allSilent(mix(512)));

    // Set but never triggered.
    static int16_t wave[4] = {1000, -1000, 1000, -1000};
    SoundEngine_setCannon(wave, 4);
    SoundEngine_setExplosion(wave, 4);
    for (int i = 0; i < 8; ++i)
        SoundEngine_setRatchet(i, wave, 4);
    SoundEngine_setServo(wave, 4);
    EXPECT_TRUE(allSilent(mix(16)));

    // Unset (as when the sound library is missing), and triggered: past the
    // first voice restarts, in buffers of SDL's size.
    SoundEngine_setCannon(nullptr, 0);
    SoundEngine_setExplosion(nullptr, 0);
    for (int i = 0; i < 8; ++i)
        SoundEngine_setRatchet(i, nullptr, 0);
    SoundEngine_setServo(nullptr, 4); // a length without data counts as none
    SoundEngine_playCannon();
    SoundEngine_playExplosion();
    SoundEngine_nextRatchet();
    SoundEngine_setServoLoop(1);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(allSilent(mix(512))) << "buffer " << i;
}

// The two one-shot effects: their sample setter and their trigger.
struct EffectCase {
    const char* name;
    void (*set)(const int16_t*, int);
    void (*play)();
};
const EffectCase EFFECTS[] = {{"cannon", SoundEngine_setCannon, SoundEngine_playCannon},
                              {"explosion", SoundEngine_setExplosion, SoundEngine_playExplosion}};

TEST_F(SoundMixer, CannonAndExplosionPlayOnceFromTheStartWhenTriggered)
{
    for (const EffectCase& c : EFFECTS) {
        SCOPED_TRACE(c.name);
        // 2 frames, then one value of a third that is not a whole frame.
        static int16_t wave[5] = {1000, -2000, 3000, -4000, 5000};
        c.set(wave, 5);
        EXPECT_TRUE(allSilent(mix(4))) << "before the trigger";

        c.play();
        EXPECT_EQ(mix(4), (std::vector<Frame>{{1000, -2000}, {3000, -4000}, silence, silence}));
        EXPECT_TRUE(allSilent(mix(64))) << "played once";

        // A trigger while it plays starts it again from its first frame.
        c.play();
        EXPECT_EQ(mix(1), (std::vector<Frame>{{1000, -2000}}));
        c.play();
        EXPECT_EQ(mix(3), (std::vector<Frame>{{1000, -2000}, {3000, -4000}, silence}));
        c.set(nullptr, 0);
    }

    // Both at once add up.
    static int16_t a[2] = {100, 200}, b[4] = {10, 20, 30, 40};
    SoundEngine_setCannon(a, 2);
    SoundEngine_setExplosion(b, 4);
    SoundEngine_playCannon();
    SoundEngine_playExplosion();
    EXPECT_EQ(mix(3), (std::vector<Frame>{{110, 220}, {30, 40}, silence}));
}

TEST_F(SoundMixer, EachRatchetClickPlaysTheNextOfEightWaves)
{
    static int16_t waves[8][2];
    for (int i = 0; i < 8; ++i) {
        waves[i][0] = int16_t(100 * (i + 1));
        waves[i][1] = int16_t(-100 * (i + 1));
        SoundEngine_setRatchet(i, waves[i], 2);
    }
    EXPECT_TRUE(allSilent(mix(4)));
    // The index starts at 0 and moves before it plays: 1, ..., 7, 0, 1.
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 0, 1};
    for (int wave : expected) {
        SoundEngine_nextRatchet();
        EXPECT_EQ(mix(2), (std::vector<Frame>{{100 * (wave + 1), -100 * (wave + 1)}, silence})) << "wave " << wave;
    }
}

// A servo wave whose value i is i + 1: the left channel tells the position
// that played (p + 1), 0 is silence.
std::vector<int16_t> countingWave(int len)
{
    std::vector<int16_t> wave(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i)
        wave[size_t(i)] = int16_t(i + 1);
    return wave;
}

// The positions the left channel shows, -1 for a silent frame.
std::vector<int> positions(const std::vector<Frame>& frames)
{
    std::vector<int> out;
    for (const Frame& f : frames)
        out.push_back(f.l - 1);
    return out;
}

TEST_F(SoundMixer, ServoRepeatsItsMiddleSectionWhileTheLoopIsOn)
{
    const std::vector<int16_t> wave = countingWave(10000);
    SoundEngine_setServo(wave.data(), 10000);
    EXPECT_TRUE(allSilent(mix(8))) << "the loop starts the servo, nothing else does";

    // From its end (where it starts) the loop takes it to value 0 after one
    // silent frame; it plays 0 to 7254, then jumps back to 5248.
    SoundEngine_setServoLoop(1);
    std::vector<int> expected = {-1};
    for (int p = 0; p <= 7254; p += 2)
        expected.push_back(p);
    for (int round = 0; round < 2; ++round)
        for (int p = SOUNDENGINE_SERVO_LOOP_FROM; p <= 7254; p += 2)
            expected.push_back(p);
    EXPECT_EQ(positions(mix(int(expected.size()))), expected);
    EXPECT_EQ(wave[5248 + 1] - wave[5248], 1) << "stereo pairs: the right channel is the next value";

    // Off: it runs on to the wave's end and stays there.
    SoundEngine_setServoLoop(0);
    const std::vector<int> out = positions(mix(4000));
    const int last = 9998;
    const int toEnd = (last - 5248) / 2 + 1;
    ASSERT_EQ(out.front(), 5248);
    EXPECT_EQ(out[size_t(toEnd - 1)], last);
    for (size_t i = size_t(toEnd); i < out.size(); ++i)
        ASSERT_EQ(out[i], -1) << "frame " << i;

    // On again once finished: one silent frame, then from value 0.
    SoundEngine_setServoLoop(1);
    EXPECT_EQ(positions(mix(3)), (std::vector<int>{-1, 0, 2}));
}

TEST_F(SoundMixer, AServoShorterThanTheLoopRepeatsWhole)
{
    const std::vector<int16_t> wave = countingWave(4000);
    SoundEngine_setServo(wave.data(), 4000);
    SoundEngine_setServoLoop(1);
    const std::vector<int> out = positions(mix(1 + 2000 + 1 + 2));
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2000], 3998);
    EXPECT_EQ(out[2001], -1) << "the frame at its end is silent";
    EXPECT_EQ(out[2002], 0);
    EXPECT_EQ(out[2003], 2);
}

// Every cycle wave i holds 10 values of 100 * (i + 1).
void setCountingCycles(std::vector<std::vector<int16_t>>& cycles)
{
    cycles.assign(8, {});
    for (int i = 0; i < 8; ++i) {
        cycles[size_t(i)].assign(10, int16_t(100 * (i + 1)));
        SoundEngine_setCycle(i, cycles[size_t(i)].data(), 10);
    }
}

// The frames at which a voice starts to be heard, with its loud side.
struct Onset {
    int frame;
    bool right;
    int value;
};

std::vector<Onset> onsets(const std::vector<Frame>& frames)
{
    std::vector<Onset> out;
    for (size_t f = 0; f < frames.size(); ++f) {
        const bool heard = !(frames[f] == silence);
        const bool before = f > 0 && !(frames[f - 1] == silence);
        if (heard && !before) {
            const Frame& x = frames[f];
            out.push_back({int(f), x.r > x.l, std::max(x.l, x.r)});
        }
    }
    return out;
}

TEST_F(SoundMixer, VoicesRestartInTurnEveryPeriodPlusOneFrames)
{
    std::vector<std::vector<int16_t>> cycles;
    setCountingCycles(cycles);
    const std::vector<Frame> out = mix(kFirstOnset + 9 * 1601);
    const std::vector<Onset> got = onsets(out);
    ASSERT_EQ(got.size(), 9u);
    const bool loudRight[8] = {false, true, false, false, true, false, true, true};
    std::set<int> waves;
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[size_t(k)].frame, kFirstOnset + 1601 * k);
        EXPECT_EQ(got[size_t(k)].right, loudRight[k % 8]);
        // Heard for the wave's 10 values, at full gain on its side and half
        // on the other.
        const int v = got[size_t(k)].value;
        EXPECT_TRUE(v % 100 == 0 && v >= 100 && v <= 800) << v;
        waves.insert(v);
        for (int i = 0; i < 10; ++i) {
            const Frame& f = out[size_t(got[size_t(k)].frame + i)];
            const Frame loudRightSide = loudRight[k % 8] ? f : Frame{f.r, f.l};
            EXPECT_EQ(loudRightSide, (Frame{v / 2, v})) << "value " << i;
        }
        EXPECT_EQ(out[size_t(got[size_t(k)].frame + 10)], silence);
    }
    EXPECT_GT(waves.size(), 1u) << "the cycle is drawn at random";
}

TEST_F(SoundMixer, ANewPeriodTakesEffectAtTheNextRestart)
{
    std::vector<std::vector<int16_t>> cycles;
    setCountingCycles(cycles);
    SoundEngine_setCyclePeriod(100.5f); // floor(100.5) + 1 = 101 frames apart
    const std::vector<Onset> got = onsets(mix(kFirstOnset + 4 * 101 + 1));
    std::vector<int> frames;
    for (const Onset& o : got)
        frames.push_back(o.frame);
    EXPECT_EQ(frames, (std::vector<int>{kFirstOnset, kFirstOnset + 101, kFirstOnset + 202, kFirstOnset + 303,
                                        kFirstOnset + 404}));
}

TEST_F(SoundMixer, EngineGainScalesTheVoicesTruncatingTowardZero)
{
    // Every cycle one long constant wave, so voice 0 (loud left) plays it
    // from frame 1601 on, alone, while each case changes value and gain.
    static int16_t wave[4000];
    for (int i = 0; i < 8; ++i)
        SoundEngine_setCycle(i, wave, 4000);
    ASSERT_TRUE(allSilent(mix(kFirstOnset)));

    struct Case {
        float gain;
        int16_t sample;
        Frame expected; // (left, right)
    };
    const Case cases[] = {
        {1.0f, 20000, {20000, 10000}},
        {0.5f, 20000, {10000, 5000}},
        {1.0f, -3, {-3, -1}},         // -1.5 toward zero
        {0.7f, 1001, {700, 350}},     // 700.69998, 350.34999
        {0.0f, 20000, {0, 0}},        // what a paused game sets
        {1.4f, 10000, {14000, 6999}}, // single precision rounds up, double does not
        {1e30f, 1000, {32767, 32767}}, // absurd gains clamp
        {-1e30f, 1000, {-32768, -32768}},
    };
    for (const Case& c : cases) {
        for (int16_t& v : wave)
            v = c.sample;
        SoundEngine_setEngineGain(c.gain);
        EXPECT_EQ(mix(1), std::vector<Frame>{c.expected}) << "gain " << c.gain << ", sample " << c.sample;
    }
    EXPECT_FLOAT_EQ(SoundEngine_engineGain(), -1e30f);
}

TEST_F(SoundMixer, EachChannelClampsAtTheSixteenBitLimits)
{
    // The effects add at full scale: two at once reach past the limits.
    struct Case {
        int16_t a, b;
        int expected;
    };
    const Case cases[] = {
        {30000, 30000, 32767}, {-30000, -30000, -32768}, {20000, 12767, 32767}, {20000, 12768, 32767},
        {32767, -32768, -1},   {-20000, -12768, -32768}, {-20000, -12769, -32768},
    };
    for (const Case& c : cases) {
        static int16_t a[2], b[2];
        a[0] = c.a;
        a[1] = 0;
        b[0] = c.b;
        b[1] = int16_t(c.b / 2);
        SoundEngine_setCannon(a, 2);
        SoundEngine_setExplosion(b, 2);
        SoundEngine_playCannon();
        SoundEngine_playExplosion();
        EXPECT_EQ(mix(1), std::vector<Frame>{(Frame{c.expected, c.b / 2})}) << c.a << " + " << c.b;
    }
}

// The last four frames of the first voices started one a frame apart,
// each voice playing the value v: voices 0 (loud left), 1 (right), 2 and 3
// (left).
std::vector<Frame> overlappingVoices(int16_t v)
{
    static int16_t wave[100];
    for (int16_t& x : wave)
        x = v;
    for (int i = 0; i < 8; ++i)
        SoundEngine_setCycle(i, wave, 100);
    // Period 0: after the first restart a voice starts every frame.
    SoundEngine_setCyclePeriod(0.0f);
    const std::vector<Frame> out = mix(kFirstOnset + 4);
    return std::vector<Frame>(out.end() - 4, out.end());
}

TEST_F(SoundMixer, OverlappingVoicesClampOnTheirLoudSide)
{
    EXPECT_EQ(overlappingVoices(12000),
              (std::vector<Frame>{{12000, 6000}, {18000, 18000}, {30000, 24000}, {32767, 30000}}));
}

TEST_F(SoundMixer, OverlappingNegativeVoicesClampAtTheLowLimit)
{
    EXPECT_EQ(overlappingVoices(-12000),
              (std::vector<Frame>{{-12000, -6000}, {-18000, -18000}, {-30000, -24000}, {-32768, -30000}}));
}

TEST_F(SoundMixer, BuffersOfAnyLengthContinueOneStream)
{
    static int16_t wave[20];
    for (int i = 0; i < 20; ++i)
        wave[i] = int16_t((i + 1) * 100);
    SoundEngine_setCannon(wave, 20);
    SoundEngine_playCannon();

    // Byte lengths as a caller might pass them: whole frames, part frames,
    // nothing, less than nothing.
    std::vector<Frame> stream;
    for (int len : {4, 7, 1, 2, 13, 0, -4, 3, 8, 40}) {
        SCOPED_TRACE(len);
        const int guard = 8;
        std::vector<uint8_t> buf(size_t(std::max(len, 0) + guard), 0xab);
        SoundEngine_mix(nullptr, buf.data(), len);
        const int frames = std::max(len, 0) / 4;
        const std::vector<Frame> got = decode(buf, size_t(frames));
        stream.insert(stream.end(), got.begin(), got.end());
        for (int b = frames * 4; b < std::max(len, 0); ++b)
            EXPECT_EQ(buf[size_t(b)], 0) << "the part frame is silence, byte " << b;
        for (int b = std::max(len, 0); b < std::max(len, 0) + guard; ++b)
            EXPECT_EQ(buf[size_t(b)], 0xab) << "written past the buffer, byte " << b;
    }
    SoundEngine_mix(nullptr, nullptr, 64); // no buffer: nothing happens

    std::vector<Frame> expected;
    for (int f = 0; f < 10; ++f)
        expected.push_back({wave[2 * f], wave[2 * f + 1]});
    while (expected.size() < stream.size())
        expected.push_back(silence);
    EXPECT_EQ(stream, expected);
}

// ---- The audio device ---------------------------------------------------

// The audio driver is chosen per case through the environment; each case
// gets the engine fresh and the driver the binary runs with back.
class SoundDevice : public ::testing::Test {
protected:
    std::string savedDriver;
    bool hadDriver = false;

    void SetUp() override
    {
        SoundEngine_reset();
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        hadDriver = driver != nullptr;
        savedDriver = driver ? driver : "";
    }
    void TearDown() override
    {
        SoundEngineStop();
        SDL_Quit();
        SoundEngine_reset();
        if (hadDriver)
            setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    static std::string start()
    {
        CaptureStdout();
        SoundEngineStart();
        return GetCapturedStdout();
    }
};

TEST_F(SoundDevice, OpensOnceAtElevenKilohertzStereoAndCloses)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(SoundEngine_running());
    EXPECT_EQ(start(), "SoundEngineStart()\nSDL_OpenAudio() succeeded.\nfreq 11025 channels 2 samples 512\n");
    EXPECT_TRUE(SoundEngine_running());
    EXPECT_EQ(start(), "SoundEngineStart()\nERR SoundEngine is already running? Can't start it again.\n");
    EXPECT_TRUE(SoundEngine_running());

    SoundEngineStop();
    EXPECT_FALSE(SoundEngine_running());
    SoundEngineStop(); // a second stop is harmless
    EXPECT_EQ(start(), "SoundEngineStart()\nSDL_OpenAudio() succeeded.\nfreq 11025 channels 2 samples 512\n");
    EXPECT_TRUE(SoundEngine_running());
}

TEST_F(SoundDevice, ACannonOrExplosionCutOffByAStopIsNotHeardAfterTheNextStart)
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const std::string savedDriver = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const float gain = SoundEngine_engineGain();
    SoundEngine_setEngineGain(0.0f); // only the effects are heard

    static int16_t wave[8] = {100, -100, 200, -200, 300, -300, 400, -400};
    for (const EffectCase& c : EFFECTS) {
        SCOPED_TRACE(c.name);
        c.set(wave, 8);
        // Open, with SDL's own calls of the mixer held so that the test
        // hears every frame.
        start();
        ASSERT_TRUE(SoundEngine_running());
        SDL_PauseAudio(1);
        c.play();
        EXPECT_EQ(mix(1), std::vector<Frame>{(Frame{100, -100})});

        SoundEngineStop();
        EXPECT_TRUE(allSilent(mix(4))) << "after the stop";
        start();
        SDL_PauseAudio(1);
        EXPECT_TRUE(allSilent(mix(4))) << "after the next start";

        c.play(); // a new trigger plays from the start again
        EXPECT_EQ(mix(1), std::vector<Frame>{(Frame{100, -100})});
        SoundEngineStop();
        c.set(nullptr, 0);
    }
    SoundEngine_setEngineGain(gain);
    if (driver)
        setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST_F(SoundDevice, WithoutADeviceTheStateStillWorks)
{
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    std::vector<std::vector<int16_t>> cycles;
    setCountingCycles(cycles);
    SoundEngine_setCyclePeriod(100.0f);
    ASSERT_EQ(onsets(mix(kFirstOnset + 5)).size(), 1u);

    const std::string out = start();
    EXPECT_EQ(out.rfind("SoundEngineStart()\nERR Couldn't open audio: ", 0), 0u) << out;
    EXPECT_EQ(countOf(out, "\n"), 2) << out;
    EXPECT_FALSE(SoundEngine_running());

    // The start silenced the playing voice and restarted the countdown
    // from the current period.
    const std::vector<Frame> after = mix(101 + 1);
    EXPECT_TRUE(allSilent(std::vector<Frame>(after.begin(), after.end() - 1)));
    EXPECT_FALSE(after.back() == silence) << "the next voice after 101 frames";

    mix(20); // the voice plays out
    static int16_t shot[2] = {5, 6};
    SoundEngine_setCannon(shot, 2);
    SoundEngine_playCannon();
    EXPECT_EQ(mix(1), std::vector<Frame>{(Frame{5, 6})});
}

TEST_F(SoundDevice, TheDeviceGetsTheMixedStreamWhileTheGameTriggers)
{
    TempDir dir("gh-sound");
    ASSERT_NE(dir.path()[0], 0);
    const std::string file = std::string(dir.path()) + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    // 64 frames of a distinct shape, started before the device opens.
    static int16_t shot[128];
    for (int i = 0; i < 128; ++i)
        shot[i] = int16_t((i % 2 ? -1 : 1) * (i + 1) * 50);
    SoundEngine_setCannon(shot, 128);
    SoundEngine_playCannon();

    EXPECT_EQ(start(), "SoundEngineStart()\nSDL_OpenAudio() succeeded.\nfreq 11025 channels 2 samples 512\n");
    ASSERT_TRUE(SoundEngine_running());

    // While SDL's thread mixes, the main thread does what the keeper does
    // (the waves they touch are unset, so they stay silent), until the
    // buffer the shot starts in has reached the file whole. SDL writes
    // silence until the device is unpaused, as many buffers of it as a busy
    // machine takes to get there: the test waits for the shot, not for a
    // number of bytes.
    const auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return decode(bytes, bytes.size() / 4);
    };
    const auto firstHeard = [](const std::vector<Frame>& frames) {
        size_t first = 0;
        while (first < frames.size() && frames[first] == silence)
            ++first;
        return first;
    };
    const auto shotBufferWritten = [&] {
        const std::vector<Frame> frames = read();
        const size_t first = firstHeard(frames);
        return first < frames.size() && frames.size() >= first / 512 * 512 + 2 * 512;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 0; !shotBufferWritten() && std::chrono::steady_clock::now() < deadline; ++i) {
        SoundEngine_setCyclePeriod(float(300 + i % 1300));
        SoundEngine_setEngineGain(float(i % 14) / 10.0f);
        SoundEngine_setServoLoop(i % 2);
        SoundEngine_nextRatchet();
        SoundEngine_playExplosion();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SoundEngineStop();
    ASSERT_TRUE(shotBufferWritten()) << "no shot in the device's stream";

    const std::vector<Frame> frames = read();
    // The shot starts at the first buffer the mixer filled, and nothing
    // follows it.
    const size_t first = firstHeard(frames);
    ASSERT_LT(first + 64, frames.size());
    EXPECT_EQ(first % 512, 0u) << "at a buffer's start";
    for (size_t f = 0; f < 64; ++f)
        ASSERT_EQ(frames[first + f], (Frame{shot[2 * f], shot[2 * f + 1]})) << "frame " << f;
    for (size_t f = first + 64; f < frames.size(); ++f)
        ASSERT_EQ(frames[f], silence) << "frame " << f;
}

} // namespace
