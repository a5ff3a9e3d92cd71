// Shadow-map framebuffer.
//
// The off-screen target of the shadow pass: one framebuffer whose only
// attachment is a 512 x 512 depth texture (GL_DEPTH_COMPONENT, unsigned int,
// nearest filtering, clamped). The shell binds it each frame before the
// shadow pass; the main pass samples shdw_depthTexture as its shadow map.
// Created at every controller initialisation, destroyed at every release.
// Main thread only.
#pragma once

#include "Base/glinc.h"

#define SHDW_SIZE 512

extern GLuint shdw_framebuffer;  // 0 = none
extern GLuint shdw_depthTexture; // 0 = none

// True when the framebuffer is complete. Without depth-texture support the
// shadow map cannot exist: that prints "ERR No depth texture support." and
// ends the program.
bool shdw_createFramebuffer(bool supportsDepthTexture);
void shdw_destroyFramebuffer();
void shdw_bindFramebuffer();
