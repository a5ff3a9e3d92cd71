/*
 * Draws one cell of the 16 x 16 flag atlas as a two-triangle quad. flag_init makes the vertex
 * buffer and flag_exit deletes it. Each flag_draw rebuilds the six vertices for its cell in the
 * shared array, uploads them to that buffer and draws them. flag_drawForIp only looks up the cell
 * for an address first.
 */
#include "PI/flag.h"

#include "Base/txdb.h"
#include "ip2ostrel/src/ip2ostrel.h"

#include <cassert>

namespace {

// Width and height of one cell in texture coordinates: a cell whose lower-left corner is (0.5,
// 0.25) spans u 0.5 to 0.5625 and v 0.25 to 0.3125.
constexpr float CELL = 0.0625f;   // one cell of the 16 x 16 atlas

GLuint vbo = 0;
int vertexCount = 0;
int vertexBytes = 0;
float vertices[6 * 4];            // x, y, u, v

} // namespace

void flag_init()
{
    glGenBuffers(1, &vbo);
    assert(vbo);
    // Stays 0 until this runs, so a flag_draw before flag_init hands glDrawArrays a count of zero
    // and draws no vertices.
    vertexCount = 6;
    vertexBytes = int(sizeof vertices);
}

void flag_exit()
{
    if (vbo)
        glDeleteBuffers(1, &vbo);
    vbo = 0;
}

void flag_draw(renderctx_t* ctx, const float* translation, const float* rotx, const float* roty, const float* uv)
{
    glActiveTexture(GL_TEXTURE0);
    txdb_bind("flagatlas");

    glUniform2f(ctx->hudUniforms.rotx, rotx[0], rotx[1]);
    glUniform2f(ctx->hudUniforms.roty, roty[0], roty[1]);
    glUniform2f(ctx->hudUniforms.translation, translation[0], translation[1]);
    glUniform1i(ctx->hudUniforms.texturemap, 0);

    const float cu = uv[0];
    const float cv = uv[1];
    // Two triangles, (1,1) (-1,1) (-1,-1) and (-1,-1) (1,-1) (1,1); corner (-1,-1) takes the
    // cell's lower-left uv and corner (1,1) its upper-right.
    const float quad[6 * 4] = {
        1.0f,  1.0f,  cu + CELL, cv + CELL,
        -1.0f, 1.0f,  cu,        cv + CELL,
        -1.0f, -1.0f, cu,        cv,
        -1.0f, -1.0f, cu,        cv,
        1.0f,  -1.0f, cu + CELL, cv,
        1.0f,  1.0f,  cu + CELL, cv + CELL,
    };
    static_assert(sizeof quad == sizeof vertices, "six vertices of x, y, u, v");
    for (int i = 0; i < 6 * 4; ++i)
        vertices[i] = quad[i];

    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, vertices, GL_STATIC_DRAW);
    // The stride of 16 bytes is four floats per vertex: x, y feed attribute 0 from byte 0, and u,
    // v feed attribute 1 from byte 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void flag_drawForIp(uint32_t ip, renderctx_t* ctx, const float* translation, const float* rotx, const float* roty)
{
    float uv[2];
    ip2country(ip, &uv[0], &uv[1]);
    flag_draw(ctx, translation, rotx, roty, uv);
}

GLuint flag_buffer()
{
    return vbo;
}
