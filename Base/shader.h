// Shader programs and the render context.
//
// shader_createProgram compiles a vertex and a fragment shader, links them
// with the attribute locations the draw code assumes (0 "position" always;
// 1 "surfacenormal" and 2 "rgb" for names beginning "Main"; 1 "uv" for names
// beginning "Hud") and writes the program's uniform locations into the block
// of the render context that its name selects, by prefix: "Main", "Shadow"
// (so "ShadowNDT" too), "Sky", "Edge", "Hud". Failures are reported by a
// false result and log lines; nothing here stops the program.
// Main thread only (the GL context's thread).
#pragma once

#include "Base/glinc.h"
#include "Base/vmath.h"

// The one record every draw function receives: this frame's camera and
// light matrices, then the uniform locations of every program (0 before the
// first program is built, -1 for a uniform the linked program lacks).
struct renderctx_t {
    Matrix4<float> camView;
    Matrix4<float> camProj;
    Matrix4<float> lightView;
    Matrix4<float> lightProj;
    struct {
        GLint modelcamviewprojmat;
        GLint modellightviewprojmat;
        GLint modellightviewmat;
        GLint basecolour;
        GLint lightpos;
        GLint lightdir;
        GLint shadowmap;
        GLint fogintensity;
    } mainUniforms;
    struct {
        GLint modellightviewprojmat;
    } shadowUniforms;
    struct {
        GLint modelcamviewprojmat;
    } skyUniforms;
    struct {
        GLint modelcamviewprojmat;
        GLint linecolour;
        GLint fogintensity;
    } edgeUniforms;
    struct {
        GLint texturemap;
        GLint translation;
        GLint rotx;
        GLint roty;
    } hudUniforms;
};

bool shader_compile(GLuint* shader, GLenum type, const char* source);
bool shader_createProgram(const char* name, GLuint* program, const char* vertexSource,
                          const char* fragmentSource, renderctx_t* ctx);
