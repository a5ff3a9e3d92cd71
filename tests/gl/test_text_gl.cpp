// Stroke text, the console and the screen quad on a real GL context, drawn
// through the game's Edge and Hud programs; the window's pixels are read
// back and the GL state the draws leave behind is checked.
#include "Base/quad.h"
#include "Base/shader.h"
#include "Base/text.h"
#include "PI/glsl.h"
#include "glfixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class DrawTest : public GLTest {
protected:
    renderctx_t ctx{};
    GLuint edge = 0;
    GLuint hud = 0;

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        CaptureStdout();
        const bool ok = shader_createProgram("Edge", &edge, glsl_edgeVertex, glsl_edgeFragment, &ctx) &&
                        shader_createProgram("Hud", &hud, glsl_hudVertex, glsl_hudFragment, &ctx);
        const std::string out = GetCapturedStdout();
        ASSERT_TRUE(ok) << out;
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override
    {
        if (context) {
            quad_exit();
            glDeleteProgram(edge);
            glDeleteProgram(hud);
        }
        GLTest::TearDown();
    }

    // The Edge program in white, with a matrix that collapses everything
    // to one point: only the identity the draw sets itself shows anything.
    void useEdge()
    {
        glUseProgram(edge);
        glUniform4f(ctx.edgeUniforms.linecolour, 1.0f, 1.0f, 1.0f, 1.0f);
        const float zero[16] = {};
        glUniformMatrix4fv(ctx.edgeUniforms.modelcamviewprojmat, 1, GL_FALSE, zero);
    }

    // Lit pixels (any colour channel above half) in [x0, x1) x [y0, y1).
    int lit(int x0, int y0, int x1, int y1)
    {
        std::vector<unsigned char> px(W * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = &px[4 * (y * W + x)];
                n += (p[0] > 128 || p[1] > 128 || p[2] > 128) ? 1 : 0;
            }
        return n;
    }

    // What every draw must leave: no attribute array enabled, no array
    // buffer bound, no GL error.
    void expectCleanState()
    {
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        for (GLuint a = 0; a < 3; ++a) {
            GLint enabled = -1;
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled, 0) << "attribute " << a;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    float lineWidth()
    {
        GLfloat w = 0.0f;
        glGetFloatv(GL_LINE_WIDTH, &w);
        return w;
    }
};

// ---------------------------------------------------------------- text

TEST_F(DrawTest, TextDrawsWhereItsAlignmentPutsIt)
{
    // A '1' in a cell half the viewport wide and all of it high is a
    // vertical stroke through the cell's centre, from y = -2/3 to 2/3.
    const float cell[2] = {0.5f, 2.0f};
    const struct {
        float x;
        const char* align;
        int column; // the stroke's pixel column
    } cases[] = {
        {1.0f, "right", 56},   // centre x 0.75
        {-1.0f, "left", 8},    // centre x -0.75
        {0.25f, "center", 40}, // centre x 0.25
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.align);
        glClear(GL_COLOR_BUFFER_BIT);
        useEdge();
        glLineWidth(3.0f);
        const float pos[2] = {tc.x, -1.0f};
        text_draw("1", &ctx, pos, cell, tc.align);
        EXPECT_GT(lit(tc.column - 2, 16, tc.column + 3, 48), 0);
        EXPECT_EQ(lit(0, 0, tc.column - 3, H), 0);
        EXPECT_EQ(lit(tc.column + 4, 0, W, H), 0);
        EXPECT_EQ(lit(0, 56, W, H), 0); // the stroke ends at 2/3 of the height
        EXPECT_EQ(lineWidth(), 3.0f);   // the caller's width stays
        expectCleanState();
    }
}

TEST_F(DrawTest, TextWithoutGlyphsDrawsNothing)
{
    useEdge();
    const float pos[2] = {-1.0f, -1.0f};
    const float cell[2] = {0.25f, 2.0f};
    text_draw("lower case", &ctx, pos, cell, "left");
    EXPECT_EQ(lit(0, 0, W, H), 0);
    expectCleanState();
}

// ---------------------------------------------------------------- console

// The console's rows are horizontal bands of 16 pixels, row 0 at the top.
constexpr int kBand = 16;
int bandBottom(int r) { return (3 - r) * kBand; }

TEST_F(DrawTest, ConsoleDrawsItsRowsInBands)
{
    tty_init();
    useEdge();
    tty_draw("tty", &ctx);
    EXPECT_EQ(lit(0, 0, W, H), 0) << "hidden at start";
    expectCleanState();

    tty_print(std::string(37, 'H').c_str());
    tty_print("");
    glLineWidth(1.0f);
    tty_draw("tty", &ctx);
    // The H row has scrolled to row 2; the new, empty line is not typed yet.
    EXPECT_GT(lit(0, bandBottom(2), W, bandBottom(2) + kBand), 100);
    EXPECT_EQ(lit(0, 0, W, bandBottom(2)), 0);
    EXPECT_EQ(lit(0, bandBottom(1), W, H), 0);
    EXPECT_EQ(lineWidth(), 2.0f);
    expectCleanState();

    glClear(GL_COLOR_BUFFER_BIT);
    tty_print(std::string(37, 'H').c_str());
    tty_update(2.0f);
    tty_draw("tty", &ctx);
    EXPECT_GT(lit(0, bandBottom(3), W, kBand), 100);
    EXPECT_EQ(lit(0, bandBottom(2), W, bandBottom(1)), 0); // the blank line
    EXPECT_GT(lit(0, bandBottom(1), W, bandBottom(0)), 100);
    expectCleanState();

    for (int i = 0; i < 3; ++i)
        tty_update(2.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    tty_draw("tty", &ctx);
    EXPECT_EQ(lit(0, 0, W, H), 0) << "hidden after 8 seconds";
}

// ---------------------------------------------------------------- quad

// A 2 x 2 texture, one colour per corner: red bottom-left, green
// bottom-right, blue top-left, white top-right.
GLuint cornerTexture()
{
    const unsigned char texels[] = {
        255, 0, 0, 255, 0, 255, 0, 255,     // v = 0: red, green
        0, 0, 255, 255, 255, 255, 255, 255, // v = 1: blue, white
    };
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return tex;
}

std::string colour(const std::vector<unsigned char>& p)
{
    if (p[0] > 200 && p[1] > 200 && p[2] > 200)
        return "white";
    if (p[0] > 200 && p[1] < 50 && p[2] < 50)
        return "red";
    if (p[0] < 50 && p[1] > 200 && p[2] < 50)
        return "green";
    if (p[0] < 50 && p[1] < 50 && p[2] > 200)
        return "blue";
    if (p[0] < 50 && p[1] < 50 && p[2] < 50)
        return "black";
    return "other";
}

TEST_F(DrawTest, QuadPlacesTheTextureThroughItsUniforms)
{
    // The texture is bound before the draw: the name is not in the texture
    // database, which leaves the binding as it is.
    const GLuint tex = cornerTexture();
    quad_init();
    const struct {
        const char* what;
        float translation[2], rotx[2], roty[2];
        const char* bottomLeft; // pixel (8, 8)
        const char* bottomRight; // (56, 8)
        const char* topLeft;     // (8, 56)
        const char* topRight;    // (56, 56)
        const char* upperMiddle; // (40, 40)
    } cases[] = {
        {"whole viewport", {0, 0}, {1, 0}, {0, 1}, "red", "green", "blue", "white", "white"},
        {"mirrored", {0, 0}, {-1, 0}, {0, 1}, "green", "red", "white", "blue", "blue"},
        {"upside down", {0, 0}, {1, 0}, {0, -1}, "blue", "white", "red", "green", "green"},
        {"top-right quarter", {0.5f, 0.5f}, {0.5f, 0}, {0, 0.5f}, "black", "black", "black", "white", "red"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(hud);
        CaptureStdout();
        quad_draw("corners", &ctx, tc.translation, tc.rotx, tc.roty);
        GetCapturedStdout();
        EXPECT_EQ(colour(pixel(8, 8)), tc.bottomLeft);
        EXPECT_EQ(colour(pixel(56, 8)), tc.bottomRight);
        EXPECT_EQ(colour(pixel(8, 56)), tc.topLeft);
        EXPECT_EQ(colour(pixel(56, 56)), tc.topRight);
        EXPECT_EQ(colour(pixel(40, 40)), tc.upperMiddle);
        expectCleanState();
    }
    GLint unit = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0);
    glDeleteTextures(1, &tex);
}

TEST_F(DrawTest, QuadBufferLifecycle)
{
    EXPECT_EQ(quad_buffer(), 0u);
    quad_init();
    const GLuint first = quad_buffer();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(glIsBuffer(first));
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, first);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(size, 96);

    quad_init(); // already there: nothing new
    EXPECT_EQ(quad_buffer(), first);

    quad_exit();
    EXPECT_EQ(quad_buffer(), 0u);
    EXPECT_FALSE(glIsBuffer(first));

    // Someone else's buffer (GL may hand out the freed name again) must
    // survive a second exit.
    GLuint other = 0;
    glGenBuffers(1, &other);
    glBindBuffer(GL_ARRAY_BUFFER, other);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    quad_exit();
    EXPECT_TRUE(glIsBuffer(other));
    glDeleteBuffers(1, &other);

    // Created again after an exit, and drawable.
    quad_init();
    ASSERT_NE(quad_buffer(), 0u);
    const GLuint tex = cornerTexture();
    glUseProgram(hud);
    const float t[2] = {0, 0}, rx[2] = {1, 0}, ry[2] = {0, 1};
    CaptureStdout();
    quad_draw("corners", &ctx, t, rx, ry);
    GetCapturedStdout();
    EXPECT_EQ(colour(pixel(8, 8)), "red");
    expectCleanState();
    glDeleteTextures(1, &tex);
}

} // namespace
