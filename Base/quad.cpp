/*
 * Holds one static vertex buffer with a two-triangle square and draws named textures through it,
 * using the Hud program's transform uniforms. quad_init must run before quad_draw, and quad_exit
 * returns the buffer id to 0.
 */
#include "Base/quad.h"

#include "Base/txdb.h"

#include <cassert>

namespace {

// Zero means no buffer; quad_init and quad_exit test it so that repeated calls do nothing.
GLuint vbo = 0;
constexpr GLsizei kVertices = 6;

// Two triangles, four floats a vertex: x, y, u, v.
const float kSquare[kVertices][4] = {
    {1.0f, 1.0f, 1.0f, 1.0f},   {-1.0f, 1.0f, 0.0f, 1.0f}, {-1.0f, -1.0f, 0.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
};

} // namespace

void quad_init()
{
    if (vbo)
        return;
    glGenBuffers(1, &vbo);
    assert(vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof kSquare, kSquare, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void quad_exit()
{
    if (!vbo)
        return;
    glDeleteBuffers(1, &vbo);
    vbo = 0;
}

void quad_draw(const char* texname, renderctx_t* ctx, const float translation[2], const float rotx[2],
               const float roty[2])
{
    glActiveTexture(GL_TEXTURE0);
    txdb_bind(texname);
    glUniform2f(ctx->hudUniforms.rotx, rotx[0], rotx[1]);
    glUniform2f(ctx->hudUniforms.roty, roty[0], roty[1]);
    glUniform2f(ctx->hudUniforms.translation, translation[0], translation[1]);
    // The sampler reads unit 0, the unit made active above before txdb_bind.
    glUniform1i(ctx->hudUniforms.texturemap, 0);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // The stride is 16 bytes. Attribute 0 takes x, y at offset 0 and attribute 1 takes u, v at
    // offset 8, matching the "uv" binding that shader_createProgram makes for Hud programs.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLES, 0, kVertices);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GLuint quad_buffer() { return vbo; }
