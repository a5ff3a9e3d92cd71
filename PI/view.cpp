#include "PI/view.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "Base/vmath.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

bool viewEnabled[VIEWCOUNT];
bool gamepadActive = false;
bool view_menuOnScreen = true;

namespace {

// One tracked pointer. id -1 marks a free record; dx and dy sum the
// pointer's signed movements since it went down.
struct touch_t {
    int id;
    float x, y;
    float dx, dy;
};

const int MAX_CAM_TOUCHES = 16;
// A release that moved at most this far along each axis is a tap.
const float TAP_SLOP = 4.0f;
const touch_t FREE_TOUCH = {-1, 0.0f, 0.0f, 0.0f, 0.0f};

rect_t viewRects[VIEWCOUNT];
// Per view: the pointer that last went down on it.
touch_t viewTouches[VIEWCOUNT] = {FREE_TOUCH, FREE_TOUCH, FREE_TOUCH, FREE_TOUCH, FREE_TOUCH, FREE_TOUCH,
                                  FREE_TOUCH, FREE_TOUCH, FREE_TOUCH, FREE_TOUCH, FREE_TOUCH, FREE_TOUCH};
// Pointers that went down on the scene and are still down, in order of
// arrival (a removal moves the last one into the gap).
touch_t camTouches[MAX_CAM_TOUCHES];
int numCamTouches = 0;

float steerSetting = 0.0f;  // -1 full left .. 1 full right
float accelSetting = 0.0f;  // -1 full reverse .. 1 full forward
float throttleRate = 0.0f;  // per second, from the throttle keys
float leftRate = 0.0f;      // per second, from the steering keys
float rightRate = 0.0f;
float zoomRate = 0.0f;      // -1 zoom in, 1 zoom out
float rightTrigger = 0.0f;
float leftTrigger = 0.0f;
vec3_t gunControl = {0.0f, 0.0f, 0.0f}; // x and y from the right stick

// The keys that work the menu and the tutorial, and for each the screen its
// last press was made on: the auto-repeats of a held key act on the menu or
// in the tutorial only when it was pressed there, and that screen has shown
// ever since.
const int MENU_KEY_COUNT = 4;
const char* const MENU_KEYS[MENU_KEY_COUNT] = {"le", "ri", " ", "enter"};
enum keyScreen_t { ON_OTHER_SCREEN, ON_MENU, IN_TUTORIAL };
keyScreen_t pressedOn[MENU_KEY_COUNT];

// The screen the keys act on now, in the order keyAction asks.
keyScreen_t keyScreen()
{
    if (viewEnabled[VIEW_TUTORIAL])
        return IN_TUTORIAL;
    return viewEnabled[VIEW_MENUGRAPHIC] ? ON_MENU : ON_OTHER_SCREEN;
}

int menuKey(const char* name)
{
    for (int k = 0; k < MENU_KEY_COUNT; ++k)
        if (std::strcmp(name, MENU_KEYS[k]) == 0)
            return k;
    return -1;
}

void post(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void post(const char* fmt, ...)
{
    char msg[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    nfy_post(msg);
}

float clampUnit(double v) { return float(v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v)); }

bool finite2(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// False for a malformed down or up call: no pointers, an index outside the
// arrays, or a negative id.
bool validPointer(int count, int index, const int* ids)
{
    return ids && count > 0 && index >= 0 && index < count && ids[index] >= 0;
}

// Both edges belong to the rectangle.
bool contains(const rect_t& r, double xi, double yi)
{
    return double(r.x) <= xi && xi <= double(r.x) + r.w && double(r.y) <= yi && yi <= double(r.y) + r.h;
}

// Which of five equal columns of r the x falls in (0..4).
int fifthColumn(const rect_t& r, float x)
{
    if (r.w <= 0)
        return 0;
    const float c = 5.0f * (x - float(r.x)) / float(r.w);
    if (!(c > 0.0f))
        return 0;
    return c >= 4.0f ? 4 : int(c);
}

// Camera orbit and elevation for a movement of (mx, my) pixels: a drag over
// the scene's full width turns by -2 radians, dragging up lowers the eye.
void postOrbit(double mx, double my)
{
    const rect_t& r = viewRects[VIEW_SCENE];
    if (r.w <= 0 || r.h <= 0)
        return;
    post("cameraControl elevationDelta=%f orbitDelta=%f", my / r.h * -1.5, mx / r.w * -2.0);
}

double camTouchDistance()
{
    return std::hypot(double(camTouches[0].x) - camTouches[1].x, double(camTouches[0].y) - camTouches[1].y);
}

void addCamTouch(int id, float x, float y)
{
    for (int i = 0; i < numCamTouches; ++i) {
        if (camTouches[i].id == id) {
            logline("ERR Failed to add camera touch for pointerId %x. numCamTouches = %d", unsigned(id),
                    numCamTouches);
            return;
        }
    }
    if (numCamTouches == MAX_CAM_TOUCHES) {
        // More simultaneous pointers than any host produces: not tracked.
        logline("ERR Failed to add camera touch for pointerId %x. numCamTouches = %d", unsigned(id), numCamTouches);
        return;
    }
    camTouches[numCamTouches++] = {id, x, y, 0.0f, 0.0f};
    GH_CHECK(numCamTouches <= MAX_CAM_TOUCHES);
}

void moveCamTouches(int id, float x, float y)
{
    for (int i = 0; i < numCamTouches; ++i) {
        touch_t& t = camTouches[i];
        if (t.id != id)
            continue;
        const double mx = double(x) - t.x;
        const double my = double(y) - t.y;
        t.dx += x - t.x;
        t.dy += y - t.y;
        if (numCamTouches == 1) {
            t.x = x;
            t.y = y;
            postOrbit(mx, my);
        } else {
            // Pinch: the ratio of the first two touches' old to new distance.
            const double d0 = camTouchDistance();
            t.x = x;
            t.y = y;
            const double d1 = camTouchDistance();
            if (d0 == 0.0 && d1 == 0.0)
                continue; // no ratio for this step
            post("cameraControl distScale=%f", d0 / d1); // one distance 0: 0 or inf, bounded by the camera
        }
    }
}

void moveViewTouch(int id, float x, float y)
{
    int v = 0;
    while (v < VIEWCOUNT && viewTouches[v].id != id)
        ++v;
    if (v == VIEWCOUNT)
        return;
    touch_t& t = viewTouches[v];
    const double mx = double(x) - t.x;
    const double my = double(y) - t.y;
    t.x = x;
    t.y = y;
    if (v == VIEW_STEER) {
        const int w = viewRects[VIEW_STEER].w;
        if (w > 0) {
            // Steering follows horizontal movement: a third of the panel is a full turn.
            steerSetting = clampUnit(steerSetting + 3.0 * mx / w);
            post("steer setting=%f", steerSetting);
        }
    } else if (v == VIEW_ACCEL) {
        const int h = viewRects[VIEW_ACCEL].h;
        if (h > 0) {
            accelSetting = clampUnit(accelSetting + 3.0 * my / h);
            post("accelcontrol setting=%f", accelSetting);
        }
    }
}

void releasePointer(int id)
{
    for (int i = 0; i < numCamTouches; ++i) {
        if (camTouches[i].id != id)
            continue;
        // Only while the scene shows: a press held from the game into the
        // menu is no shot at the paused world.
        if (viewEnabled[VIEW_SCENE] && std::fabs(camTouches[i].dx) <= TAP_SLOP &&
            std::fabs(camTouches[i].dy) <= TAP_SLOP)
            post("fire");
        // Look the touch up again: an observer of "fire" may have moved things.
        for (int k = 0; k < numCamTouches; ++k) {
            if (camTouches[k].id == id) {
                camTouches[k] = camTouches[numCamTouches - 1];
                --numCamTouches;
                break;
            }
        }
        break;
    }
    for (int v = 0; v < VIEWCOUNT; ++v) {
        if (viewTouches[v].id != id)
            continue;
        viewTouches[v].id = -1;
        if (v == VIEW_ACCEL) {
            // Letting go of the accelerator stops the throttle at once.
            accelSetting = 0.0f;
            rightTrigger = 0.0f;
            leftTrigger = 0.0f;
            post("accelcontrol setting=0");
        }
    }
}

// Dead zone of a stick: |v| < 0.1 is 0, the rest is rescaled to reach +-1.
float deadZone(float v)
{
    if (v >= 0.1f)
        return (v - 0.1f) / 0.9f;
    if (v <= -0.1f)
        return (v + 0.1f) / 0.9f;
    return 0.0f;
}

// A gamepad replaces the touch steering and accelerator.
void gamepadUsed()
{
    gamepadActive = true;
    viewEnabled[VIEW_STEER] = false;
    viewEnabled[VIEW_ACCEL] = false;
}

} // namespace

void view_init()
{
    nfy_addObserver("vehicleSwitch", view_onVehicleSwitch);
    for (bool& e : viewEnabled)
        e = false;
    viewEnabled[VIEW_MENUGRAPHIC] = true;
    viewEnabled[VIEW_MENUBUTTONS] = true;
    for (touch_t& t : viewTouches)
        t = FREE_TOUCH;
}

void view_reset()
{
    nfy_removeObserver("vehicleSwitch", view_onVehicleSwitch);
    for (bool& e : viewEnabled)
        e = false;
    gamepadActive = false;
    for (rect_t& r : viewRects)
        r = rect_t{};
    for (touch_t& t : viewTouches)
        t = FREE_TOUCH;
    for (touch_t& t : camTouches)
        t = touch_t{};
    numCamTouches = 0;
    steerSetting = accelSetting = 0.0f;
    throttleRate = leftRate = rightRate = zoomRate = 0.0f;
    rightTrigger = leftTrigger = 0.0f;
    gunControl = {0.0f, 0.0f, 0.0f};
    for (keyScreen_t& p : pressedOn)
        p = ON_OTHER_SCREEN;
    view_menuOnScreen = true;
}

void view_layout(int width, int height)
{
    const int W = width;
    const int H = height;
    const bool small = W <= 800; // the steering widgets
    const bool M = W < 800;      // the menu, console and pause button
    const int G = M ? 256 : 512;
    const int P = M ? 32 : 64;
    const int stW = small ? 150 : 300; // steer panel; the accelerator is its transpose
    const int stH = small ? 96 : 192;
    const int colW = small ? 96 : 192; // camera-select, ranks and flags column

    viewRects[VIEW_MENUGRAPHIC] = {(W - G) / 2, H / 2, G, M ? 128 : 256};
    viewRects[VIEW_MENUBUTTONS] = {0, 0, W, int(3LL * W / 20)};
    viewRects[VIEW_TUTORIAL] = {0, 0, W, H};
    viewRects[VIEW_LOBBY] = {0, 0, W, H};
    viewRects[VIEW_PAUSE] = {W - P, H - P, P, P};
    viewRects[VIEW_STEER] = {W - stW, 0, stW, stH};
    viewRects[VIEW_ACCEL] = {0, 0, stH, stW};
    viewRects[VIEW_CAMSEL] = {0, H - (small ? 75 : 150), colW, small ? 75 : 150};
    viewRects[VIEW_RANKS] = {0, H - (small ? 123 : 246), colW, small ? 48 : 96};
    viewRects[VIEW_FLAGS] = {0, H - (small ? 147 : 270), colW, 32};
    viewRects[VIEW_SCENE] = {0, 0, W, H};
    viewRects[VIEW_CONSOLE] = {(W - G) / 2, H / 2 - (M ? 67 : 118), G, M ? 51 : 102};
    gamepadActive = false;
}

rect_t view_rect(int nr)
{
    if (!(nr >= 0 && nr < VIEWCOUNT)) {
        logline("ERR ASSERT FAILED at %s(%d): %s / nr=%d", __FILE__, __LINE__, "nr >= 0 && nr < VIEWCOUNT", nr);
        std::fflush(stdout);
        assert(nr >= 0 && nr < VIEWCOUNT);
    }
    return viewRects[nr];
}

void view_setBottomInset(int y)
{
    viewRects[VIEW_MENUBUTTONS].y = y;
    viewRects[VIEW_STEER].y = y;
    viewRects[VIEW_ACCEL].y = y;
}

void view_touchDown(int count, int index, const int* ids, const float* xs, const float* ys)
{
    if (!validPointer(count, index, ids) || !xs || !ys)
        return;
    const int id = ids[index];
    const float x = xs[index];
    const float y = ys[index];
    if (!finite2(x, y))
        return;
    const double xi = std::trunc(double(x));
    const double yi = std::trunc(double(y));

    int v = 0;
    while (v < VIEWCOUNT && !(viewEnabled[v] && contains(viewRects[v], xi, yi)))
        ++v;
    if (v == VIEWCOUNT)
        return;
    if ((v == VIEW_MENUGRAPHIC || v == VIEW_MENUBUTTONS) && !view_menuOnScreen)
        return; // pressed before the menu could be seen
    viewTouches[v] = {id, x, y, 0.0f, 0.0f};

    switch (v) {
    case VIEW_MENUGRAPHIC:
        if (index == 0)
            post("menuGraphic index=%d", fifthColumn(viewRects[v], x));
        break;
    case VIEW_MENUBUTTONS:
        if (index == 0)
            post("menuOption index=%d", fifthColumn(viewRects[v], x));
        break;
    case VIEW_TUTORIAL:
        if (index == 0)
            post("nextTutorialStage");
        break;
    case VIEW_LOBBY:
        if (index == 0)
            post("leaveLobby userRQ=1");
        break;
    case VIEW_PAUSE:
        post("pause");
        break;
    case VIEW_CAMSEL:
        post("camsel");
        break;
    case VIEW_SCENE:
        addCamTouch(id, x, y);
        break;
    default:
        break; // a steering or accelerator drag starts with the record alone
    }
}

void view_touchMove(int count, int, const int* ids, const float* xs, const float* ys)
{
    if (!ids || !xs || !ys)
        return;
    for (int k = 0; k < count; ++k) {
        const int id = ids[k];
        const float x = xs[k];
        const float y = ys[k];
        if (id < 0 || !finite2(x, y))
            continue;
        moveCamTouches(id, x, y);
        moveViewTouch(id, x, y);
    }
}

void view_touchUp(int count, int index, const int* ids)
{
    if (!validPointer(count, index, ids))
        return;
    releasePointer(ids[index]);
}

void view_touchCancel(int count, int index, const int* ids) { view_touchUp(count, index, ids); }

void view_mouseLook(float dx, float dy)
{
    if (!finite2(dx, dy))
        return;
    postOrbit(dx, dy);
}

namespace {

// What a key's press (also each of its auto-repeats) or release does.
void keyAction(const char* name, bool down)
{
    auto is = [name](const char* k) { return std::strcmp(name, k) == 0; };
    if (is("up") || is("dn")) {
        if (down) {
            throttleRate = is("up") ? 2.0f : -2.0f;
        } else {
            // Either throttle key's release stops the throttle.
            throttleRate = 0.0f;
            accelSetting = 0.0f;
        }
    } else if (is("le")) {
        leftRate = down ? 4.0f : 0.0f;
        if (down && viewEnabled[VIEW_MENUGRAPHIC])
            post("menuOption index=0");
    } else if (is("ri")) {
        rightRate = down ? 4.0f : 0.0f;
        if (down && viewEnabled[VIEW_MENUGRAPHIC])
            post("menuOption index=4");
    } else if (is("-")) {
        zoomRate = down ? 1.0f : 0.0f;
    } else if (is("+")) {
        zoomRate = down ? -1.0f : 0.0f;
    } else if (is(" ") || is("enter")) {
        if (!down)
            return;
        if (viewEnabled[VIEW_TUTORIAL])
            post("nextTutorialStage");
        else if (viewEnabled[VIEW_MENUGRAPHIC])
            post("menuOption index=2");
        else
            post("fire");
    }
}

} // namespace

void view_key(const char* name, bool down)
{
    if (!name)
        return;
    // Only presses count: a release may come from a second key of the same
    // name (A and Left) while the other one is still held.
    const int k = menuKey(name);
    if (k >= 0 && down) {
        if (viewEnabled[VIEW_MENUGRAPHIC] && !view_menuOnScreen) {
            pressedOn[k] = ON_OTHER_SCREEN; // pressed before the menu could be seen
            return;
        }
        pressedOn[k] = keyScreen();
    }
    keyAction(name, down);
}

void view_keyRepeat(const char* name)
{
    if (!name)
        return;
    const int k = menuKey(name);
    if (k >= 0) {
        const keyScreen_t now = keyScreen();
        if (pressedOn[k] != now) {
            // Held across a change of screen: no longer a press made on the
            // menu or in the tutorial, which take none of its repeats.
            pressedOn[k] = ON_OTHER_SCREEN;
            if (now != ON_OTHER_SCREEN)
                return;
        }
    }
    keyAction(name, true);
}

void view_update(float dt)
{
    if (!viewEnabled[VIEW_ACCEL] || viewEnabled[VIEW_TUTORIAL] || !std::isfinite(dt))
        return;
    steerSetting = clampUnit(steerSetting + (rightRate - leftRate) * dt);
    post("steer setting=%f", steerSetting);
    accelSetting = clampUnit(accelSetting + throttleRate * dt);
    post("accelcontrol setting=%f", accelSetting);
    post("cameraControl distScale=%f", 1.0f + dt * zoomRate);
    // The steering drifts back to the centre; the decayed value goes out next frame.
    if (std::fabs(steerSetting) > 0.001f)
        steerSetting = 0.95f * steerSetting;
    else
        steerSetting = 0.0f;
}

void view_axis(const char* name, float value)
{
    gamepadUsed();
    if (!name || !std::isfinite(value))
        return;
    if (std::strcmp(name, "RT") == 0) {
        rightTrigger = value;
        accelSetting = value - leftTrigger;
        post("accelcontrol setting=%f", accelSetting);
    } else if (std::strcmp(name, "LT") == 0) {
        leftTrigger = value;
        accelSetting = rightTrigger - value;
        post("accelcontrol setting=%f", accelSetting);
    } else if (std::strcmp(name, "LX") == 0) {
        steerSetting = value;
        post("steer setting=%f", value);
    } else if (std::strcmp(name, "RX") == 0) {
        gunControl.x = deadZone(value);
        post("guncontrol x=%f y=%f", gunControl.x, gunControl.y);
    } else if (std::strcmp(name, "RY") == 0) {
        gunControl.y = -deadZone(value); // stick up aims up
        post("guncontrol x=%f y=%f", gunControl.x, gunControl.y);
    }
}

void view_button(const char* name, bool down)
{
    gamepadUsed();
    if (name && down && std::strcmp(name, "BUT-X") == 0)
        post("fire");
}

void view_onVehicleSwitch(const char* msg)
{
    if (!msg)
        return;
    char vehicle[80];
    nfy_getStr(msg, "vehicle", vehicle, sizeof vehicle);
    if (std::strcmp(vehicle, "truck") == 0) {
        viewEnabled[VIEW_STEER] = true;
        viewEnabled[VIEW_ACCEL] = true;
    }
    // A new game starts with neutral controls; the key rates stay as they are.
    steerSetting = 0.0f;
    accelSetting = 0.0f;
    rightTrigger = 0.0f;
    leftTrigger = 0.0f;
    gunControl = {0.0f, 0.0f, 0.0f};
}
