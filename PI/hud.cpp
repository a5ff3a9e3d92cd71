#include "PI/hud.h"

#include "Base/log.h"
#include "Base/nfy.h"
#include "Base/quad.h"
#include "Base/txdb.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Widget textures, in load order; the last is the country-flag atlas,
// which the flag drawer binds by name.
enum {
    TEX_ACCEL_HANDLE,
    TEX_ACCEL_PANEL,
    TEX_PAUSE,
    TEX_STEER_PANEL,
    TEX_STEER_STICK,
    TEX_CAMSEL_DRIVER,
    TEX_CAMSEL_GUNNER,
    TEX_FLAGATLAS,
    WIDGET_TEXTURES
};
const char* widgetNames[WIDGET_TEXTURES] = {
    "accelerator_handle", "accelerator_panel", "button_pause", "steer_panel",
    "steer_stick",        "camseld",           "camselg",      "flagatlas",
};

constexpr int RANKS = 8;
const char* rankNames[RANKS] = {
    "rank_sm_pvt", "rank_sm_cpl", "rank_sm_sgt", "rank_sm_lt", "rank_sm_cap", "rank_sm_maj", "rank_sm_col", "rank_sm_gen",
};

bool widgetLoaded[WIDGET_TEXTURES];
bool rankLoaded[RANKS];

bool pauseShown = true, aimShown = true, steerShown = true, accelShown = true;
float steerSetting = 0.0f;
float accelSetting = 0.0f;

// The sight: 8 segments in the viewport's normalised coordinates.
constexpr int SIGHT_VERTICES = 16;
constexpr int SIGHT_BYTES = SIGHT_VERTICES * 3 * int(sizeof(float));
static_assert(SIGHT_BYTES == 192, "16 vertices of three floats");
const float sightVertices[SIGHT_VERTICES * 3] = {
    -0.6f, 0.75f,  0.0f, 0.6f, 0.75f,  0.0f, // wide tick above
    -0.3f, 0.5f,   0.0f, 0.3f, 0.5f,   0.0f, //
    -0.3f, 0.25f,  0.0f, 0.3f, 0.25f,  0.0f, //
    -1.0f, 0.0f,   0.0f, 1.0f, 0.0f,   0.0f, // full-width line
    -0.3f, -0.25f, 0.0f, 0.3f, -0.25f, 0.0f, //
    -0.3f, -0.5f,  0.0f, 0.3f, -0.5f,  0.0f, //
    -0.6f, -0.75f, 0.0f, 0.6f, -0.75f, 0.0f, // wide tick below
    0.0f,  1.0f,   0.0f, 0.0f, -1.0f,  0.0f, // full-height line
};
GLuint sightVbo = 0;
int sightCount = 0;
int sightBytes = 0;

hud_quad_t lastQuads[2];
int lastCount = 0;

// The pictures no library provides: said once each, then silently skipped.
bool aimMissingSaid = false, outcomeMissingSaid = false;

// The displayed setting: finite and within -1 to 1, so a stray value
// cannot push the stick or handle off its panel.
float displayed(float v)
{
    if (!std::isfinite(v))
        return 0.0f;
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

// One textured quad of half-size sx x sy centred at (tx, ty); recorded and
// drawn only when its texture loaded and the quad buffer exists.
void drawQuad(renderctx_t* ctx, const char* name, bool loaded, float tx, float ty, float sx, float sy)
{
    if (!loaded || quad_buffer() == 0)
        return;
    hud_quad_t& q = lastQuads[lastCount++];
    q = hud_quad_t{name, {tx, ty}, {sx, 0.0f}, {0.0f, sy}};
    quad_draw(name, ctx, q.translation, q.rotx, q.roty);
}

void drawWidget(renderctx_t* ctx, int tex, float tx, float ty, float sx, float sy)
{
    drawQuad(ctx, widgetNames[tex], widgetLoaded[tex], tx, ty, sx, sy);
}

void fullViewport(renderctx_t* ctx, int tex) { drawWidget(ctx, tex, 0.0f, 0.0f, 1.0f, 1.0f); }

// Loads names from "assetshud", marks which arrived and returns the count.
int load(const char** names, bool* loaded, int n)
{
    unsigned int ids[WIDGET_TEXTURES > RANKS ? WIDGET_TEXTURES : RANKS];
    for (int i = 0; i < n; ++i)
        ids[i] = 0; // untouched when the library does not open
    const int numLoaded = txdb_load("vantor", "assetshud", names, ids, n);
    for (int i = 0; i < n; ++i)
        loaded[i] = ids[i] != 0;
    return numLoaded;
}

// One line naming every texture of names that did not load.
void sayMissing(const char** names, const bool* loaded, int n)
{
    char list[256];
    int len = 0;
    list[0] = 0;
    for (int i = 0; i < n; ++i)
        if (!loaded[i] && len < int(sizeof list))
            len += std::snprintf(list + len, sizeof list - size_t(len), "%s%s", len ? ", " : "", names[i]);
    logline("ERR The HUD has no %s: it draws nothing of them.", list);
}

} // namespace

void hud_init()
{
    pauseShown = aimShown = steerShown = accelShown = true;
    steerSetting = 0.0f;
    accelSetting = 0.0f;
    nfy_addObserver("steer", hud_onSteer);
    nfy_addObserver("accelcontrol", hud_onAccelcontrol);
    nfy_addObserver("vehicleSwitch", hud_onVehicleSwitch);
}

void hud_resetAll()
{
    nfy_removeObserver("steer", hud_onSteer);
    nfy_removeObserver("accelcontrol", hud_onAccelcontrol);
    nfy_removeObserver("vehicleSwitch", hud_onVehicleSwitch);
    for (bool& l : widgetLoaded)
        l = false;
    for (bool& l : rankLoaded)
        l = false;
    pauseShown = aimShown = steerShown = accelShown = true;
    steerSetting = accelSetting = 0.0f;
    lastCount = 0;
    aimMissingSaid = outcomeMissingSaid = false;
}

void hud_load_resources()
{
    const int sz = WIDGET_TEXTURES;
    int numLoaded = load(widgetNames, widgetLoaded, sz);
    if (numLoaded != sz) {
        logline("ERR ASSERT FAILED at %s(%d):  %s", __FILE__, __LINE__, "numLoaded == sz");
        sayMissing(widgetNames, widgetLoaded, sz);
    }
    numLoaded = load(rankNames, rankLoaded, RANKS);
    if (numLoaded != 8) {
        logline("ERR ASSERT FAILED at %s(%d):  %s", __FILE__, __LINE__, "numLoaded == 8");
        sayMissing(rankNames, rankLoaded, RANKS);
    }
    hud_gunsight_init();
}

void hud_gunsight_init()
{
    if (sightVbo != 0)
        return;
    sightCount = SIGHT_VERTICES;
    sightBytes = SIGHT_BYTES;
    glGenBuffers(1, &sightVbo);
    GH_CHECK(sightVbo);
    glBindBuffer(GL_ARRAY_BUFFER, sightVbo);
    glBufferData(GL_ARRAY_BUFFER, sightBytes, sightVertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void hud_gunsight_exit()
{
    if (sightVbo != 0)
        glDeleteBuffers(1, &sightVbo);
    sightVbo = 0;
}

void hud_exit()
{
    hud_gunsight_exit();
    // The texture database is cleared next: nothing loaded is left to draw.
    for (bool& b : widgetLoaded)
        b = false;
    for (bool& b : rankLoaded)
        b = false;
}

void hud_reset()
{
    steerShown = accelShown = true;
    steerSetting = 0.0f;
    accelSetting = 0.0f;
}

void hud_onSteer(const char* msg) { steerSetting = displayed(nfy_getFloat(msg, "setting")); }

void hud_onAccelcontrol(const char* msg) { accelSetting = displayed(nfy_getFloat(msg, "setting")); }

void hud_onVehicleSwitch(const char* msg)
{
    char vehicle[32];
    nfy_getStr(msg, "vehicle", vehicle, sizeof vehicle);
    if (std::strcmp(vehicle, "truck") == 0)
        aimShown = steerShown = accelShown = true;
}

void hud_draw_pause(renderctx_t* ctx)
{
    lastCount = 0;
    if (!pauseShown)
        return;
    glEnable(GL_BLEND);
    fullViewport(ctx, TEX_PAUSE);
}

void hud_draw_accelerator(renderctx_t* ctx)
{
    lastCount = 0;
    if (!accelShown)
        return;
    glEnable(GL_BLEND);
    fullViewport(ctx, TEX_ACCEL_PANEL);
    drawWidget(ctx, TEX_ACCEL_HANDLE, 0.0f, 0.7f * accelSetting, 0.8125f, 0.2f);
}

void hud_draw_steer(renderctx_t* ctx)
{
    lastCount = 0;
    if (!steerShown)
        return;
    glEnable(GL_BLEND);
    fullViewport(ctx, TEX_STEER_PANEL);
    drawWidget(ctx, TEX_STEER_STICK, 0.5f * steerSetting, 0.0f, 0.32f, 0.5f);
}

void hud_draw_camsel(renderctx_t* ctx, bool mode)
{
    lastCount = 0;
    fullViewport(ctx, mode ? TEX_CAMSEL_GUNNER : TEX_CAMSEL_DRIVER);
}

void hud_draw_rank(renderctx_t* ctx, int rank, float x)
{
    lastCount = 0;
    if (rank < 0 || rank >= RANKS)
        return; // no icon for it (a peer may send anything)
    drawQuad(ctx, rankNames[rank], rankLoaded[rank], x, 0.0f, 0.5f, 1.0f);
}

void hud_draw_gunsight(renderctx_t* ctx)
{
    if (sightVbo == 0)
        return;
    const Matrix4<float> identity;
    glUniformMatrix4fv(ctx->edgeUniforms.modelcamviewprojmat, 1, GL_FALSE, identity.data);
    glBindBuffer(GL_ARRAY_BUFFER, sightVbo);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_LINES, 0, sightCount);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Nothing loads "aim", "youwin" or "youlose" (no screen shows them), so
// these two never have their picture: they say so once and draw nothing.
void hud_draw_aim(renderctx_t* ctx)
{
    lastCount = 0;
    if (!aimShown)
        return;
    glEnable(GL_BLEND);
    if (!aimMissingSaid)
        logline("ERR The HUD has no aim texture: it draws no aim picture.");
    aimMissingSaid = true;
}

void hud_draw_outcome(renderctx_t* ctx, bool won)
{
    lastCount = 0;
    if (!outcomeMissingSaid)
        logline("ERR The HUD has no %s texture: it draws no outcome picture.", won ? "youwin" : "youlose");
    outcomeMissingSaid = true;
}

int hud_lastDrawn(const hud_quad_t** quads)
{
    *quads = lastQuads;
    return lastCount;
}

bool hud_hasTexture(const char* name)
{
    for (int i = 0; i < WIDGET_TEXTURES; ++i)
        if (std::strcmp(widgetNames[i], name) == 0)
            return widgetLoaded[i];
    for (int i = 0; i < RANKS; ++i)
        if (std::strcmp(rankNames[i], name) == 0)
            return rankLoaded[i];
    return false;
}

unsigned int hud_gunsightBuffer() { return sightVbo; }

const float* hud_gunsightVertices() { return sightVertices; }
