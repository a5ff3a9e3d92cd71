// World objects' draw passes through the real programs: what they draw, and
// the GL state they leave behind.
#include "glfixture.h"

#include "Base/geomdb.h"
#include "Base/shader.h"
#include "Base/worldobj.h"
#include "PI/glsl.h"

#include <vector>

namespace {

// A square of side 2s at z = 0 facing +z, and its outline.
std::vector<float> squareTris(float s)
{
    // Six vertices make two triangles. Each vertex is 9 floats: the position, the normal (0, 0, 1)
    // and three ones. 3 vertices x 9 floats x 4 bytes = 108 bytes per triangle, the size square
    // gives below.
    const float v[6][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, -s}, {s, s}, {-s, s}};
    std::vector<float> out;
    for (auto& p : v)
        out.insert(out.end(), {p[0], p[1], 0, 0, 0, 1, 1, 1, 1});
    return out;
}
std::vector<float> squareLines(float s)
{
    // Four segments as 8 points of 3 floats: 2 x 3 x 4 = 24 bytes per line.
    return {-s, -s, 0, s, -s, 0, s, -s, 0, s, s, 0, s, s, 0, -s, s, 0, -s, s, 0, -s, -s, 0};
}

class WorldObjGL : public GLTest {
protected:
    renderctx_t ctx{};
    GLuint mainProg = 0, shadowProg = 0, edgeProg = 0;
    std::vector<float> tris = squareTris(0.5f), lines = squareLines(0.5f);
    // Declared after tris and lines, so their data pointers are valid when it is built. The two
    // zeros are the buffer names the constructor fills in, and the last pair are the byte sizes: 2
    // x 108 and 4 x 24.
    geomdesc_t square{2, 4, tris.data(), lines.data(), {0, 0}, {2 * 108, 4 * 24}};
    // No triangles and no triangle data, only the four outline segments.
    geomdesc_t outlineOnly{0, 4, nullptr, lines.data(), {0, 0}, {0, 4 * 24}};

    void SetUp() override
    {
        GLTest::SetUp();
        // Creating a program prints; the output is discarded. ctx receives the uniform locations
        // that edgePass reads.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(shader_createProgram("Main", &mainProg, glsl_mainVertex, glsl_mainFragment, &ctx));
        ASSERT_TRUE(shader_createProgram("Shadow", &shadowProg, glsl_shadowVertex, glsl_shadowFragment, &ctx));
        ASSERT_TRUE(shader_createProgram("Edge", &edgeProg, glsl_edgeVertex, glsl_edgeFragment, &ctx));
        testing::internal::GetCapturedStdout();
        // With culling and depth testing off, the winding and depth cannot hide anything; only
        // colour is checked.
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        // WorldObj constructors register their models in geomdb. Clearing means each case starts
        // empty, which the count of 1 below depends on.
        geomdb_clear();
        testing::internal::GetCapturedStdout();
        GLTest::TearDown();
    }

    void clear()
    {
        glClearColor(0, 0, 0, 1);
        // Clearing to black means any green above 0 marks a drawn pixel.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Every pass leaves its attributes disabled and no array buffer bound.
    void expectCleanState(const char* pass)
    {
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << pass;
        // Attributes 0 to 2 are the ones checked.
        for (GLuint a = 0; a < 3; ++a) {
            GLint enabled = -1;
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            EXPECT_EQ(enabled, 0) << pass << " attribute " << a;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << pass;
    }

    bool drawnAt(int x, int y) { return pixel(x, y)[1] > 0; }
    // A one-pixel line lands on one of the rows around its exact position.
    bool lineAt(int x, int y) { return drawnAt(x, y - 1) || drawnAt(x, y) || drawnAt(x, y + 1); }

    void mainPass(WorldObj& obj)
    {
        glUseProgram(mainProg);
        obj.draw(&ctx);
        expectCleanState("main");
    }
    void edgePass(WorldObj& obj)
    {
        glUseProgram(edgeProg);
        // White lines with no fog, so the outline has green above 0 and drawnAt sees it.
        glUniform4f(ctx.edgeUniforms.linecolour, 1, 1, 1, 1);
        glUniform1f(ctx.edgeUniforms.fogintensity, 0);
        obj.drawEdges(&ctx);
        expectCleanState("edges");
    }
};

TEST_F(WorldObjGL, FreshObjectDrawsAtTheOriginInEveryPass)
{
    WorldObj obj("square", &square);
    ASSERT_NE(square.vbos[0], 0u); // registered and uploaded by the constructor
    clear();
    mainPass(obj);
    // Half-size 0.5 in clip space covers x from W/4 to 3W/4, so the middle is inside and pixel (2,
    // 2) is outside.
    EXPECT_TRUE(drawnAt(W / 2, H / 2)); // identity camera: the square covers the middle
    EXPECT_FALSE(drawnAt(2, 2));

    clear();
    edgePass(obj);
    EXPECT_FALSE(drawnAt(W / 2, H / 2));
    EXPECT_TRUE(lineAt(W / 2, H / 4)); // the outline at y = -0.5

    glUseProgram(shadowProg);
    obj.drawShadow(&ctx);
    expectCleanState("shadow");
}

TEST_F(WorldObjGL, TransformMovesTheObject)
{
    WorldObj obj("square", &square);
    // Element 12 is the x translation of a column-major matrix. The square moves to x 0 to 1, or
    // pixels W/2 to W, so 7W/8 is covered and W/8 is not.
    obj.transform.data[12] = 0.5f; // half the view to the right
    clear();
    mainPass(obj);
    EXPECT_TRUE(drawnAt(W * 7 / 8, H / 2));
    EXPECT_FALSE(drawnAt(W / 8, H / 2));
}

TEST_F(WorldObjGL, OutlineOnlyModelDrawsOnlyItsEdges)
{
    WorldObj obj("outline", &outlineOnly);
    clear();
    mainPass(obj);
    glUseProgram(shadowProg);
    obj.drawShadow(&ctx);
    expectCleanState("shadow");
    // With no triangles, neither the main pass nor the shadow pass marks the outline row; only the
    // edge pass draws it.
    EXPECT_FALSE(lineAt(W / 2, H / 4));
    edgePass(obj);
    EXPECT_TRUE(lineAt(W / 2, H / 4));
}

TEST_F(WorldObjGL, MissingBuffersDrawNothing)
{
    WorldObj obj("square", &square);
    testing::internal::CaptureStdout();
    // After the buffers are deleted, every pass must draw nothing and still leave clean state with
    // no GL error.
    geomdb_deleteVbos(); // the context went away
    testing::internal::GetCapturedStdout();
    clear();
    mainPass(obj);
    edgePass(obj);
    glUseProgram(shadowProg);
    obj.drawShadow(&ctx);
    expectCleanState("shadow");
    EXPECT_FALSE(drawnAt(W / 2, H / 2));
    EXPECT_FALSE(lineAt(W / 2, H / 4));
}

TEST_F(WorldObjGL, BuffersComeBackAfterAContextLoss)
{
    // Both objects share the descriptor square, so geomdb holds one model. Deleting and reloading
    // each handle that one, and the names come back nonzero.
    WorldObj a("a", &square), b("b", &square); // one model, one pair of buffers
    EXPECT_EQ(geomdb_count(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(geomdb_deleteVbos(), 1);
    EXPECT_EQ(geomdb_loadVbos(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(square.vbos[0], 0u);
    EXPECT_NE(square.vbos[1], 0u);
    clear();
    mainPass(b);
    EXPECT_TRUE(drawnAt(W / 2, H / 2));
}

} // namespace
