// Tutorial: the six-stage overlay that the first start of level 0 runs.
//
// Each stage writes two lines of instruction on the console, moves a
// pointing hand over the part of the screen it is about and demonstrates
// the control by posting the very messages that control posts, so the
// camera orbits, the gun fires and the truck drives while the player reads.
// A "nextTutorialStage" (a tap, space or enter while the tutorial view is
// enabled) moves on; the first frame after the sixth one closes it.
//
// The hands are the textures "handl" and "handr" of the side library
// "assetstut". A hand whose texture did not load is not drawn (the load
// says so once), and nothing is drawn before the screen quad's buffer
// exists; the stages, their texts and their demonstrations run all the
// same.
//
// Main thread only; the messages a frame posts are delivered before
// tutor_draw returns.
#pragma once

#include "Base/shader.h"

// At every controller initialisation, after the console and the texture
// database are ready: stores the window size, loads the hands, registers
// the "nextTutorialStage" observer (once; the bus refuses the repeat) and
// starts again at stage 0. Returns true.
bool tutor_init(int width, int height);
// Back to the state at program start, before any tutor_init: the observer
// unregistered, the shot timer and the drive stage's hand as loaded (tests
// start each case from here). The hands stay in the texture database.
void tutor_reset();
// Observer of "nextTutorialStage": the next stage, with the throttle back
// at 0 and the camera back at orbit 0, elevation 0.22, distance 3.5.
void tutor_onNextStage(const char* msg);
// One frame of the overlay (Hud program current, viewport on the whole
// window): the stage's console lines, its hand and its demonstration.
// Returns true on the frame that ends the tutorial, which also sets it
// back to stage 0.
bool tutor_draw(renderctx_t* ctx, float dt);

// True when frames of the overlay have written on the console since the
// last call (or since tutor_init or tutor_reset); the call forgets it. The
// console is the one the menu describes its entries on, so the controller
// asks when it shows the menu and then prints the description again.
bool tutor_takeConsoleBack();

// The stage: 0 to 5 while the tutorial runs, 6 (or more) once the last
// stage has been left and the closing frame has not come yet.
int tutor_stage();

// The hand the last tutor_draw placed, for tests and diagnostics: its
// texture and the quad as passed to quad_draw (centre, then the axes
// (0.2, 0) and (0, 0.2 width / height)); drawn tells whether it reached
// the screen (its texture loaded and the screen quad exists).
struct tutor_hand_t {
    const char* texture;
    float translation[2];
    float rotx[2];
    float roty[2];
    bool drawn;
};
// False when the last frame placed no hand (stage 3, stage 2 between its
// taps, the closing frame, no frame yet).
bool tutor_lastHand(tutor_hand_t* hand);
