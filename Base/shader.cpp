/*
 * Compiles GLSL sources and links them into a program, logging each step. The program name's
 * prefix ("Main", "Shadow", "Sky", "Edge", "Hud") picks which attribute locations are bound before
 * linking and which uniform locations of ctx are filled after it. A name with none of these
 * prefixes gets only "position" at 0 and fills no uniforms.
 */
#include "Base/shader.h"

#include "Base/log.h"

#include <cstring>
#include <vector>

namespace {

// The match is case-sensitive and fixed to the start of the name.
bool hasPrefix(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

} // namespace

bool shader_compile(GLuint* shader, GLenum type, const char* source)
{
    // A null source returns false before any shader is created, so *shader keeps its old value.
    if (!source) {
        logline("ERR Failed to load vertex shader");
        return false;
    }
    *shader = glCreateShader(type);
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);

    GLint logLength = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &logLength);
    // The length counts the terminating NUL, so a value above 1 means real text. It is logged even
    // on success, which shows warnings.
    if (logLength > 1) {
        std::vector<char> text(size_t(logLength) + 1, 0);
        glGetShaderInfoLog(*shader, logLength, nullptr, text.data());
        logline("Shader compile log:\n%s", text.data());
    }
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        // After a failed compile *shader still holds the id of the deleted shader.
        glDeleteShader(*shader);
        return false;
    }
    return true;
}

bool shader_createProgram(const char* name, GLuint* program, const char* vertexSource,
                          const char* fragmentSource, renderctx_t* ctx)
{
    *program = glCreateProgram();

    GLuint vs = 0, fs = 0;
    if (!shader_compile(&vs, GL_VERTEX_SHADER, vertexSource)) {
        logline("ERR Failed to compile vertex shader %s", name);
        return false;
    }
    logline("Compiled vertex shader %s", name);
    if (!shader_compile(&fs, GL_FRAGMENT_SHADER, fragmentSource)) {
        logline("ERR Failed to compile fragment shader %s", name);
        return false;
    }
    logline("Compiled fragment shader %s", name);

    glAttachShader(*program, vs);
    glAttachShader(*program, fs);
    // Attribute locations take effect at the next link, so they must be bound before
    // glLinkProgram.
    glBindAttribLocation(*program, 0, "position");
    if (hasPrefix(name, "Main")) {
        glBindAttribLocation(*program, 1, "surfacenormal");
        glBindAttribLocation(*program, 2, "rgb");
    }
    if (hasPrefix(name, "Hud"))
        glBindAttribLocation(*program, 1, "uv");

    glLinkProgram(*program);
    GLint logLength = 0;
    glGetProgramiv(*program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 1) {
        std::vector<char> text(size_t(logLength) + 1, 0);
        glGetProgramInfoLog(*program, logLength, nullptr, text.data());
        logline("ERR Program link log:\n%s", text.data());
    }
    GLint status = 0;
    glGetProgramiv(*program, GL_LINK_STATUS, &status);
    if (!status) {
        logline("Failed to link program %s", name);
        glDeleteShader(vs);
        glDeleteShader(fs);
        glDeleteProgram(*program);
        *program = 0;
        return false;
    }

    // Uniforms are read only after a good link. A uniform the program lacks gives -1, and GL
    // ignores glUniform calls on -1.
    const GLuint p = *program;
    if (hasPrefix(name, "Main")) {
        auto& u = ctx->mainUniforms;
        u.modelcamviewprojmat = glGetUniformLocation(p, "modelcamviewprojmat");
        u.modellightviewprojmat = glGetUniformLocation(p, "modellightviewprojmat");
        u.modellightviewmat = glGetUniformLocation(p, "modellightviewmat");
        u.basecolour = glGetUniformLocation(p, "basecolour");
        u.lightpos = glGetUniformLocation(p, "lightpos");
        u.lightdir = glGetUniformLocation(p, "lightdir");
        u.shadowmap = glGetUniformLocation(p, "shadowmap");
        u.fogintensity = glGetUniformLocation(p, "fogintensity");
    }
    if (hasPrefix(name, "Shadow"))
        ctx->shadowUniforms.modellightviewprojmat = glGetUniformLocation(p, "modellightviewprojmat");
    if (hasPrefix(name, "Sky"))
        ctx->skyUniforms.modelcamviewprojmat = glGetUniformLocation(p, "modelcamviewprojmat");
    if (hasPrefix(name, "Edge")) {
        ctx->edgeUniforms.modelcamviewprojmat = glGetUniformLocation(p, "modelcamviewprojmat");
        ctx->edgeUniforms.linecolour = glGetUniformLocation(p, "linecolour");
        ctx->edgeUniforms.fogintensity = glGetUniformLocation(p, "fogintensity");
    }
    if (hasPrefix(name, "Hud")) {
        ctx->hudUniforms.texturemap = glGetUniformLocation(p, "texturemap");
        ctx->hudUniforms.translation = glGetUniformLocation(p, "translation");
        ctx->hudUniforms.rotx = glGetUniformLocation(p, "rotx");
        ctx->hudUniforms.roty = glGetUniformLocation(p, "roty");
    }

    // Both shaders are attached here, so deleting them only marks them; GL frees them with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return true;
}
