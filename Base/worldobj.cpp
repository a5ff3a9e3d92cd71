/*
 * Implements the WorldObj draw passes and its replay ring. Each pass multiplies the context's
 * camera or light matrices by transform, uploads the results to the current program's uniforms,
 * binds the model's buffer and draws. The replay methods copy transform into a ring allocated by
 * addReplayBuffer and back out again, and they do nothing until that ring exists.
 */
#include "Base/worldobj.h"

#include "Base/log.h"

#include <cstring>

namespace {

// glUniformMatrix4fv reads these values untransposed, column by column: 0.5 on the diagonal and a
// last column of 0.5, 0.5, 0.5, 1. Each coordinate c therefore becomes 0.5c + 0.5, so -1 maps to 0
// and 1 maps to 1.
Matrix4<float> makeShadowBias()
{
    Matrix4<float> m;
    const float e[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    std::memcpy(m.data, e, sizeof e);
    return m;
}

void uploadMatrix(GLint location, const Matrix4<float>& m) { glUniformMatrix4fv(location, 1, GL_FALSE, m.data); }

// Each vertex is nine floats: position, normal and colour at byte offsets 0, 12 and 24.
const GLsizei TRI_STRIDE = 36;

// Binds the triangle buffer with position, normal and colour at 0, 1, 2.
void bindTriangles(const geomdesc_t* g, bool withNormalAndColour)
{
    glBindBuffer(GL_ARRAY_BUFFER, g->vbos[0]);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, TRI_STRIDE, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(0);
    if (withNormalAndColour) {
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, TRI_STRIDE, reinterpret_cast<const void*>(12));
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, TRI_STRIDE, reinterpret_cast<const void*>(24));
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
    }
}

void unbind(bool withNormalAndColour)
{
    glDisableVertexAttribArray(0);
    if (withNormalAndColour) {
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool hasTriangles(const geomdesc_t* g) { return g && g->numt > 0 && g->vbos[0] != 0; }

} // namespace

const Matrix4<float> WorldObj::shadowBias = makeShadowBias();

WorldObj::WorldObj(const char* name, geomdesc_t* description)
    : name(name), description(description), replayBuffer(nullptr), replayTail(-1), replayHead(-1)
{
    if (description)
        geomdb_add(description);
}

WorldObj::~WorldObj()
{
    delete[] replayBuffer;
    replayBuffer = nullptr;
    replayHead = replayTail = -1;
}

void WorldObj::draw(renderctx_t* ctx)
{
    if (!hasTriangles(description))
        return;
    // The main pass needs three matrices: camera clip space, light clip space with the bias
    // applied, and light view space.
    const Matrix4<float> mvp = (ctx->camProj * ctx->camView) * transform;
    const Matrix4<float> mlvp = ((shadowBias * ctx->lightProj) * ctx->lightView) * transform;
    const Matrix4<float> mlv = ctx->lightView * transform;
    uploadMatrix(ctx->mainUniforms.modelcamviewprojmat, mvp);
    uploadMatrix(ctx->mainUniforms.modellightviewprojmat, mlvp);
    uploadMatrix(ctx->mainUniforms.modellightviewmat, mlv);
    bindTriangles(description, true);
    glDrawArrays(GL_TRIANGLES, 0, 3 * description->numt);
    unbind(true);
}

void WorldObj::drawShadow(renderctx_t* ctx)
{
    if (!hasTriangles(description))
        return;
    // This pass reads only positions and applies no bias.
    uploadMatrix(ctx->shadowUniforms.modellightviewprojmat, (ctx->lightProj * ctx->lightView) * transform);
    bindTriangles(description, false);
    glDrawArrays(GL_TRIANGLES, 0, 3 * description->numt);
    unbind(false);
}

void WorldObj::drawPlain(renderctx_t* ctx)
{
    if (!hasTriangles(description))
        return;
    uploadMatrix(ctx->skyUniforms.modelcamviewprojmat, (ctx->camProj * ctx->camView) * transform);
    bindTriangles(description, true);
    glDrawArrays(GL_TRIANGLES, 0, 3 * description->numt);
    unbind(true);
}

void WorldObj::drawEdges(renderctx_t* ctx)
{
    // Edges use the second buffer, with positions only (12-byte stride) and two vertices per line.
    if (!description || description->numl <= 0 || description->vbos[1] == 0)
        return;
    uploadMatrix(ctx->edgeUniforms.modelcamviewprojmat, (ctx->camProj * ctx->camView) * transform);
    glBindBuffer(GL_ARRAY_BUFFER, description->vbos[1]);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_LINES, 0, 2 * description->numl);
    unbind(false);
}

void WorldObj::onCollision(WorldObj*) {}

void WorldObj::addReplayBuffer()
{
    assert(!replayBuffer);
    replayBuffer = new Matrix4<float>[REPLAY_RING];
    replayHead = replayTail = 0;
}

void WorldObj::recordReplayFrame()
{
    if (!replayBuffer)
        return;
    // replayHead is the next slot to write. When it reaches replayTail, the tail moves one slot
    // past it and the oldest frame is dropped. After 1024 records, head is 0 and tail is 1, which
    // leaves 1023 frames.
    replayBuffer[replayHead] = transform;
    replayHead = (replayHead + 1) % REPLAY_RING;
    if (replayHead == replayTail)
        replayTail = (replayHead + 1) % REPLAY_RING;
}

void WorldObj::setReplayFrame(int offset)
{
    if (!replayBuffer)
        return;
    if (offset > 0)
        offset = 0; // nothing newer than the newest frame exists
    // n counts the frames, wrapped into 0..REPLAY_RING-1. With head 5 and tail 0, offset 0 reads
    // slot 4 and offset -4 reads slot 0. Offset -5 goes past the oldest frame and zeroes the
    // transform.
    const int n = ((replayHead - replayTail) % REPLAY_RING + REPLAY_RING) % REPLAY_RING;
    if (n + offset <= 0) {
        std::memset(transform.data, 0, sizeof transform.data);
        return;
    }
    const int index = ((replayHead + offset - 1) % REPLAY_RING + REPLAY_RING) % REPLAY_RING;
    transform = replayBuffer[index];
}

void WorldObj::setTransformFromOde(const dReal* R, const dReal* pos) { transform = mat4_fromOde(R, pos); }
