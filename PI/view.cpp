#include "PI/view.h"

#include "Base/nfy.h"

bool viewEnabled[VIEWCOUNT];
bool gamepadActive = false;

namespace {
rect_t view_rects[VIEWCOUNT];
} // namespace

void view_init()
{
    nfy_addObserver("vehicleSwitch", view_onVehicleSwitch);
    for (bool& e : viewEnabled)
        e = false;
    viewEnabled[VIEW_MENUGRAPHIC] = true;
    viewEnabled[VIEW_MENUBUTTONS] = true;
}

void view_layout(int width, int height)
{
    for (rect_t& r : view_rects)
        r = {0, 0, width, height};
    gamepadActive = false;
}

rect_t view_rect(int nr)
{
    if (nr < 0 || nr >= VIEWCOUNT)
        return {0, 0, 0, 0};
    return view_rects[nr];
}

void view_setBottomInset(int) {}
void view_touchDown(int, int, const int*, const float*, const float*) {}
void view_touchMove(int, int, const int*, const float*, const float*) {}
void view_touchUp(int, int, const int*) {}
void view_touchCancel(int count, int index, const int* ids) { view_touchUp(count, index, ids); }
void view_mouseLook(float, float) {}
void view_key(const char*, bool) {}
void view_update(float) {}
void view_axis(const char*, float) {}
void view_button(const char*, bool) {}
void view_onVehicleSwitch(const char*) {}
