// The flag drawer on a real GL context with the game's Hud program. The
// texture database holds no "flagatlas" here, so the drawer samples the
// test's own 32 x 32 atlas on unit 0: 2 x 2 texels a cell, each texel
// coloured by its position, so a pixel tells which texel it came from.
#include "PI/flag.h"

#include "PI/glsl.h"
#include "glfixture.h"
#include "ip2ostrel/src/ip2ostrel.h"

#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr int ATLAS = 32;   // texels a side: 2 a cell

// The flag fills the window's top-right quarter: pixels 32..63 both ways.
const float kTranslation[2] = {0.5f, 0.5f};
const float kRotx[2] = {0.5f, 0.0f};
const float kRoty[2] = {0.0f, 0.5f};

class FlagGL : public GLTest {
protected:
    renderctx_t ctx{};
    GLuint program = 0;
    GLuint atlas = 0;

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        CaptureStdout();
        const bool built = shader_createProgram("Hud", &program, glsl_hudVertex, glsl_hudFragment, &ctx);
        const std::string log = GetCapturedStdout();
        ASSERT_TRUE(built) << log;
        glUseProgram(program);

        std::vector<unsigned char> texels(ATLAS * ATLAS * 4);
        for (int y = 0; y < ATLAS; ++y)
            for (int x = 0; x < ATLAS; ++x) {
                unsigned char* t = &texels[(y * ATLAS + x) * 4];
                t[0] = static_cast<unsigned char>(x * 8);
                t[1] = static_cast<unsigned char>(y * 8);
                t[2] = 77;
                t[3] = 255;
            }
        glActiveTexture(GL_TEXTURE0);
        glGenTextures(1, &atlas);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ATLAS, ATLAS, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override
    {
        if (context) {
            flag_exit();
            glDeleteTextures(1, &atlas);
            glDeleteProgram(program);
        }
        GLTest::TearDown();
    }

    // flag_draw with the texture database's complaint swallowed.
    void draw(const float* uv)
    {
        CaptureStdout();
        flag_draw(&ctx, kTranslation, kRotx, kRoty, uv);
        GetCapturedStdout();
    }

    // The pixel must show texel (tx, ty) of the test atlas.
    void expectTexel(int x, int y, int tx, int ty, const std::string& what)
    {
        const auto p = pixel(x, y);
        EXPECT_EQ(p[0], tx * 8) << what << " pixel (" << x << ", " << y << ") texel x";
        EXPECT_EQ(p[1], ty * 8) << what << " pixel (" << x << ", " << y << ") texel y";
        EXPECT_EQ(p[2], 77) << what;
    }

    // Atlas index i: column i mod 16, row i div 16 from the top.
    void expectCell(int index, const std::string& what)
    {
        const int tx = 2 * (index % 16);
        const int ty = 2 * (15 - index / 16);
        expectTexel(40, 40, tx, ty, what + " lower left");
        expectTexel(56, 40, tx + 1, ty, what + " lower right");
        expectTexel(40, 56, tx, ty + 1, what + " upper left");
        expectTexel(56, 56, tx + 1, ty + 1, what + " upper right");
        const auto outside = pixel(16, 16);   // the window has no alpha: look at blue
        EXPECT_EQ(outside[2], 0) << what << ": drawn outside its square";
    }
};

TEST_F(FlagGL, InitCreatesTheBufferAndExitDeletesIt)
{
    EXPECT_EQ(flag_buffer(), 0u);
    flag_init();
    const GLuint vbo = flag_buffer();
    ASSERT_NE(vbo, 0u);

    const float uv[2] = {0.0009765625f, 0.9384765625f};
    draw(uv);
    EXPECT_TRUE(glIsBuffer(vbo));

    flag_exit();
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_EQ(flag_buffer(), 0u);
    flag_exit();   // nothing left to delete
    EXPECT_EQ(flag_buffer(), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // As after a window resize: a new buffer that draws.
    flag_init();
    ASSERT_NE(flag_buffer(), 0u);
    glClear(GL_COLOR_BUFFER_BIT);
    draw(uv);
    expectCell(0, "after re-init");
}

TEST_F(FlagGL, DrawsTheAtlasCellUpright)
{
    flag_init();
    struct Case {
        const char* code;
        int index;
    };
    const Case cases[] = {{"ad", 0}, {"ae", 1}, {"az", 16}, {"zw", 241}, {"zz", 242}};
    for (const Case& c : cases) {
        float uv[2];
        country_atlas_coords(c.code, &uv[0], &uv[1]);
        glClear(GL_COLOR_BUFFER_BIT);
        draw(uv);
        expectCell(c.index, c.code);
    }
}

TEST_F(FlagGL, DrawForIpTakesTheCellOfTheAddress)
{
    flag_init();
    CaptureStdout();
    flag_drawForIp(0xC0A80101u, &ctx, kTranslation, kRotx, kRoty);   // 192.168.1.1: "01", no flag
    GetCapturedStdout();
    expectCell(242, "192.168.1.1");
}

TEST_F(FlagGL, DrawLeavesTheStateClean)
{
    flag_init();
    GLuint other = 0;
    glGenBuffers(1, &other);
    glBindBuffer(GL_ARRAY_BUFFER, other);
    glActiveTexture(GL_TEXTURE1);

    const float uv[2] = {0.0009765625f, 0.9384765625f};
    draw(uv);

    GLint value = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, GLint(atlas));   // no "flagatlas" stored: the binding stays
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    for (GLuint attr : {0u, 1u}) {
        glGetVertexAttribiv(attr, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        EXPECT_EQ(value, GL_FALSE) << "attribute " << attr;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expectCell(0, "ad");
    glDeleteBuffers(1, &other);
}

} // namespace
