// The shader builder, the game's GLSL programs and the shadow-map target,
// on a real GL context: programs are built through shader_createProgram and
// drawn with small vertex buffers, and the window's pixels are read back.
#include "Base/shader.h"
#include "Base/shdw.h"
#include "PI/glsl.h"
#include "glfixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Checks the shader builder, the game's GLSL programs and the shadow-map target by driving them on
// a live GL context and reading pixels back. The `fields` table ties every uniform location in
// `renderctx_t` to its block and name. Tests fill those locations with the `kUnset` sentinel,
// build a program and then check which locations changed. The `ShaderTest` fixture clears the
// window in SetUp, builds programs with their log captured, loads interleaved vertex buffers and
// draws. It then compares pixels with dark green scaled by a lighting factor. The shadow target is
// module state shared across tests, so TearDown releases it whenever a test left one behind.
bool contains(const std::string& text, const std::string& part)
{
    // A plain free function, so EXPECT_PRED2 prints both the captured output and the text it
    // looked for when the check fails.
    return text.find(part) != std::string::npos;
}

// GL reports -1 for an inactive uniform and a value of 0 or more otherwise, and a
// value-initialised context holds 0. -7 is therefore never a real result, and it shows that a
// location was not written at all.
constexpr GLint kUnset = -7; // a location no GL call hands out

// Tags the uniform block of the context that a location belongs to, so a test can check that
// building one program writes only its own block.
enum class Block { Main, Shadow, Sky, Edge, Hud };

// One row of the location table: the block, the name passed to glGetUniformLocation, and a pointer
// into the context through which tests read and overwrite the location.
struct Field {
    Block block;
    const char* uniform;
    GLint* loc;
};

// Every location of the context, tagged with its block and uniform name.
std::vector<Field> fields(renderctx_t& c)
{
    // The pointers point into `c` and are valid only while it lives. The row order is fixed, so
    // tables built from two contexts line up index by index, and SecondMainOverwritesMainBlockOnly
    // compares them that way.
    return {
        {Block::Main, "modelcamviewprojmat", &c.mainUniforms.modelcamviewprojmat},
        {Block::Main, "modellightviewprojmat", &c.mainUniforms.modellightviewprojmat},
        {Block::Main, "modellightviewmat", &c.mainUniforms.modellightviewmat},
        {Block::Main, "basecolour", &c.mainUniforms.basecolour},
        {Block::Main, "lightpos", &c.mainUniforms.lightpos},
        {Block::Main, "lightdir", &c.mainUniforms.lightdir},
        {Block::Main, "shadowmap", &c.mainUniforms.shadowmap},
        {Block::Main, "fogintensity", &c.mainUniforms.fogintensity},
        {Block::Shadow, "modellightviewprojmat", &c.shadowUniforms.modellightviewprojmat},
        {Block::Sky, "modelcamviewprojmat", &c.skyUniforms.modelcamviewprojmat},
        {Block::Edge, "modelcamviewprojmat", &c.edgeUniforms.modelcamviewprojmat},
        {Block::Edge, "linecolour", &c.edgeUniforms.linecolour},
        {Block::Edge, "fogintensity", &c.edgeUniforms.fogintensity},
        {Block::Hud, "texturemap", &c.hudUniforms.texturemap},
        {Block::Hud, "translation", &c.hudUniforms.translation},
        {Block::Hud, "rotx", &c.hudUniforms.rotx},
        {Block::Hud, "roty", &c.hudUniforms.roty},
    };
}

// Tests call this with kUnset before a build, so that any location the builder writes stands out
// afterwards.
void fillLocations(renderctx_t& c, GLint v)
{
    for (auto& f : fields(c))
        *f.loc = v;
}

// Matrix4 helpers: element (row, column).
Matrix4<float> translation(float x, float y, float z)
{
    // Starts from the default Matrix4, which these tests use as the identity, and sets only the x,
    // y, z of column 3, the part added to a point whose w is 1.
    Matrix4<float> m;
    m.at(0, 3) = x;
    m.at(1, 3) = y;
    m.at(2, 3) = z;
    return m;
}

// Maps the light's clip cube -1..1 onto the shadow map's 0..1.
Matrix4<float> biasMatrix()
{
    // Scale 0.5 on the diagonal plus 0.5 in column 3 gives x' = 0.5x + 0.5: -1 goes to 0, 0 to 0.5
    // and 1 to 1, and the same holds for y and z.
    Matrix4<float> m;
    for (int i = 0; i < 3; ++i) {
        m.at(i, i) = 0.5f;
        m.at(i, 3) = 0.5f;
    }
    return m;
}

// Every vertex lands on the same homogeneous point (x, y, z, w).
Matrix4<float> constantMatrix(float x, float y, float z, float w)
{
    // Every element is zeroed first, so no component of the input vertex reaches the result. Only
    // column 3, multiplied by the vertex w of 1, survives, and every vertex maps to exactly (x, y,
    // z, w).
    Matrix4<float> m;
    for (int i = 0; i < 16; ++i)
        m.data[i] = 0.0f;
    m.at(0, 3) = x;
    m.at(1, 3) = y;
    m.at(2, 3) = z;
    m.at(3, 3) = w;
    return m;
}

std::string rgba(const std::vector<unsigned char>& p)
{
    // Reads four channels, so `p` must hold at least four bytes, as pixel() gives here.
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

class ShaderTest : public GLTest {
protected:
    // Value-initialised, so every location starts at 0 until a build writes it. The Sky check
    // relies on that 0.
    renderctx_t ctx{};

    void SetUp() override
    {
        GLTest::SetUp();
        // When the base fixture failed to set up, no GL call is made.
        if (HasFatalFailure())
            return;
        // Clearing to transparent black means undrawn pixels read (0, 0, 0, 0). The Hud probes
        // expect exactly that value for pixels outside the quad.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The shadow target's ids are module state: release it with this
    // context, so a later test in the same process starts without one.
    void TearDown() override
    {
        // Runs only when a target exists and the context is still alive to delete it. The line
        // printed by destroy is captured so it does not reach the test output.
        if (shdw_framebuffer && context) {
            CaptureStdout();
            shdw_destroyFramebuffer();
            GetCapturedStdout();
        }
        GLTest::TearDown();
    }

    // Builds a program that must succeed; its log lines are swallowed.
    GLuint build(const char* name, const char* vs, const char* fs)
    {
        GLuint prog = 0;
        CaptureStdout();
        // `prog` starts at 0, so a build that never writes the id is caught by the check below.
        // The captured log goes into the failure message.
        const bool ok = shader_createProgram(name, &prog, vs, fs, &ctx);
        const std::string out = GetCapturedStdout();
        // EXPECT rather than ASSERT, so the test goes on and reports its later checks too.
        EXPECT_TRUE(ok) << name << "\n" << out;
        EXPECT_NE(prog, 0u) << name;
        return prog;
    }

    // Puts interleaved floats in a new vertex buffer: attribute i takes
    // sizes[i] consecutive floats of each vertex; the others are off.
    void bindVertices(const std::vector<float>& data, const std::vector<int>& sizes)
    {
        GLuint vbo = 0;
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // The buffer stays bound to GL_ARRAY_BUFFER, and glVertexAttribPointer below records it
        // for each attribute.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        // Stride and offsets count floats. For sizes {3, 3, 3} the stride is 9 floats, and the
        // attributes start at 0, 3 and 6.
        int stride = 0;
        for (int s : sizes)
            stride += s;
        int offset = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            glEnableVertexAttribArray(GLuint(i));
            glVertexAttribPointer(GLuint(i), sizes[i], GL_FLOAT, GL_FALSE, GLsizei(stride * sizeof(float)),
                                  reinterpret_cast<const void*>(offset * sizeof(float)));
            offset += sizes[i];
        }
        // Attributes from sizes.size() up to 3 are switched off, so an array left enabled by an
        // earlier draw with more attributes is not read by this draw.
        for (GLuint i = GLuint(sizes.size()); i < 4; ++i)
            glDisableVertexAttribArray(i);
    }

    bool hasAlpha()
    {
        GLint bits = 0;
        // Alpha bits of the bound framebuffer. When this is 0, the alpha read back does not
        // reflect what the shader wrote, and the alpha checks are skipped.
        glGetIntegerv(GL_ALPHA_BITS, &bits);
        return bits > 0;
    }

    // shdw_createFramebuffer(true) with its log line swallowed.
    bool createShadowTarget()
    {
        CaptureStdout();
        // The success line is captured and shown only if creation fails. The result is returned so
        // callers can ASSERT on it.
        const bool ok = shdw_createFramebuffer(true);
        const std::string out = GetCapturedStdout();
        EXPECT_TRUE(ok) << out;
        return ok;
    }

    // Creates the shadow framebuffer and fills its depth map with one value,
    // leaving the window bound and the map on texture unit 0.
    void shadowMapFilledWith(double depth)
    {
        // An existing target is reused, so a loop over cases refills the same map instead of
        // creating a new one each time.
        if (!shdw_framebuffer) {
            ASSERT_TRUE(createShadowTarget());
        }
        shdw_bindFramebuffer();
        // Clearing sets every texel of the map to `depth`. The clear depth is then put back to
        // 1.0, so later depth clears are unaffected.
        glClearDepth(depth);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        // Binding the shadow target changes the viewport to the map's size, so the window and its
        // W x H viewport are restored before drawing.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, W, H);
        // Unit 0 matches the value 0 that drawMainQuad writes to the shadowmap sampler.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shdw_depthTexture);
    }

    // Draws a window-filling quad at z = 0 with the Main program: one normal
    // and one vertex colour for all four corners.
    void drawMainQuad(GLuint prog, const Matrix4<float>& lightView, const Matrix4<float>& lightViewProj,
                      vec3_t normal, vec3_t colour)
    {
        glUseProgram(prog);
        const Matrix4<float> identity;
        // With an identity camera the corners (+-1, +-1, 0) already lie in clip space, so the quad
        // covers the whole window.
        glUniformMatrix4fv(ctx.mainUniforms.modelcamviewprojmat, 1, GL_FALSE, identity.data);
        glUniformMatrix4fv(ctx.mainUniforms.modellightviewprojmat, 1, GL_FALSE, lightViewProj.data);
        glUniformMatrix4fv(ctx.mainUniforms.modellightviewmat, 1, GL_FALSE, lightView.data);
        glUniform1i(ctx.mainUniforms.shadowmap, 0);
        std::vector<float> v;
        // In strip order (-1,-1), (1,-1), (-1,1), (1,1), the four corners make two triangles that
        // tile the square.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (auto& c : corners)
            v.insert(v.end(), {c[0], c[1], 0.0f, normal.x, normal.y, normal.z, colour.x, colour.y, colour.z});
        // Nine floats per vertex: position, normal and colour go to attributes 0, 1 and 2, the
        // slots the Main bindings use.
        bindVertices(v, {3, 3, 3});
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // Checks the pixel at (x, y) is `factor` x dark green (alpha scaled too).
    void expectDarkGreenTimes(int x, int y, double factor, const std::string& what)
    {
        const auto p = pixel(x, y);
        // For example, factor 0.6 gives g = 255 x 0.25 x 0.6 = 38.25, and the pixel must be within
        // 2.5 of it.
        const double g = 255.0 * 0.25 * factor;
        EXPECT_EQ(p[0], 0) << what << " at " << x << "," << y << " " << rgba(p);
        EXPECT_NEAR(p[1], g, 2.5) << what << " at " << x << "," << y << " " << rgba(p);
        EXPECT_EQ(p[2], 0) << what << " at " << x << "," << y << " " << rgba(p);
        if (hasAlpha()) {
            // Alpha is expected at 255 x factor, capped at 255, so any factor of 1 or more reads
            // as fully opaque.
            EXPECT_NEAR(p[3], std::min(255.0, 255.0 * factor), 2.5) << what << " " << rgba(p);
        }
    }
};

// ---------------------------------------------------------------------------
// Building the game's programs

struct ProgramCase {
    const char* name;
    // Holds the address of each glsl_ string variable, and the source is read through it when the
    // case runs.
    const char* const* vs;
    const char* const* fs;
    Block block;
    // Names of uniforms whose location may come back as -1 instead of 0 or more.
    std::vector<const char*> mayBeUnused; // uniforms GLSL may drop
    // Attribute name and the location it must have after linking.
    std::vector<std::pair<const char*, GLint>> attributes;
};

const std::vector<ProgramCase>& programCases()
{
    // Built once, on the first call.
    static const std::vector<ProgramCase> cases = {
        {"Hud", &glsl_hudVertex, &glsl_hudFragment, Block::Hud, {}, {{"position", 0}, {"uv", 1}}},
        {"Main",
         &glsl_mainVertex,
         &glsl_mainFragment,
         Block::Main,
         {"basecolour", "lightpos", "lightdir", "fogintensity"},
         {{"position", 0}, {"surfacenormal", 1}}},
        {"Shadow", &glsl_shadowVertex, &glsl_shadowFragment, Block::Shadow, {}, {{"position", 0}}},
        {"ShadowNDT", &glsl_shadowVertex, &glsl_shadowNDTFragment, Block::Shadow, {}, {{"position", 0}}},
        {"Edge", &glsl_edgeVertex, &glsl_edgeFragment, Block::Edge, {}, {{"position", 0}}},
    };
    return cases;
}

TEST_F(ShaderTest, GameProgramsLinkAndFillOnlyTheirOwnBlock)
{
    for (const auto& pc : programCases()) {
        SCOPED_TRACE(pc.name);
        // Every location is reset per case, so only the current build can have written one.
        fillLocations(ctx, kUnset);
        CaptureStdout();
        GLuint prog = 0;
        const bool ok = shader_createProgram(pc.name, &prog, *pc.vs, *pc.fs, &ctx);
        const std::string out = GetCapturedStdout();
        ASSERT_TRUE(ok) << out;
        ASSERT_NE(prog, 0u);
        EXPECT_PRED2(contains, out, (std::string("Compiled vertex shader ") + pc.name + "\n"));
        EXPECT_PRED2(contains, out, (std::string("Compiled fragment shader ") + pc.name + "\n"));
        // The vertex line must come before the fragment line in the log.
        EXPECT_LT(out.find("Compiled vertex shader"), out.find("Compiled fragment shader"));

        GLint linked = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        // The shader objects were flagged for deletion; they stay attached.
        GLint attached = 0;
        glGetProgramiv(prog, GL_ATTACHED_SHADERS, &attached);
        // Two shaders are still attached, which shows they were attached before being flagged for
        // deletion.
        EXPECT_EQ(attached, 2);

        for (const auto& f : fields(ctx)) {
            if (f.block != pc.block) {
                EXPECT_EQ(*f.loc, kUnset) << "touched " << f.uniform << " of another block";
                continue;
            }
            // The builder must have stored exactly what GL reports for the same name.
            EXPECT_EQ(*f.loc, glGetUniformLocation(prog, f.uniform)) << f.uniform;
            bool optional = false;
            for (const char* u : pc.mayBeUnused)
                optional = optional || std::string(u) == f.uniform;
            // Required uniforms must be active, at 0 or more. For Main, "basecolour", "lightpos",
            // "lightdir" and "fogintensity" may also be -1.
            EXPECT_GE(*f.loc, optional ? -1 : 0) << f.uniform;
        }
        for (const auto& a : pc.attributes)
            EXPECT_EQ(glGetAttribLocation(prog, a.first), a.second) << a.first;
        if (pc.block == Block::Main) {
            // "rgb" does not reach the output, so the linker may drop it;
            // when it stays active it must sit where the draw code puts it.
            const GLint rgb = glGetAttribLocation(prog, "rgb");
            EXPECT_TRUE(rgb == 2 || rgb == -1) << "rgb at " << rgb;
        }
        // Any GL error raised during the build shows up here.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(ShaderTest, SecondMainOverwritesMainBlockOnly)
{
    // Builds one program of each block except Sky. The context is shared, so each build writes
    // into the same `ctx`.
    build("Hud", glsl_hudVertex, glsl_hudFragment);
    build("Main", glsl_mainVertex, glsl_mainFragment);
    build("Shadow", glsl_shadowVertex, glsl_shadowFragment);
    build("Edge", glsl_edgeVertex, glsl_edgeFragment);
    // No program named "Sky" is built: its location keeps the initial 0.
    EXPECT_EQ(ctx.skyUniforms.modelcamviewprojmat, 0);

    // As after a window resize: Main again, over a block that is stale.
    renderctx_t before = ctx;
    for (auto& f : fields(ctx))
        if (f.block == Block::Main)
            *f.loc = kUnset;
    // Main is rebuilt over locations set to kUnset, so only fresh writes can match GL's answers
    // afterwards.
    const GLuint second = build("Main", glsl_mainVertex, glsl_mainFragment);

    const auto now = fields(ctx);
    const auto was = fields(before);
    // Main rows must hold the new program's locations, and every other row must equal the copy.
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i].block == Block::Main) {
            EXPECT_EQ(*now[i].loc, glGetUniformLocation(second, now[i].uniform)) << now[i].uniform;
        } else {
            EXPECT_EQ(*now[i].loc, *was[i].loc) << now[i].uniform << " was touched";
        }
    }
}

// The bindings follow the name's prefix, whatever the sources declare: a
// vertex shader that uses every attribute shows where each one went.
TEST_F(ShaderTest, AttributeBindingsFollowTheNamePrefix)
{
    // The output sums every attribute, so the linker keeps all four active and each one's location
    // can be queried.
    const char* vs = R"(#version 100
attribute vec4 position;
attribute vec4 surfacenormal;
attribute vec4 rgb;
attribute vec2 uv;
void main()
{
    gl_Position = position + surfacenormal + rgb + vec4(uv, 0.0, 0.0);
}
)";
    const char* fs = R"(#version 100
precision mediump float;
void main() { gl_FragColor = vec4(1.0); }
)";
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, GLint>> bound;
    };
    // Names beginning "Main" bind three attributes and names beginning "Hud" two; any other name
    // binds only position. "MainAgain" and "HudFlag" show that the prefix is what counts.
    // Attributes not listed are not checked.
    const Case cases[] = {
        {"Main", {{"position", 0}, {"surfacenormal", 1}, {"rgb", 2}}},
        {"MainAgain", {{"position", 0}, {"surfacenormal", 1}, {"rgb", 2}}},
        {"Hud", {{"position", 0}, {"uv", 1}}},
        {"HudFlag", {{"position", 0}, {"uv", 1}}},
        {"Edge", {{"position", 0}}},
        {"Shadow", {{"position", 0}}},
        {"ShadowNDT", {{"position", 0}}},
        {"Anything", {{"position", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GLuint prog = build(c.name, vs, fs);
        for (const auto& b : c.bound)
            EXPECT_EQ(glGetAttribLocation(prog, b.first), b.second) << b.first;
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(ShaderTest, CompileFailuresReturnFalseAndKeepTheProgramId)
{
    // Uses an undeclared name, so the vertex stage fails to compile.
    const char* badVertex = "#version 100\nvoid main() { gl_Position = undeclared; }\n";
    // A syntax error, so the fragment stage fails to compile.
    const char* badFragment = "#version 100\nprecision mediump float;\nvoid main() { gl_FragColor = 1 +; }\n";
    struct Case {
        const char* what;
        const char* vs;
        const char* fs;
        std::vector<std::string> lines; // in this order
        bool vertexCompiled;
    };
    // Lines are given in the order the log must show them. A missing fragment source is expected
    // to print the same "load vertex shader" line as a missing vertex one.
    const Case cases[] = {
        {"vertex does not compile", badVertex, glsl_edgeFragment,
         {"Shader compile log:\n", "ERR Failed to compile vertex shader Broken\n"}, false},
        {"fragment does not compile", glsl_edgeVertex, badFragment,
         {"Compiled vertex shader Broken\n", "Shader compile log:\n",
          "ERR Failed to compile fragment shader Broken\n"},
         true},
        {"no vertex source", nullptr, glsl_edgeFragment,
         {"ERR Failed to load vertex shader\n", "ERR Failed to compile vertex shader Broken\n"}, false},
        // The same words for a missing fragment source.
        {"no fragment source", glsl_edgeVertex, nullptr,
         {"Compiled vertex shader Broken\n", "ERR Failed to load vertex shader\n",
          "ERR Failed to compile fragment shader Broken\n"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillLocations(ctx, kUnset);
        // A sentinel id: finding a different value shows that the builder wrote its new program id
        // before the failure.
        GLuint prog = 12345;
        CaptureStdout();
        const bool ok = shader_createProgram("Broken", &prog, c.vs, c.fs, &ctx);
        const std::string out = GetCapturedStdout();
        EXPECT_FALSE(ok);
        // The program object made first stays in the caller's variable.
        EXPECT_NE(prog, 12345u);
        EXPECT_TRUE(glIsProgram(prog)) << prog;
        // `at` moves past each line that is found, so every line must appear after the one before
        // it.
        size_t at = 0;
        for (const auto& line : c.lines) {
            const size_t found = out.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "in:\n" << out;
            if (found != std::string::npos)
                at = found + line.size();
        }
        // Only the vertex-stage failure cases skip the "Compiled vertex shader" line. A fragment
        // shader never compiles in any of these cases.
        EXPECT_EQ(out.find("Compiled vertex shader") != std::string::npos, c.vertexCompiled) << out;
        EXPECT_EQ(out.find("Compiled fragment shader"), std::string::npos) << out;
        // A build that fails must leave every location untouched.
        for (const auto& f : fields(ctx))
            EXPECT_EQ(*f.loc, kUnset) << f.uniform;
    }
}

TEST_F(ShaderTest, CompileDeletesAFailedShaderAndKeepsAGoodOne)
{
    GLuint good = 0;
    CaptureStdout();
    // A good source leaves a live shader object of the requested type in `good`.
    EXPECT_TRUE(shader_compile(&good, GL_FRAGMENT_SHADER, glsl_mainFragment));
    GetCapturedStdout();
    ASSERT_NE(good, 0u);
    EXPECT_TRUE(glIsShader(good));
    GLint type = 0;
    glGetShaderiv(good, GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_FRAGMENT_SHADER);

    GLuint bad = 0;
    CaptureStdout();
    // A bad source still writes an id into `bad`, but that shader is deleted, so glIsShader is
    // false.
    EXPECT_FALSE(shader_compile(&bad, GL_VERTEX_SHADER, "#version 100\nvoid main() { nonsense }\n"));
    const std::string out = GetCapturedStdout();
    EXPECT_PRED2(contains, out, ("Shader compile log:\n"));
    ASSERT_NE(bad, 0u);
    EXPECT_FALSE(glIsShader(bad));

    GLuint none = 77;
    CaptureStdout();
    // A null source returns false before any id is written, so `none` keeps 77, and only the load
    // error is printed.
    EXPECT_FALSE(shader_compile(&none, GL_FRAGMENT_SHADER, nullptr));
    EXPECT_EQ(GetCapturedStdout(), "ERR Failed to load vertex shader\n");
    EXPECT_EQ(none, 77u);
}

TEST_F(ShaderTest, CompilerWarningsArePrintedOnSuccess)
{
    // Mesa warns about a variable read before it is written. Its shader
    // cache skips the compiler, and so the warning, for a source it has
    // seen before: a comment makes this source new on every run.
    const std::string source =
        "#version 100\n// " +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
        std::to_string(getpid()) +
        "\nprecision mediump float;\nvoid main() { float x; gl_FragColor = vec4(x); }\n";
    // Points into `source`, which outlives every use below.
    const char* warns = source.c_str();
    GLuint sh = 0;
    CaptureStdout();
    const bool ok = shader_compile(&sh, GL_FRAGMENT_SHADER, warns);
    const std::string out = GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(glIsShader(sh));
    GLint logLength = 0;
    glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &logLength);
    // A length of 1 or less means the log is empty or holds only its terminator, so there is no
    // warning to check.
    if (logLength <= 1)
        GTEST_SKIP() << "this compiler gives no warning here";
    // One extra zero byte keeps the buffer terminated even if the log fills logLength exactly.
    std::vector<char> log(size_t(logLength) + 1, 0);
    glGetShaderInfoLog(sh, logLength, nullptr, log.data());
    // On success the builder must still print the header followed by the driver's full log text.
    EXPECT_PRED2(contains, out, (std::string("Shader compile log:\n") + log.data()));
}

TEST_F(ShaderTest, LinkFailuresReleaseTheProgram)
{
    // Reads a varying `foo` that each vertex shader below either omits or declares as another
    // type, so both stages compile and only the link fails.
    const char* fsReadsFoo = R"(#version 100
precision mediump float;
varying float foo;
void main() { gl_FragColor = vec4(foo); }
)";
    const char* vsNoFoo = R"(#version 100
attribute vec4 position;
void main() { gl_Position = position; }
)";
    const char* vsFooVec2 = R"(#version 100
attribute vec4 position;
varying vec2 foo;
void main() { gl_Position = position; foo = position.xy; }
)";
    const struct {
        const char* what;
        const char* vs;
    } cases[] = {
        {"varying never written", vsNoFoo},
        {"varying declared with another type", vsFooVec2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fillLocations(ctx, kUnset);
        GLuint prog = 12345;
        CaptureStdout();
        // The "Main" prefix gives this program the Main attribute bindings, and the program id is
        // sentinel-checked as in the compile-failure cases.
        const bool ok = shader_createProgram("MainBroken", &prog, c.vs, fsReadsFoo, &ctx);
        const std::string out = GetCapturedStdout();
        EXPECT_FALSE(ok);
        // Unlike a compile failure, a link failure leaves 0 in the caller's variable.
        EXPECT_EQ(prog, 0u);
        EXPECT_PRED2(contains, out, ("Compiled vertex shader MainBroken\n"));
        EXPECT_PRED2(contains, out, ("Compiled fragment shader MainBroken\n"));
        EXPECT_PRED2(contains, out, ("ERR Program link log:\n"));
        EXPECT_PRED2(contains, out, ("Failed to link program MainBroken\n"));
        // The link log header must come before the failure line.
        EXPECT_LT(out.find("ERR Program link log:"), out.find("Failed to link program"));
        for (const auto& f : fields(ctx))
            EXPECT_EQ(*f.loc, kUnset) << f.uniform;
    }
}

// ---------------------------------------------------------------------------
// Main: lighting and shadow

struct LightCase {
    const char* what;
    Matrix4<float> lightView;
    vec3_t normal;
    vec3_t rgb;
    // The cosine the test expects between the normal and the direction to the light eye. The
    // expected brightness factor is derived from it.
    double incidence;
};

Matrix4<float> turnedAround(float distance)
{
    // Half a turn about y, then pushed `distance` in front of the light.
    Matrix4<float> m = translation(0, 0, -distance);
    // Together with the translation this gives diag(-1, 1, -1) plus z - d. A corner (x, y, 0) goes
    // to (-x, y, -d), and a normal (0, 0, 1) becomes (0, 0, -1).
    m.at(0, 0) = -1.0f;
    m.at(2, 2) = -1.0f;
    return m;
}

Matrix4<float> onAxis(float distance)
{
    // x and y flattened onto the light's axis, then pushed in front of it.
    Matrix4<float> m = translation(0, 0, -distance);
    // With x and y zeroed, every corner maps to (0, 0, -d).
    m.at(0, 0) = 0.0f;
    m.at(1, 1) = 0.0f;
    return m;
}

TEST_F(ShaderTest, MainLightsByIncidenceTowardTheLightEye)
{
    const GLuint prog = build("Main", glsl_mainVertex, glsl_mainFragment);
    // The quad's corners are (+-1, +-1, 0): pushed d in front of the light,
    // every corner sees the light eye at cos = d / sqrt(d^2 + 3) (the w of 1
    // counts in the length).
    auto inc = [](double d) { return d / std::sqrt(d * d + 3.0); };
    const LightCase cases[] = {
        {"head-on, far", translation(0, 0, -100), {0, 0, 1}, {1, 0, 1}, inc(100)},
        {"head-on, near", translation(0, 0, -1), {0, 0, 1}, {0, 0, 0}, 0.5},
        {"head-on, mid", translation(0, 0, -3), {0, 0, 1}, {1, 1, 1}, inc(3)},
        // Every corner on the light's axis, one unit away: only the w of 1
        // keeps the incidence below 1.
        {"on the axis, unit distance", onAxis(1), {0, 0, 1}, {0, 1, 0}, 1.0 / std::sqrt(2.0)},
        {"facing away", translation(0, 0, -100), {0, 0, -1}, {1, 0, 0}, 0.0},
        {"light view turns it away", turnedAround(100), {0, 0, 1}, {0, 0, 1}, 0.0},
        {"light view turns it toward", turnedAround(100), {0, 0, -1}, {1, 0, 1}, inc(100)},
    };
    // The map is cleared to depth 1, so the shadow test never succeeds and only the incidence
    // changes the brightness.
    shadowMapFilledWith(1.0); // nothing stored: no shadow anywhere
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        drawMainQuad(prog, c.lightView, biasMatrix(), c.normal, c.rgb);
        // Factor 0.6 with no incidence, rising to 1.15 head-on. For example, d = 3 gives 0.6 +
        // 0.55 x 0.866 = 1.076.
        const double factor = 0.6 + 0.55 * c.incidence;
        // The window centre and points near three corners, so the whole quad is checked, not only
        // its middle.
        for (auto xy : {std::pair<int, int>{32, 32}, {3, 3}, {60, 5}, {8, 59}})
            expectDarkGreenTimes(xy.first, xy.second, factor, c.what);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderTest, MainIgnoresVertexColoursAndUnusedUniforms)
{
    const GLuint prog = build("Main", glsl_mainVertex, glsl_mainFragment);
    shadowMapFilledWith(1.0);
    std::vector<std::vector<unsigned char>> seen;
    const vec3_t colours[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}};
    for (const auto& rgb : colours) {
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(prog);
        // Uploads to uniforms that do not reach the output change nothing.
        const float v = rgb.x;
        glUniform4f(ctx.mainUniforms.basecolour, v, 1 - v, v, 1);
        glUniform4f(ctx.mainUniforms.lightpos, 5 * v, 0, -3, 1);
        glUniform4f(ctx.mainUniforms.lightdir, 0, v, 1, 0);
        glUniform1f(ctx.mainUniforms.fogintensity, 10 * v);
        // Same light view and normal on every pass; only the vertex colour and the uploaded
        // uniforms differ between passes.
        drawMainQuad(prog, translation(0, 0, -3), biasMatrix(), {0, 0, 1}, rgb);
        seen.push_back(pixel(32, 32));
    }
    // Every pass must give the same centre pixel as the first one.
    for (const auto& p : seen)
        EXPECT_EQ(p, seen[0]) << rgba(p) << " vs " << rgba(seen[0]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The shadow decision for one fragment: map depth against the fragment's
// shadow-coordinate depth, only inside the map.
TEST_F(ShaderTest, MainShadowDecision)
{
    const GLuint prog = build("Main", glsl_mainVertex, glsl_mainFragment);
    struct Case {
        const char* what;
        double mapDepth;
        // Passed through constantMatrix, so every fragment of the quad gets this one coordinate.
        float sx, sy, sz, sw; // shadow coordinate of every fragment
        bool shadowed;
    };
    // In all cases the expectations follow one rule: a fragment is shadowed when x and y lie
    // within 0..1, map corners included, and the stored depth is not above z / w. Equal depths, as
    // at 1 and 0, count as shadowed.
    const Case cases[] = {
        {"behind the stored depth", 0.25, 0.5f, 0.5f, 0.5f, 1.0f, true},
        {"in front of the stored depth", 1.0, 0.5f, 0.5f, 0.5f, 1.0f, false},
        {"just in front of depth 1", 1.0, 0.5f, 0.5f, 0.99f, 1.0f, false},
        {"at depth 1 exactly", 1.0, 0.5f, 0.5f, 1.0f, 1.0f, true},
        {"at depth 0 exactly", 0.0, 0.5f, 0.5f, 0.0f, 1.0f, true},
        // z is divided by w (0.5 against 0.75), x and y are not.
        {"z divided by w", 0.75, 0.5f, 0.5f, 1.0f, 2.0f, false},
        {"z divided by w, behind", 0.25, 0.5f, 0.5f, 1.0f, 2.0f, true},
        {"map corner 0,0", 0.0, 0.0f, 0.0f, 0.5f, 1.0f, true},
        {"map corner 1,1", 0.0, 1.0f, 1.0f, 0.5f, 1.0f, true},
        {"left of the map", 0.0, -0.05f, 0.5f, 0.5f, 1.0f, false},
        {"right of the map", 0.0, 1.05f, 0.5f, 0.5f, 1.0f, false},
        {"below the map", 0.0, 0.5f, -0.05f, 0.5f, 1.0f, false},
        {"above the map", 0.0, 0.5f, 1.05f, 0.5f, 1.0f, false},
        {"far outside", 0.0, 3.0f, -2.0f, 0.5f, 1.0f, false},
    };
    // The lit factor for d = 100: 0.6 + 0.55 x 0.99985 = 1.1499, which expectDarkGreenTimes turns
    // into green of about 73.3.
    const double lit = 0.6 + 0.55 * 100.0 / std::sqrt(100.0 * 100.0 + 3.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shadowMapFilledWith(c.mapDepth);
        glClear(GL_COLOR_BUFFER_BIT);
        drawMainQuad(prog, translation(0, 0, -100), constantMatrix(c.sx, c.sy, c.sz, c.sw), {0, 0, 1},
                     {1, 1, 1});
        // Checked at the centre and near the top-left corner, since every fragment shares one
        // shadow coordinate.
        expectDarkGreenTimes(32, 32, c.shadowed ? 0.6 : lit, c.what);
        expectDarkGreenTimes(5, 60, c.shadowed ? 0.6 : lit, c.what);
    }
    // A face turned from the light is 0.6 x, in shadow or not.
    for (double mapDepth : {0.0, 1.0}) {
        shadowMapFilledWith(mapDepth);
        glClear(GL_COLOR_BUFFER_BIT);
        drawMainQuad(prog, translation(0, 0, -100), constantMatrix(0.5f, 0.5f, 0.5f, 1.0f), {0, 0, -1},
                     {1, 1, 1});
        expectDarkGreenTimes(32, 32, 0.6, "facing away, map " + std::to_string(mapDepth));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The frame's two passes: the Shadow program stores an occluder over the
// left half of the light's view; the Main pass then darkens exactly there.
TEST_F(ShaderTest, ShadowPassThenMainPassDarkensTheOccludedHalf)
{
    // The Shadow program writes the map and the Main program reads it, so both are built against
    // the same context.
    const GLuint shadow = build("Shadow", glsl_shadowVertex, glsl_shadowFragment);
    const GLuint mainProg = build("Main", glsl_mainVertex, glsl_mainFragment);
    ASSERT_TRUE(createShadowTarget());

    shdw_bindFramebuffer();
    // The clear depth is 1.0 here, so the map starts empty before the occluder is drawn.
    glClear(GL_DEPTH_BUFFER_BIT);
    // GL writes depth only while the depth test is enabled, so without this the occluder would
    // store nothing.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(shadow);
    const Matrix4<float> lightClip; // the light's clip space is the object space
    glUniformMatrix4fv(ctx.shadowUniforms.modellightviewprojmat, 1, GL_FALSE, lightClip.data);
    // Occluder: x in -1..0 at clip z -0.5 (window depth 0.25).
    bindVertices({-1, -1, -0.5f, 0, -1, -0.5f, -1, 1, -0.5f, 0, 1, -0.5f}, {3});
    // Window depth is (z + 1) / 2, so clip z -0.5 stores 0.25, and only over the texels of the
    // left half.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Switched off again before the Main pass, which draws into the window without a depth test.
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, W, H);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shdw_depthTexture);
    glClear(GL_COLOR_BUFFER_BIT);
    // The receiver at z 0 (depth 0.5 in the map's terms), lit head-on.
    drawMainQuad(mainProg, translation(0, 0, -100), biasMatrix() * lightClip, {0, 0, 1}, {1, 1, 1});
    const double lit = 0.6 + 0.55 * 100.0 / std::sqrt(100.0 * 100.0 + 3.0);
    // Columns 4 and 28 lie in the left half and 36 and 60 in the right. The border between the
    // halves is not probed.
    for (int y : {4, 32, 60}) {
        expectDarkGreenTimes(4, y, 0.6, "occluded");
        expectDarkGreenTimes(28, y, 0.6, "occluded");
        expectDarkGreenTimes(36, y, lit, "open");
        expectDarkGreenTimes(60, y, lit, "open");
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Drawn into a colour buffer, the depth passes show what they write.
TEST_F(ShaderTest, ShadowProgramsWriteWindowDepth)
{
    // `green` is the green channel each fragment shader is expected to write; blue must carry the
    // window depth.
    const struct {
        const char* name;
        const char* fs;
        int green;
    } cases[] = {
        {"Shadow", glsl_shadowFragment, 255},
        {"ShadowNDT", glsl_shadowNDTFragment, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GLuint prog = build(c.name, glsl_shadowVertex, c.fs);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(prog);
        const Matrix4<float> identity;
        glUniformMatrix4fv(ctx.shadowUniforms.modellightviewprojmat, 1, GL_FALSE, identity.data);
        // Clip z 0.5: window depth 0.75.
        bindVertices({-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f}, {3});
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const auto p = pixel(32, 32);
        EXPECT_EQ(p[0], 0) << rgba(p);
        EXPECT_EQ(p[1], c.green) << rgba(p);
        EXPECT_NEAR(p[2], 0.75 * 255, 1.5) << rgba(p);
        if (hasAlpha()) {
            // Both programs are expected to write full alpha.
            EXPECT_EQ(p[3], 255) << rgba(p);
        }
    }
}

// ---------------------------------------------------------------------------
// Edge: lines fading with clip depth

// Clip coordinates (x W, y W, Z, W): the window position stays put while the
// clip z is Z.
Matrix4<float> clipDepthMatrix(float z, float w)
{
    // Scaling x and y by w cancels in the perspective divide, so the window position stays as
    // drawn. Zeroing the z column makes clip z the constant Z, whatever the vertex z is. For
    // example, (1000, 2000) gives clip z 1000 with w 2000.
    Matrix4<float> m;
    m.at(0, 0) = w;
    m.at(1, 1) = w;
    m.at(2, 2) = 0.0f;
    m.at(2, 3) = z;
    m.at(3, 3) = w;
    return m;
}

TEST_F(ShaderTest, EdgeLinesFadeWithTheLogOfClipDepth)
{
    const GLuint prog = build("Edge", glsl_edgeVertex, glsl_edgeFragment);
    const float lc[4] = {1.0f, 0.8f, 0.4f, 1.0f};
    // e as a float, so the powers below give clip depths with known natural logs.
    const float e = float(std::exp(1.0));
    struct Case {
        const char* what;
        Matrix4<float> m;
        float fog;
        double attenuation;
    };
    // The expected attenuation follows fog x ln(clip z), clamped to 0..1. z = e^2.5 with fog 0.2
    // gives 0.5; z = e gives 0.2; ln 149 is about 5.004, which gives 1.0008 and clamps to 1. A
    // clip z below 1, including the identity matrix's 0.5, has a negative log and gives 0. A
    // negative clip z and a fog of 0 also give 0.
    const Case cases[] = {
        {"no fog, far away", clipDepthMatrix(1000, 2000), 0.0f, 0.0},
        {"identity matrix, strong fog", Matrix4<float>(), 5.0f, 0.0},
        {"clip z below 1", clipDepthMatrix(0.9f, 2), 0.2f, 0.0},
        {"behind: negative clip z", clipDepthMatrix(-100, 200), 0.2f, 0.0},
        {"half way: z = e^2.5", clipDepthMatrix(std::pow(e, 2.5f), 20), 0.2f, 0.5},
        {"z = e", clipDepthMatrix(e, 10), 0.2f, 0.2},
        {"at e^(1/0.2)", clipDepthMatrix(149, 300), 0.2f, 1.0},
        {"beyond: capped at 1", clipDepthMatrix(5000, 6000), 0.2f, 1.0},
    };
    // A horizontal line through the centres of pixel row 32.
    const float y = 32.5f / 32.0f - 1.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(prog);
        glUniformMatrix4fv(ctx.edgeUniforms.modelcamviewprojmat, 1, GL_FALSE, c.m.data);
        glUniform4fv(ctx.edgeUniforms.linecolour, 1, lc);
        glUniform1f(ctx.edgeUniforms.fogintensity, c.fog);
        // The line runs from x -0.9 to 0.9, so probes at x 12, 32 and 52 fall on it.
        bindVertices({-0.9f, y, 0.5f, 0.9f, y, 0.5f}, {3});
        glDrawArrays(GL_LINES, 0, 2);
        // The colour the line fades toward: dark green at full alpha.
        const double faded[4] = {0.0, 0.25, 0.0, 1.0};
        for (int x : {12, 32, 52}) {
            const auto p = pixel(x, 32);
            for (int i = 0; i < (hasAlpha() ? 4 : 3); ++i)
                EXPECT_NEAR(p[i], 255.0 * (lc[i] * (1 - c.attenuation) + faded[i] * c.attenuation), 3.0)
                    << "channel " << i << " at x " << x << " " << rgba(p);
        }
        // One pixel wide: the rows beside it stay clear.
        EXPECT_EQ(pixel(32, 34), (std::vector<unsigned char>{0, 0, 0, (unsigned char)(hasAlpha() ? 0 : 255)}));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// Hud: textured quads placed by two row vectors and a shift

TEST_F(ShaderTest, HudQuadSamplesItsTextureWherePlaced)
{
    const GLuint prog = build("Hud", glsl_hudVertex, glsl_hudFragment);
    // 2 x 2 texels, bottom row first.
    using Px = std::vector<unsigned char>;
    // White has alpha 128. Blending is never enabled here, so that alpha is written as is and read
    // back as 128.
    const Px red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 128};
    std::vector<unsigned char> texels;
    // Red and green form the bottom row, blue and white the top one.
    for (const Px* t : {&red, &green, &blue, &white})
        texels.insert(texels.end(), t->begin(), t->end());
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The upload is read as tightly packed bytes, with no padding between rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Nearest filtering makes each quarter of the quad one flat texel colour, and clamping keeps
    // the edges from wrapping to the opposite texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const Px clear{0, 0, 0, 0};
    struct Probe {
        int x, y;
        const Px* expect;
    };
    struct Case {
        const char* what;
        float rotx[2], roty[2], shift[2];
        std::vector<Probe> probes;
    };
    // The expected pixels follow position = (dot(rotx, p), dot(roty, p)) + shift. For "quarter
    // turn", corner (-1, -1) goes to (0.5, -0.5), so red sits at the lower right.
    const Case cases[] = {
        {"half size, centred", {0.5f, 0}, {0, 0.5f}, {0, 0},
         {{20, 20, &red}, {44, 20, &green}, {20, 44, &blue}, {44, 44, &white}, {5, 5, &clear}, {58, 58, &clear}}},
        {"half size, shifted up right", {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f},
         {{36, 36, &red}, {60, 36, &green}, {36, 60, &blue}, {60, 60, &white}, {20, 20, &clear}, {28, 40, &clear}}},
        {"quarter turn", {0, -0.5f}, {0.5f, 0}, {0, 0},
         {{44, 20, &red}, {44, 44, &green}, {20, 20, &blue}, {20, 44, &white}, {5, 32, &clear}}},
        {"full window, upside down", {1, 0}, {0, -1}, {0, 0},
         {{10, 54, &red}, {54, 54, &green}, {10, 10, &blue}, {54, 10, &white}}},
    };
    const bool alpha = hasAlpha();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(prog);
        glUniform1i(ctx.hudUniforms.texturemap, 0);
        glUniform2fv(ctx.hudUniforms.rotx, 1, c.rotx);
        glUniform2fv(ctx.hudUniforms.roty, 1, c.roty);
        glUniform2fv(ctx.hudUniforms.translation, 1, c.shift);
        // Four vertices of (x, y, u, v): position on attribute 0 and texture coordinate on
        // attribute 1, with (-1, -1) taking texel coordinate (0, 0).
        bindVertices({-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1}, {2, 2});
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        for (const auto& pr : c.probes) {
            auto p = pixel(pr.x, pr.y);
            Px want = *pr.expect;
            // With no alpha bits the alpha channel means nothing, so both sides are zeroed before
            // the compare.
            if (!alpha) {
                p[3] = 0;
                want[3] = 0;
            }
            EXPECT_EQ(p, want) << "at " << pr.x << "," << pr.y << " got " << rgba(p);
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// Shadow framebuffer

using ShadowFramebufferTest = ShaderTest;

float depthTexel(int x, int y)
{
    // Reads the whole map as floats from the texture bound on the active unit, then unbinds it.
    // Rows are SHDW_SIZE floats long and row 0 comes first.
    std::vector<float> depth(SHDW_SIZE * SHDW_SIZE);
    glBindTexture(GL_TEXTURE_2D, shdw_depthTexture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return depth[size_t(y) * SHDW_SIZE + size_t(x)];
}

void expectCompleteShadowTarget()
{
    // ASSERT in a void helper returns from the helper only; the calling test then carries on with
    // its own checks.
    ASSERT_NE(shdw_framebuffer, 0u);
    ASSERT_NE(shdw_depthTexture, 0u);
    EXPECT_TRUE(glIsFramebuffer(shdw_framebuffer));
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // After creation the window's framebuffer must be bound again.
    EXPECT_EQ(bound, 0) << "the window's framebuffer is bound again";

    glBindFramebuffer(GL_FRAMEBUFFER, shdw_framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    GLint type = 0, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    EXPECT_EQ(type, GL_TEXTURE);
    EXPECT_EQ(GLuint(name), shdw_depthTexture);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // With no colour attachment the target holds depth only.
    EXPECT_EQ(type, GL_NONE) << "the depth texture is the only attachment";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glBindTexture(GL_TEXTURE_2D, shdw_depthTexture);
    GLint w = 0, h = 0, depthBits = 0, minF = 0, magF = 0, wrapS = 0, wrapT = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &depthBits);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minF);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magF);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A 512 x 512 map, the same size as the viewport the bind sets.
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    EXPECT_GT(depthBits, 0);
    // Nearest filtering and edge clamping, as the shadow probes at the map corners expect.
    EXPECT_EQ(minF, GL_NEAREST);
    EXPECT_EQ(magF, GL_NEAREST);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
}

TEST_F(ShadowFramebufferTest, CreateGivesACompleteDepthOnlyTarget)
{
    CaptureStdout();
    const bool ok = shdw_createFramebuffer(true);
    // Exactly one line is printed on success.
    EXPECT_EQ(GetCapturedStdout(), "Got a complete shadowFramebuffer object\n");
    EXPECT_TRUE(ok);
    expectCompleteShadowTarget();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadowFramebufferTest, BindSetsTheMapViewportWhateverCameBefore)
{
    ASSERT_TRUE(createShadowTarget());
    // Earlier viewports smaller than, larger than and offset from the map, all of which the bind
    // must replace.
    const GLint before[][4] = {{0, 0, W, H}, {10, 20, 30, 40}, {0, 0, 1024, 768}, {100, 100, 1, 1}};
    for (const auto& vp : before) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(vp[0], vp[1], vp[2], vp[3]);
        shdw_bindFramebuffer();
        GLint now[4] = {};
        glGetIntegerv(GL_VIEWPORT, now);
        EXPECT_EQ(std::vector<GLint>(now, now + 4), (std::vector<GLint>{0, 0, 512, 512}))
            << "after " << vp[0] << "," << vp[1] << "," << vp[2] << "," << vp[3];
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), shdw_framebuffer);
    }
    // Depth drawn while bound lands in the map, across all of it.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_NEAR(depthTexel(0, 0), 0.25f, 1e-4);
    EXPECT_NEAR(depthTexel(511, 511), 0.25f, 1e-4);
}

TEST_F(ShadowFramebufferTest, DestroyReleasesBothAndRecreateWorks)
{
    ASSERT_TRUE(createShadowTarget());
    // The old ids are kept so the test can check that GL no longer knows them after the destroy.
    const GLuint fb = shdw_framebuffer, tex = shdw_depthTexture;

    CaptureStdout();
    shdw_destroyFramebuffer();
    // The exact line destroy prints.
    EXPECT_EQ(GetCapturedStdout(), "Destroyed shadow framebufer\n");
    EXPECT_EQ(shdw_framebuffer, 0u);
    EXPECT_EQ(shdw_depthTexture, 0u);
    EXPECT_FALSE(glIsFramebuffer(fb));
    EXPECT_FALSE(glIsTexture(tex));
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Destroy leaves the window's framebuffer bound.
    EXPECT_EQ(bound, 0);

    // A second destroy has nothing to do: no line, and the caller's binding
    // stays as it was.
    GLuint mine = 0;
    // A framebuffer of the test's own, bound so a change of binding by destroy would show.
    glGenFramebuffers(1, &mine);
    glBindFramebuffer(GL_FRAMEBUFFER, mine);
    CaptureStdout();
    shdw_destroyFramebuffer();
    EXPECT_EQ(GetCapturedStdout(), "");
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), mine);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    CaptureStdout();
    EXPECT_TRUE(shdw_createFramebuffer(true));
    EXPECT_EQ(GetCapturedStdout(), "Got a complete shadowFramebuffer object\n");
    expectCompleteShadowTarget();
    // The recreated target must also take depth: a clear to 0.5 is read back at the centre texel.
    shdw_bindFramebuffer();
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_NEAR(depthTexel(256, 256), 0.5f, 1e-4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadowFramebufferTest, DestroyWithoutFramebufferDoesNothing)
{
    // No target exists, since TearDown of any earlier test released it, so destroy prints nothing
    // and changes nothing.
    CaptureStdout();
    shdw_destroyFramebuffer();
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(shdw_framebuffer, 0u);
    EXPECT_EQ(shdw_depthTexture, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadowFramebufferTest, NoDepthTextureSupportEndsTheProgram)
{
    // The threadsafe style runs the statement in a freshly started child process, and the child
    // must exit with code 1. stdout is flushed before dup2 points it at stderr, so the error line
    // lands where the death test's regex looks; the escaped dot matches a literal full stop.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The line goes to standard output; the death test reads standard error.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            shdw_createFramebuffer(false);
        },
        ::testing::ExitedWithCode(1), "ERR No depth texture support\\.");
}

} // namespace
