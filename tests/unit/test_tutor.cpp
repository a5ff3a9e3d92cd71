// The tutorial without GL: its stages and their console lines, the hand each
// stage places, the demonstration messages it posts frame by frame, the
// reset on every stage change, the closing frame, and a game without the
// hands' library (which still runs every stage, and says so at the load).
// The side library is looked for in an empty directory, so no texture loads
// and no quad buffer exists: nothing reaches GL.
#include "PI/tutor.h"

#include "Base/nfy.h"
#include "Base/sidelib.h"
#include "Base/text.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const float DT = 1.0f / 60.0f;
const float PI_F = 3.14159265f;

using Posts = std::vector<std::string>;
Posts posts;
void record(const char* msg) { posts.push_back(msg); }

// Every message a stage may post, by first word.
const char* const NAMES[] = {"cameraControl", "accelcontrol", "steer", "fire"};

// The two lines of each stage, exactly as the console must show them.
const char* const TEXTS[6][2] = {
    {"YOU CAN DRAG  HORIZONTALLY TO AIM THE", "GUN."},
    {"YOU CAN  DRAG  VERTICALLY TO  SET THE", "GUN ELEVATION."},
    {"YOU CAN CLICK THE SCREEN TO FIRE  THE", "GUN."},
    {"YOU CAN USE THE  PLUS/MINUS KEYS  FOR", "ZOOM IN/OUT WITH THE CAMERA."},
    {"YOU CAN PRESS  THE UP/DN ARROW KEY TO", "DRIVE FW OR BW."},
    {"YOU CAN  PRESS THE  LEFT/RIGHT  ARROW", "KEYS TO STEER THE TRUCK."},
};

std::string row(int r) { return std::string(tty_row(r), TTY_COLS); }
std::string padded(const char* text) { return text + std::string(TTY_COLS - std::string(text).size(), ' '); }

float valueOf(const std::string& msg, const char* key) { return nfy_getFloat(msg.c_str(), key); }

// Each case starts from the tutorial as the program starts with it, and
// leaves it, the bus and the library directory so.
class Tutor : public ::testing::Test {
protected:
    TempDir empty{"gh-tutor"};
    std::string initLog;
    const char* savedDir = sidelib_dir;

    void SetUp() override
    {
        ASSERT_NE(empty.path()[0], 0);
        tutor_reset();
        sidelib_dir = empty.path();
        for (const char* n : NAMES)
            nfy_addObserver(n, record);
        tty_init();
        initLog = init(1024, 720);
    }
    void TearDown() override
    {
        tutor_reset();
        for (const char* n : NAMES)
            nfy_removeObserver(n, record);
        nfy_removeObserver("TTY", tty_onTTY);
        sidelib_dir = savedDir;
    }

    static std::string init(int w, int h)
    {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(tutor_init(w, h));
        return testing::internal::GetCapturedStdout();
    }

    // One frame; returns what it posted.
    Posts frame(float dt = DT, bool* finished = nullptr)
    {
        posts.clear();
        const bool done = tutor_draw(nullptr, dt);
        if (finished)
            *finished = done;
        return posts;
    }

    static void next(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            nfy_post("nextTutorialStage");
        posts.clear();
    }

    static bool hand(tutor_hand_t* h) { return tutor_lastHand(h); }
};

TEST_F(Tutor, WithoutItsLibraryTheTutorialSaysSoAtTheLoadAndRunsEveryStage)
{
    EXPECT_EQ(countOf(initLog, "ERR ASSERT FAILED at "), 1) << initLog;
    EXPECT_EQ(countOf(initLog, "tutor.cpp("), 1) << initLog;
    EXPECT_EQ(countOf(initLog, "):  numLoaded == sz\n"), 1) << initLog;
    EXPECT_EQ(countOf(initLog, "ERR The tutorial has no handl, handr: it runs its stages without hands.\n"), 1)
        << initLog;
    EXPECT_EQ(tutor_stage(), 0);

    // Every stage still demonstrates, frame after frame, and nothing more is said.
    testing::internal::CaptureStdout();
    int demonstrated = 0;
    for (int s = 0; s < 6; ++s) {
        Posts seen;
        for (int i = 0; i < 60; ++i) {
            const Posts p = frame();
            seen.insert(seen.end(), p.begin(), p.end());
            tutor_hand_t h;
            if (hand(&h)) {
                EXPECT_FALSE(h.drawn) << "stage " << s;
            }
        }
        demonstrated += !seen.empty();
        next();
    }
    bool finished = false;
    frame(DT, &finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(demonstrated, 6);
}

TEST_F(Tutor, OneObserverHoweverOftenItIsInitialisedAndInitStartsAgain)
{
    const int observers = nfy_observerCount();
    next(3);
    ASSERT_EQ(tutor_stage(), 3);
    init(800, 600); // a resize
    EXPECT_EQ(nfy_observerCount(), observers);
    EXPECT_EQ(tutor_stage(), 0);
    EXPECT_EQ(nfy_post("nextTutorialStage"), 1);
    EXPECT_EQ(tutor_stage(), 1);
}

TEST_F(Tutor, EachStageWritesItsTwoLinesBetweenBlankRowsCompleteAtOnce)
{
    for (int s = 0; s < 6; ++s) {
        // Something else printed meanwhile is replaced on the next frame.
        tty_print("SOMETHING ELSE");
        frame();
        EXPECT_EQ(row(0), padded("")) << "stage " << s;
        EXPECT_EQ(row(1), padded(TEXTS[s][0])) << "stage " << s;
        EXPECT_EQ(row(2), padded(TEXTS[s][1])) << "stage " << s;
        EXPECT_EQ(row(3), padded("")) << "stage " << s;
        EXPECT_FALSE(tty_hidden());
        // Already typed out in full: more time shows no more strokes.
        const int strokes = tty_stage();
        EXPECT_GT(strokes, 0);
        tty_update(1.0f);
        EXPECT_EQ(tty_stage(), strokes) << "stage " << s;
        next();
    }
    // The closing frame leaves the console empty.
    frame();
    for (int r = 0; r < TTY_ROWS; ++r)
        EXPECT_EQ(row(r), padded("")) << "row " << r;
}

TEST_F(Tutor, FirstFrameOfTheAimStage)
{
    const Posts p = frame();
    EXPECT_EQ(p, Posts{"cameraControl orbitDelta=0.009978"});
    tutor_hand_t h;
    ASSERT_TRUE(hand(&h));
    EXPECT_STREQ(h.texture, "handr");
    EXPECT_NEAR(h.translation[0], 0.19f, 0.005f);
    EXPECT_FLOAT_EQ(h.translation[1], 0.5f);
    EXPECT_FALSE(h.drawn);
}

// Stages 0 and 1: the hand swings over a stretch of 0.4 with a period of
// pi/2 s, and the camera turns the way a drag along the hand's path would
// turn it (a leftward or downward drag is a positive change).
TEST_F(Tutor, SwingStagesDemonstrateTheDragOfTheMovingHand)
{
    const struct {
        int stage;
        const char* key;
        int axis; // along which the hand moves
        float lo, hi, other;
    } cases[] = {
        {0, "orbitDelta", 0, 0.0f, 0.4f, 0.5f},
        {1, "elevationDelta", 1, 0.2f, 0.6f, 0.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        init(1024, 720);
        next(c.stage);
        tutor_hand_t h;
        frame();
        ASSERT_TRUE(hand(&h));
        const float start = h.translation[c.axis];
        float prev = start, lo = 10.0f, hi = -10.0f;
        const int period = int(std::lround(PI_F / 2.0f / DT)); // about 94 frames
        for (int i = 1; i <= 2 * period; ++i) {
            const Posts p = frame();
            ASSERT_EQ(p.size(), 1u);
            ASSERT_EQ(p[0].rfind(std::string("cameraControl ") + c.key + "=", 0), 0u) << p[0];
            const float delta = valueOf(p[0], c.key);
            EXPECT_LE(std::fabs(delta), 0.01f + 1e-6f);
            ASSERT_TRUE(hand(&h));
            EXPECT_STREQ(h.texture, "handr");
            EXPECT_FLOAT_EQ(h.translation[1 - c.axis], c.other);
            const float pos = h.translation[c.axis];
            const float moved = pos - prev;
            if (std::fabs(moved) > 0.002f) {
                EXPECT_EQ(delta > 0.0f, moved < 0.0f) << "frame " << i << ": moved " << moved << ", " << p[0];
            }
            lo = std::min(lo, pos);
            hi = std::max(hi, pos);
            prev = pos;
            if (i == period) {
                EXPECT_NEAR(pos, start, 0.01f) << "one period later";
            }
        }
        EXPECT_NEAR(lo, c.lo, 0.001f);
        EXPECT_NEAR(hi, c.hi, 0.001f);
    }
}

// Stage 2: a shot every 0.8 s (48 or 49 frames at 60 Hz); the hand taps
// the screen on the 12 frames before each shot and at no other time.
TEST_F(Tutor, FireStageShootsEveryEightTenthsAndTapsBeforeEachShot)
{
    next(2);
    std::vector<int> shots, taps;
    for (int i = 0; i < 300; ++i) {
        const Posts p = frame();
        for (const std::string& m : p)
            EXPECT_EQ(m, "fire") << "frame " << i;
        if (!p.empty())
            shots.push_back(i);
        tutor_hand_t h;
        if (hand(&h)) {
            taps.push_back(i);
            EXPECT_STREQ(h.texture, "handr");
            EXPECT_FLOAT_EQ(h.translation[0], 0.3f);
            EXPECT_FLOAT_EQ(h.translation[1], 0.4f);
        }
    }
    ASSERT_GE(shots.size(), 6u);
    EXPECT_GE(shots[0], 47);
    EXPECT_LE(shots[0], 48);
    std::vector<int> expectedTaps;
    for (size_t k = 0; k < shots.size(); ++k) {
        if (k > 0) {
            const int gap = shots[k] - shots[k - 1];
            EXPECT_TRUE(gap == 48 || gap == 49) << "gap " << gap << " before shot " << k;
        }
        for (int f = shots[k] - 12; f < shots[k]; ++f)
            expectedTaps.push_back(f);
    }
    // The taps that lead up to a shot after the last frame are cut off.
    while (!taps.empty() && taps.back() > shots.back())
        taps.pop_back();
    EXPECT_EQ(taps, expectedTaps);
}

TEST_F(Tutor, ZoomStageBreathesTheCameraDistanceWithoutAHand)
{
    next(3);
    float lo = 10.0f, hi = -10.0f;
    for (int i = 0; i < 100; ++i) {
        const Posts p = frame();
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p[0].rfind("cameraControl distScale=", 0), 0u) << p[0];
        if (i == 0) {
            EXPECT_EQ(p[0], "cameraControl distScale=0.980044");
        }
        const float v = valueOf(p[0], "distScale");
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        EXPECT_FALSE(hand(nullptr));
    }
    EXPECT_NEAR(lo, 0.98f, 0.0005f);
    EXPECT_NEAR(hi, 1.02f, 0.0005f);
}

// Stage 4: a forward push with the right hand for a half swing of pi/3 s
// (throttle rising from 0 to 0.2), then a backward pull with the left hand
// (falling to -0.2), and so on; the hand rides on the throttle over the
// accelerator at the bottom left.
TEST_F(Tutor, DriveStagePushesForwardThenPullsBackWithTheOtherHand)
{
    const float a = 0.2f * 1024.0f / 720.0f;
    next(4);
    struct Frame {
        float c;
        tutor_hand_t h;
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 200; ++i) {
        const Posts p = frame();
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p[0].rfind("accelcontrol setting=", 0), 0u) << p[0];
        Frame f{valueOf(p[0], "setting"), {}};
        ASSERT_TRUE(hand(&f.h));
        // The hand sits where the throttle puts it.
        EXPECT_NEAR(f.h.translation[1], (0.4f + f.c) * a - 1.0f, 1e-5f) << "frame " << i;
        frames.push_back(f);
    }
    // Pushing: frames 0..61 (t up to 62/60 s, 3t still below pi).
    for (int i = 0; i < 62; ++i) {
        EXPECT_STREQ(frames[i].h.texture, "handr") << i;
        EXPECT_FLOAT_EQ(frames[i].h.translation[0], -0.8f) << i;
        EXPECT_GT(frames[i].c, i ? frames[i - 1].c : 0.0f) << i;
    }
    EXPECT_NEAR(frames[61].c, 0.2f, 0.001f);
    // The half swing is over: the throttle drops to 0 and the left hand takes over.
    EXPECT_FLOAT_EQ(frames[62].c, 0.0f);
    EXPECT_STREQ(frames[62].h.texture, "handl");
    EXPECT_FLOAT_EQ(frames[62].h.translation[0], -0.9f);
    EXPECT_NEAR(frames[62].h.translation[1], 0.4f * a - 1.0f, 1e-6f);
    // Pulling: the throttle goes negative down to -0.2, then the right hand again.
    int flipBack = -1;
    for (int i = 63; i < 200 && flipBack < 0; ++i) {
        if (frames[i].c == 0.0f) {
            flipBack = i;
            break;
        }
        EXPECT_STREQ(frames[i].h.texture, "handl") << i;
        EXPECT_LT(frames[i].c, frames[i - 1].c) << i;
    }
    ASSERT_GT(flipBack, 0);
    EXPECT_NEAR(flipBack - 62, 63, 1) << "a second half swing of pi/3 s";
    EXPECT_NEAR(frames[flipBack - 1].c, -0.2f, 0.001f);
    EXPECT_STREQ(frames[flipBack].h.texture, "handr");
    EXPECT_GT(frames[flipBack + 1].c, 0.0f);
}

// Stage 5: the steering swings with period 2 pi / 7 s by up to 0.1 either
// way and the left hand over the steer panel moves with it.
TEST_F(Tutor, SteerStageSwingsTheSteeringAndTheHandWithIt)
{
    const float a = 0.2f * 1024.0f / 720.0f;
    next(5);
    float lo = 10.0f, hi = -10.0f;
    for (int i = 0; i < 60; ++i) {
        const Posts p = frame();
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p[0].rfind("steer setting=", 0), 0u) << p[0];
        const float s = valueOf(p[0], "setting");
        tutor_hand_t h;
        ASSERT_TRUE(hand(&h));
        EXPECT_STREQ(h.texture, "handl");
        EXPECT_NEAR(h.translation[0], s + 0.6f, 1e-5f);
        EXPECT_NEAR(h.translation[1], 0.4f * a - 1.0f, 1e-6f);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_NEAR(lo, -0.1f, 0.001f);
    EXPECT_NEAR(hi, 0.1f, 0.001f);
}

// Every stage change, the last one too, sets the throttle back to 0 and the
// camera to orbit 0, elevation 0.22 and distance 3.5, and the new stage
// starts its time at 0.
TEST_F(Tutor, EveryStageChangeResetsThrottleCameraAndStageTime)
{
    for (int s = 1; s <= 6; ++s) {
        for (int i = 0; i < 40; ++i)
            frame();
        posts.clear();
        nfy_post("nextTutorialStage");
        EXPECT_EQ(posts, (Posts{"accelcontrol setting=0.0",
                                "cameraControl orbitSetting=0.0 elevationSetting=0.22 distSetting=3.5"}))
            << "into stage " << s;
        EXPECT_EQ(tutor_stage(), s);
        if (s == 1) {
            frame();
            tutor_hand_t h;
            ASSERT_TRUE(hand(&h));
            EXPECT_NEAR(h.translation[1], 0.2f * (1.0f - std::sin(4.0f * DT)) + 0.2f, 1e-6f) << "time restarted";
        }
    }
}

TEST_F(Tutor, TheFrameAfterTheLastStageEndsTheTutorialAndStartsOver)
{
    bool finished = true;
    for (int s = 0; s < 6; ++s) {
        frame(DT, &finished);
        EXPECT_FALSE(finished) << "stage " << s;
        next();
    }
    EXPECT_EQ(tutor_stage(), 6);
    const Posts closing = frame(DT, &finished);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(closing.empty());
    EXPECT_FALSE(hand(nullptr));
    EXPECT_EQ(tutor_stage(), 0);

    // Drawn again, it is the first stage once more.
    const Posts again = frame(DT, &finished);
    EXPECT_FALSE(finished);
    EXPECT_EQ(again, Posts{"cameraControl orbitDelta=0.009978"});
    EXPECT_EQ(row(1), padded(TEXTS[0][0]));

    // Taps faster than the frames: the first frame after them still closes it.
    next(8);
    frame(DT, &finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(tutor_stage(), 0);
}

// The hand is 0.2 wide and 0.2 width / height high in the window's
// normalised coordinates, so that its pixels make a square at any window.
TEST_F(Tutor, TheHandIsSquareOnScreenAtAnyWindowSize)
{
    const struct {
        int w, h;
    } sizes[] = {{1024, 720}, {800, 600}, {720, 1024}, {1280, 1024}, {64, 64}};
    for (const auto& sz : sizes) {
        init(sz.w, sz.h);
        frame();
        tutor_hand_t h;
        ASSERT_TRUE(hand(&h));
        EXPECT_FLOAT_EQ(h.rotx[0], 0.2f);
        EXPECT_FLOAT_EQ(h.rotx[1], 0.0f);
        EXPECT_FLOAT_EQ(h.roty[0], 0.0f);
        EXPECT_NEAR(h.roty[1] * float(sz.h), h.rotx[0] * float(sz.w), 1e-3f) << sz.w << "x" << sz.h;
    }
    init(1024, 720);
    frame();
    tutor_hand_t h;
    ASSERT_TRUE(hand(&h));
    EXPECT_NEAR(h.roty[1], 0.284f, 0.001f);
    EXPECT_NEAR(2.0f * h.roty[1] * 720.0f / 2.0f, 204.8f, 0.01f) << "hand height in pixels";

    // A window without height gets a finite hand.
    init(1024, 0);
    frame();
    ASSERT_TRUE(hand(&h));
    EXPECT_TRUE(std::isfinite(h.roty[1]));
}

} // namespace
