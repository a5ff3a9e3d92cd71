/*
 * Stores debug segments as consecutive end-point pairs in a fixed array and draws them all as
 * GL_LINES in one call; clearing and resetting both just zero the count.
 */
#include "Base/dbgline.h"

namespace {
vec3_t points[DBGLINE_MAX_POINTS];
int count = 0;
} // namespace

void dbgline_add(vec3_t from, vec3_t to)
{
    // count stays even, so this is true only when the array is full.
    if (count > DBGLINE_MAX_POINTS - 1)
        return;
    points[count] = from;
    points[count + 1] = to;
    count += 2;
}

void dbgline_clear() { count = 0; }
void dbgline_reset() { count = 0; }
int dbgline_count() { return count; }
const vec3_t* dbgline_points() { return points; }

void dbgline_draw(renderctx_t* ctx)
{
    if (count == 0)
        return;
    // A fresh stream buffer per draw, deleted afterwards; the stride of 12 bytes is three floats.
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * GLsizeiptr(sizeof(vec3_t)), points, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    // The points are already in world space, so projection times view is the whole transform.
    const Matrix4<float> pv = ctx->camProj * ctx->camView;
    glUniformMatrix4fv(ctx->edgeUniforms.modelcamviewprojmat, 1, GL_FALSE, pv.data);
    glDrawArrays(GL_LINES, 0, count);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &vbo);
}
