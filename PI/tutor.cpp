#include "PI/tutor.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "Base/quad.h"
#include "Base/text.h"
#include "Base/txdb.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int STAGES = 6;
constexpr float PI_F = 3.14159265358979f;

// Four console lines a stage; the first and the last are blank rows.
const char* const stageText[STAGES][4] = {
    {"", "YOU CAN DRAG  HORIZONTALLY TO AIM THE", "GUN.", ""},
    {"", "YOU CAN  DRAG  VERTICALLY TO  SET THE", "GUN ELEVATION.", ""},
    {"", "YOU CAN CLICK THE SCREEN TO FIRE  THE", "GUN.", ""},
    {"", "YOU CAN USE THE  PLUS/MINUS KEYS  FOR", "ZOOM IN/OUT WITH THE CAMERA.", ""},
    {"", "YOU CAN PRESS  THE UP/DN ARROW KEY TO", "DRIVE FW OR BW.", ""},
    {"", "YOU CAN  PRESS THE  LEFT/RIGHT  ARROW", "KEYS TO STEER THE TRUCK.", ""},
};

const char* handNames[2] = {"handl", "handr"};
const char* const HAND_LEFT = "handl";
const char* const HAND_RIGHT = "handr";

int stage = 0;
float t = 0.0f;             // seconds since the stage began
float fireCountdown = 0.8f; // kept across stages and initialisations
bool handSide = false;      // false: forward push (right hand); true: backward pull (left hand)
int windowWidth = 0, windowHeight = 0;

tutor_hand_t lastHand{};
bool lastHandPlaced = false;
bool consoleWritten = false; // since the last tutor_takeConsoleBack

// The hand's half-height: 0.2 scaled by the window's aspect, so that the
// hand stays square on screen (0.2 for a window without height).
float handHalfHeight()
{
    if (windowWidth <= 0 || windowHeight <= 0)
        return 0.2f;
    return 0.2f * float(windowWidth) / float(windowHeight);
}

void post(const char* fmt, float value)
{
    char msg[96];
    std::snprintf(msg, sizeof msg, fmt, double(value));
    nfy_post(msg);
}

// Places the hand centred at (x, y); it reaches the screen only with its
// texture and the screen quad.
void hand(renderctx_t* ctx, const char* texture, float x, float y)
{
    const float a = handHalfHeight();
    lastHand = tutor_hand_t{texture, {x, y}, {0.2f, 0.0f}, {0.0f, a}, false};
    lastHandPlaced = true;
    if (!txdb_has(texture) || quad_buffer() == 0)
        return;
    lastHand.drawn = true;
    quad_draw(texture, ctx, lastHand.translation, lastHand.rotx, lastHand.roty);
}

void writeConsole()
{
    consoleWritten = true;
    tty_clear();
    if (stage >= 0 && stage < STAGES)
        for (const char* line : stageText[stage])
            tty_print(line);
    tty_update(2.0f); // the text stands complete at once
}

// Stages 0 and 1: the hand swings along 0.4 with a period of pi/2 s; the
// camera change has the sign of a drag in the hand's direction (a leftward
// or downward drag turns the camera the positive way).
void aim(renderctx_t* ctx)
{
    const float swing = 0.2f * (1.0f - std::sin(4.0f * t));
    hand(ctx, HAND_RIGHT, swing, 0.5f);
    post("cameraControl orbitDelta=%f", 0.01f * std::cos(4.0f * t));
}

void elevation(renderctx_t* ctx)
{
    const float swing = 0.2f * (1.0f - std::sin(4.0f * t)) + 0.2f;
    hand(ctx, HAND_RIGHT, 0.6f, swing);
    post("cameraControl elevationDelta=%f", 0.01f * std::cos(4.0f * t));
}

// Stage 2: a shot every 0.8 s; the hand taps during the last 0.2 s before each.
void fire(renderctx_t* ctx, float dt)
{
    fireCountdown -= dt;
    if (fireCountdown <= 0.0f) {
        fireCountdown = 0.8f;
        nfy_post("fire");
    }
    if (fireCountdown <= 0.2f)
        hand(ctx, HAND_RIGHT, 0.3f, 0.4f);
}

void zoom() { post("cameraControl distScale=%f", 1.0f - 0.02f * std::cos(4.0f * t)); }

// Stage 4: half swings of pi/3 s over the accelerator, pushing forward with
// the right hand, then pulling back with the left.
void drive(renderctx_t* ctx)
{
    float c;
    if (3.0f * t > PI_F) {
        t = 0.0f;
        handSide = !handSide;
        c = 0.0f;
    } else {
        const float stroke = 0.1f * (1.0f - std::cos(3.0f * t));
        c = handSide ? -stroke : stroke;
    }
    const float y = (0.4f + c) * handHalfHeight() - 1.0f;
    if (handSide)
        hand(ctx, HAND_LEFT, -0.9f, y);
    else
        hand(ctx, HAND_RIGHT, -0.8f, y);
    post("accelcontrol setting=%f", c);
}

// Stage 5: the hand over the steer panel swings with the steering.
void steer(renderctx_t* ctx)
{
    const float s = 0.1f * std::sin(7.0f * t);
    hand(ctx, HAND_LEFT, s + 0.6f, 0.4f * handHalfHeight() - 1.0f);
    post("steer setting=%f", s);
}

} // namespace

bool tutor_init(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    const int sz = 2;
    const int numLoaded = txdb_load("vantor", "assetstut", handNames, nullptr, sz);
    if (numLoaded != sz) {
        logline("ERR ASSERT FAILED at %s(%d):  %s", __FILE__, __LINE__, "numLoaded == sz");
        const bool left = txdb_has(HAND_LEFT), right = txdb_has(HAND_RIGHT);
        logline("ERR The tutorial has no %s: it runs its stages without %s.",
                !left && !right ? "handl, handr" : !left ? "handl" : "handr",
                !left && !right ? "hands" : "that hand");
    }
    nfy_addObserver("nextTutorialStage", tutor_onNextStage);
    stage = 0;
    t = 0.0f;
    lastHandPlaced = false;
    consoleWritten = false; // the controller's initialisation starts the console afresh
    return true;
}

void tutor_reset()
{
    nfy_removeObserver("nextTutorialStage", tutor_onNextStage);
    stage = 0;
    t = 0.0f;
    fireCountdown = 0.8f;
    handSide = false;
    windowWidth = windowHeight = 0;
    lastHand = tutor_hand_t{};
    lastHandPlaced = false;
    consoleWritten = false;
}

void tutor_onNextStage(const char*)
{
    stage += 1;
    t = 0.0f;
    nfy_post("accelcontrol setting=0.0");
    nfy_post("cameraControl orbitSetting=0.0 elevationSetting=0.22 distSetting=3.5");
}

bool tutor_draw(renderctx_t* ctx, float dt)
{
    t += dt;
    lastHandPlaced = false;
    writeConsole();
    switch (stage) {
    case 0:
        aim(ctx);
        break;
    case 1:
        elevation(ctx);
        break;
    case 2:
        fire(ctx, dt);
        break;
    case 3:
        zoom();
        break;
    case 4:
        drive(ctx);
        break;
    case 5:
        steer(ctx);
        break;
    default:
        break;
    }
    if (stage > STAGES - 1) {
        stage = 0;
        t = 0.0f;
        return true;
    }
    return false;
}

bool tutor_takeConsoleBack()
{
    const bool written = consoleWritten;
    consoleWritten = false;
    return written;
}

int tutor_stage() { return stage; }

bool tutor_lastHand(tutor_hand_t* out)
{
    if (lastHandPlaced && out)
        *out = lastHand;
    return lastHandPlaced;
}
