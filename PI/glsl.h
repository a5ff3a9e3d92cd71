// The game's GLSL programs, each a pair of "#version 100" sources:
//   Hud        textured screen quads (2-D rotation, scale and shift)
//   Main       lit and shadowed solids, all one dark green
//   Shadow     the depth pass into the shadow map (ShadowNDT: the variant
//              for drivers without depth textures, depth in blue)
//   Edge       lines: model edges fading into the green with distance, text,
//              the gun sight
// The controller builds them at every initialisation (shader_createProgram).
#pragma once

extern const char* const glsl_hudVertex;
extern const char* const glsl_hudFragment;
extern const char* const glsl_mainVertex;
extern const char* const glsl_mainFragment;
extern const char* const glsl_shadowVertex;
extern const char* const glsl_shadowFragment;
extern const char* const glsl_shadowNDTFragment;
extern const char* const glsl_edgeVertex;
extern const char* const glsl_edgeFragment;
