/*
 * Builds, binds and tears down the shadow pass's depth-only render target, whose two GL handles
 * are globals shared with the draw code. shdw_createFramebuffer returns with no framebuffer bound,
 * so each frame must call shdw_bindFramebuffer before the shadow pass. shdw_destroyFramebuffer
 * resets both handles to 0, so a later create starts from the same state.
 */
#include "Base/shdw.h"

#include "Base/log.h"

#include <cstdlib>

GLuint shdw_framebuffer = 0;
GLuint shdw_depthTexture = 0;

bool shdw_createFramebuffer(bool supportsDepthTexture)
{
    // The framebuffer stays bound through the attachment and the completeness check, since both
    // act on the bound GL_FRAMEBUFFER.
    glGenFramebuffers(1, &shdw_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shdw_framebuffer);

    glGenTextures(1, &shdw_depthTexture);
    glBindTexture(GL_TEXTURE_2D, shdw_depthTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    if (!supportsDepthTexture) {
        logline("ERR No depth texture support.");
        std::fflush(stdout);
        std::exit(1);
    }

    // A null data pointer allocates the depth storage without uploading anything; the shadow pass
    // fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, SHDW_SIZE, SHDW_SIZE, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shdw_depthTexture, 0);

    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        logline("Got a complete shadowFramebuffer object");
        return true;
    }
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        logline("ERR GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        logline("ERR GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT");
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED:
        logline("ERR GL_FRAMEBUFFER_UNSUPPORTED");
        break;
    default:
        logline("ERR UNKNOWN FRAMEBUFFER STATUS %x", status);
        break;
    }
    // The ids stay in the globals on failure, so shdw_destroyFramebuffer still releases them.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    logline("ERR failed to make complete shadowFramebuffer object for shadow %x", status);
    return false;
}

void shdw_destroyFramebuffer()
{
    // A zero handle makes a second call, or one before any create, a no-op.
    if (!shdw_framebuffer)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, shdw_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glDeleteTextures(1, &shdw_depthTexture);
    shdw_depthTexture = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &shdw_framebuffer);
    shdw_framebuffer = 0;
    logline("Destroyed shadow framebufer");
}

void shdw_bindFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, shdw_framebuffer);
    // The viewport must match the depth texture, or the pass would draw at the window's size
    // instead of the map's.
    glViewport(0, 0, SHDW_SIZE, SHDW_SIZE);
}
