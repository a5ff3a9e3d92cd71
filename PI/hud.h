// HUD: the pause button, the steering and accelerator widgets, the
// camera-select button, the rank icons and the gun sight. Main thread only.
//
// Every widget is a screen quad (quad_draw) placed in the current viewport's
// normalised coordinates; the controller sets the viewport of the widget's
// view and makes the Hud program current (the Edge program for the sight).
// The stick and the handle follow the "steer" and "accelcontrol" messages,
// whatever posted them.
//
// Textures come from the side library "assetshud". A widget whose texture
// did not load is not drawn at all (the game never draws with a texture it
// does not have); each load names the missing ones in one line. Nothing is
// drawn either before the screen quad's buffer exists. A rank outside 0 to
// 7 has no icon and draws nothing.
#pragma once

#include "Base/shader.h"

// Registers the "steer", "accelcontrol" and "vehicleSwitch" observers; all
// widgets shown, settings 0. Once per run.
void hud_init();
// Loads the widget textures and the rank icons; creates the sight's buffer.
// After every controller initialisation (after each resize again).
void hud_load_resources();
// Creates and fills the sight's buffer unless it exists.
void hud_gunsight_init();
// Deletes the sight's buffer, if any.
void hud_gunsight_exit();
// The HUD's release, before the texture database is cleared: the sight's
// buffer goes and the HUD stops drawing the textures it had loaded.
void hud_exit();
// A new world: steer and accelerator shown, both settings 0.
void hud_reset();
// Back to the state at program start, before hud_init: the observers
// unregistered, no texture counted as loaded, the missing pictures not yet
// reported (tests start each case from here). The sight's buffer is
// hud_exit's to delete.
void hud_resetAll();
void hud_onSteer(const char* msg);
void hud_onAccelcontrol(const char* msg);
void hud_onVehicleSwitch(const char* msg);
// Blending enabled, then the widget, while its flag is set.
void hud_draw_pause(renderctx_t* ctx);
void hud_draw_accelerator(renderctx_t* ctx);
void hud_draw_steer(renderctx_t* ctx);
// "camselg" for mode true (turret camera), "camseld" for false.
void hud_draw_camsel(renderctx_t* ctx, bool mode);
// The small icon of rank 0..7 over the half of the viewport centred at x.
void hud_draw_rank(renderctx_t* ctx, int rank, float x);
// The sight's 16 line vertices through the Edge program with an identity
// matrix; the caller sets the line colour.
void hud_draw_gunsight(renderctx_t* ctx);
// Full-viewport pictures that no screen uses: "aim" (while the aim flag is
// set) and "youwin"/"youlose". No library provides them and nothing loads
// them, so these say once that the picture is missing and draw nothing.
void hud_draw_aim(renderctx_t* ctx);
void hud_draw_outcome(renderctx_t* ctx, bool won);

// What the last hud_draw_* call (of the textured widgets) drew, for tests
// and diagnostics: its quads in drawing order, as passed to quad_draw.
struct hud_quad_t {
    const char* texture;
    float translation[2];
    float rotx[2];
    float roty[2];
};
int hud_lastDrawn(const hud_quad_t** quads);
// Whether the last load delivered that texture of "assetshud" (the flag
// drawer's "flagatlas" among them); false after hud_exit.
bool hud_hasTexture(const char* name);
// The sight's buffer (0 when none) and its vertices (16 of x, y, z).
unsigned int hud_gunsightBuffer();
const float* hud_gunsightVertices();
