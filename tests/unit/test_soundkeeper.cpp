// The sound keeper: the waves it hands to the engine, and the game's
// messages driving the engine (effects, servo, the engine model).
#include "support/testutil.h"
#include "Base/nfy.h"
#include "Base/sidelib.h"
#include "Base/wavdb.h"
#include "PI/soundkeeper.h"
#include "sound/soundengine.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Interleaved 16-bit values of one callback of the given number of frames.
std::vector<int16_t> mix(int frames)
{
    std::vector<uint8_t> buf(size_t(frames) * 4);
    SoundEngine_mix(nullptr, buf.data(), frames * 4);
    std::vector<int16_t> out;
    for (size_t i = 0; i < buf.size(); i += 2)
        out.push_back(int16_t(uint16_t(buf[i] | (buf[i + 1] << 8))));
    return out;
}

bool silent(const std::vector<int16_t>& v)
{
    for (int16_t x : v)
        if (x)
            return false;
    return true;
}

void post(const char* msg) { nfy_post(msg); }

void ticks(int n)
{
    for (int i = 0; i < n; ++i)
        post("frametick");
}

// The keeper, the engine and the wave database as the program starts with
// them: every case starts from here and leaves them so.
void fresh()
{
    soundkeeper_reset();
    SoundEngine_reset();
    wavdb_sz = 0;
}

// The keeper set up as at the game's start, with the game's sound library;
// the library directory is put back after each case.
class SoundKeeperTest : public ::testing::Test {
protected:
    std::string initLog;
    const char* savedDir = sidelib_dir;

    void init(const char* dir = GH_BUILD_DIR)
    {
        sidelib_dir = dir;
        CaptureStdout();
        soundkeeper_init();
        initLog = GetCapturedStdout();
    }
    void SetUp() override
    {
        fresh();
        init();
    }
    void TearDown() override
    {
        if (SDL_WasInit(SDL_INIT_AUDIO)) {
            SoundEngineStop();
            SDL_Quit();
        }
        fresh();
        sidelib_dir = savedDir;
        if (driverSet) {
            if (savedDriver.empty())
                unsetenv("SDL_AUDIODRIVER");
            else
                setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
        }
    }

    // Opens the audio device (SDL's dummy driver) as a level does, then
    // holds SDL's own calls of the mixer, so that the test's mix() calls
    // hear everything.
    void openDevice()
    {
        if (!driverSet) {
            const char* driver = std::getenv("SDL_AUDIODRIVER");
            savedDriver = driver ? driver : "";
            driverSet = true;
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
        CaptureStdout();
        SoundEngineStart();
        const std::string log = GetCapturedStdout();
        ASSERT_TRUE(SoundEngine_running()) << log;
        SDL_PauseAudio(1);
    }

private:
    bool driverSet = false;
    std::string savedDriver;

protected:
    // Closes it as a pause or the start of a replay does.
    static void closeDevice() { SoundEngineStop(); }
};

// The wave of that name as the keeper loaded it.
std::vector<int16_t> loaded(const char* name)
{
    int len = 0;
    const void* data = nullptr;
    wavdb_lookup(name, &len, &data);
    const auto* wave = static_cast<const int16_t*>(data);
    return wave ? std::vector<int16_t>(wave, wave + len) : std::vector<int16_t>();
}

TEST_F(SoundKeeperTest, EffectsPlayTheirWavesFromTheLibraryEvenWhilePaused)
{
    EXPECT_EQ(initLog, "");
    // Paused with the device open (an online match goes on after the
    // player's "pause"): the engine voices are muted, the effects still sound.
    openDevice();
    post("pause");
    const std::pair<const char*, const char*> cases[] = {
        {"fire", "cannon"}, {"explosion", "expl"}, {"craneClick", "ratchet1"}, {"craneClick", "ratchet2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        int len = 0;
        const void* data = nullptr;
        wavdb_lookup(c.second, &len, &data);
        ASSERT_GT(len, 0);
        const auto* wave = static_cast<const int16_t*>(data);

        EXPECT_TRUE(silent(mix(100))) << "nothing before the message";
        post(c.first);
        const std::vector<int16_t> out = mix(len / 2);
        EXPECT_EQ(out, std::vector<int16_t>(wave, wave + len)) << "the whole wave, once";
        EXPECT_TRUE(silent(mix(4000))) << "and nothing after it";
    }
}

TEST_F(SoundKeeperTest, ShotsAndExplosionsWhileTheDeviceIsClosedAreDropped)
{
    const float gain = SoundEngine_engineGain();
    SoundEngine_setEngineGain(0.0f); // only the effects are heard
    const struct {
        const char* msg;
        const char* wave;
    } cases[] = {{"fire", "cannon"}, {"explosion", "expl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        const std::vector<int16_t> wave = loaded(c.wave);
        ASSERT_GT(wave.size(), 8u);
        const int frames = int(wave.size() / 2);

        // A level: heard at once.
        openDevice();
        post(c.msg);
        EXPECT_EQ(mix(frames), wave);

        // Cut off by the start of the replay: the rest is not heard when
        // the next level opens the device.
        post(c.msg);
        EXPECT_EQ(mix(2), std::vector<int16_t>(wave.begin(), wave.begin() + 4));
        closeDevice();
        openDevice();
        EXPECT_TRUE(silent(mix(frames))) << "the rest of the " << c.wave << " in the next level";

        // Triggered during the replay: nothing waits for the next level.
        closeDevice();
        post(c.msg);
        openDevice();
        EXPECT_TRUE(silent(mix(frames))) << "a stray " << c.wave << " in the next level";

        // The next trigger in the level sounds as ever.
        post(c.msg);
        EXPECT_EQ(mix(frames), wave);
        closeDevice();
    }
    SoundEngine_setEngineGain(gain);
}

TEST_F(SoundKeeperTest, GunMotionHoldsTheServoLoop)
{
    // An absent key reads as the lowest float and a NaN is not 0: both
    // count as moving.
    const std::pair<const char*, int> cases[] = {
        {"guncontrol x=0.5 y=0", 1}, {"guncontrol x=0 y=0", 0},  {"guncontrol x=0 y=-0.25", 1},
        {"guncontrol x=0.000000 y=0.000000", 0}, {"guncontrol", 1}, {"guncontrol x=0 y=0", 0},
        {"guncontrol x=0", 1},       {"guncontrol x=0 y=0", 0},  {"guncontrol x=nan y=0", 1},
        {"pause", 0},                {"guncontrol x=1 y=0", 1},  {"success", 0},
    };
    // Each message switches the loop the other way (so none is a no-op).
    for (const auto& c : cases) {
        ASSERT_EQ(SoundEngine_servoLoop(), 1 - c.second) << "before " << c.first;
        post(c.first);
        EXPECT_EQ(SoundEngine_servoLoop(), c.second) << c.first;
    }

    // Heard: with the loop on, the servo wave plays from its start.
    int len = 0;
    const void* data = nullptr;
    wavdb_lookup("servo", &len, &data);
    const auto* servo = static_cast<const int16_t*>(data);
    post("guncontrol x=1 y=1");
    const std::vector<int16_t> out = mix(3);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, servo[0], servo[1], servo[2], servo[3]}));
}

TEST_F(SoundKeeperTest, FrameTicksBeforeAnyStartLeaveTheEngineAlone)
{
    post("accelcontrol setting=1.000000");
    ticks(20);
    EXPECT_EQ(SoundEngine_cyclePeriod(), 1600.0f);
    EXPECT_EQ(SoundEngine_engineGain(), 1.0f);
}

TEST_F(SoundKeeperTest, TheThrottleSetsPeriodAndGainThroughASmoothedLevel)
{
    post("start nr=0");
    // At rest.
    ticks(1);
    EXPECT_FLOAT_EQ(SoundEngine_cyclePeriod(), 1600.0f);
    EXPECT_FLOAT_EQ(SoundEngine_engineGain(), 0.7f);

    // One frame of full throttle covers 30 % of the way: level 0.3.
    post("accelcontrol setting=1.000000");
    ticks(1);
    EXPECT_FLOAT_EQ(SoundEngine_cyclePeriod(), 1210.0f);
    EXPECT_FLOAT_EQ(SoundEngine_engineGain(), 0.91f);

    // Half throttle, held: level 0.5.
    post("accelcontrol setting=0.500000");
    ticks(200);
    EXPECT_NEAR(SoundEngine_cyclePeriod(), 950.0f, 0.01f);
    EXPECT_FLOAT_EQ(SoundEngine_engineGain(), 1.05f);

    // Flat out, past the cut at 1200: a random period of 301 to 500 frames
    // each game frame, gain 1.4.
    post("accelcontrol setting=1.000000");
    ticks(200);
    std::vector<float> periods;
    for (int i = 0; i < 200; ++i) {
        ticks(1);
        const float p = SoundEngine_cyclePeriod();
        EXPECT_GE(p, 301.0f);
        EXPECT_LE(p, 500.0f);
        EXPECT_EQ(p, float(int(p))) << "whole frames";
        periods.push_back(p);
        EXPECT_FLOAT_EQ(SoundEngine_engineGain(), 1.4f);
    }
    std::sort(periods.begin(), periods.end());
    EXPECT_GT(std::unique(periods.begin(), periods.end()) - periods.begin(), 20);
}

TEST_F(SoundKeeperTest, ReverseSoundsLikeForward)
{
    post("start");
    std::vector<std::vector<float>> runs;
    for (const char* throttle : {"accelcontrol setting=1.0", "accelcontrol setting=-1.0"}) {
        // Back to rest first: the level decays to 0 within a few hundred
        // frames.
        post("accelcontrol setting=0");
        ticks(400);
        ASSERT_EQ(SoundEngine_cyclePeriod(), 1600.0f);
        std::srand(1234);
        post(throttle);
        std::vector<float> run;
        for (int i = 0; i < 40; ++i) {
            ticks(1);
            run.push_back(SoundEngine_cyclePeriod());
            run.push_back(SoundEngine_engineGain());
        }
        runs.push_back(run);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(SoundKeeperTest, StartAndStopMessagesSwitchTheEngineModel)
{
    post("accelcontrol setting=0.5");
    for (const char* on : {"start", "restart", "resume"}) {
        for (const char* off : {"pause", "success", "failure"}) {
            SCOPED_TRACE(std::string(on) + " then " + off);
            post(on);
            SoundEngine_setCyclePeriod(1.0f);
            ticks(1);
            EXPECT_GT(SoundEngine_cyclePeriod(), 1.0f) << "runs";
            EXPECT_GT(SoundEngine_engineGain(), 0.7f);

            post("guncontrol x=1 y=0");
            post(off);
            EXPECT_EQ(SoundEngine_engineGain(), 0.0f) << "muted";
            EXPECT_EQ(SoundEngine_servoLoop(), 0);
            SoundEngine_setCyclePeriod(1.0f);
            ticks(3);
            EXPECT_EQ(SoundEngine_cyclePeriod(), 1.0f) << "stopped";
            EXPECT_EQ(SoundEngine_engineGain(), 0.0f);
        }
    }
}

// The same fresh start, without the keeper's initialisation.
class SoundKeeperWithoutLibrary : public ::testing::Test {
protected:
    const char* savedDir = sidelib_dir;

    void SetUp() override { fresh(); }
    void TearDown() override
    {
        fresh();
        sidelib_dir = savedDir;
    }
};

TEST_F(SoundKeeperWithoutLibrary, EveryWaveIsReportedAndTheGameStaysSilent)
{
    TempDir empty("gh-keeper");
    sidelib_dir = empty.path();
    CaptureStdout();
    soundkeeper_init();
    const std::string log = GetCapturedStdout();
    EXPECT_EQ(countOf(log, std::string("ERR Could not load ") + empty.path() + "/libsounddata.so ("), 2) << log;
    for (const char* name : {"cycle0", "cycle7", "ratchet0", "ratchet7", "servo", "cannon", "expl"})
        EXPECT_EQ(countOf(log, std::string("ERR Wave '") + name + "' not stored in wavdb.\n"), 1) << name;
    EXPECT_EQ(countOf(log, "not stored in wavdb."), 19);

    post("start");
    for (const char* msg : {"fire", "explosion", "craneClick", "guncontrol x=1 y=1", "accelcontrol setting=1"}) {
        post(msg);
        ticks(1);
        EXPECT_TRUE(silent(mix(2000))) << msg;
    }
}

} // namespace
