// The HUD on a real GL context with the game's Hud and Edge programs and
// the built "assetshud" library: where each widget lands for the control
// settings, the gun sight's lines, the GL state each draw leaves, and the
// HUD without its library (it draws nothing and says so at the load).
#include "support/testutil.h"
#include "Base/sidelib.h"
#include "Base/nfy.h"
#include "Base/quad.h"
#include "Base/txdb.h"
#include "PI/glsl.h"
#include "PI/hud.h"
#include "glfixture.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

struct Quad {
    std::string texture;
    float t[2], rx[2], ry[2];
};

// The quads the last HUD draw issued.
std::vector<Quad> drawn()
{
    const hud_quad_t* q = nullptr;
    const int n = hud_lastDrawn(&q);
    std::vector<Quad> out;
    for (int i = 0; i < n; ++i)
        out.push_back({q[i].texture, {q[i].translation[0], q[i].translation[1]}, {q[i].rotx[0], q[i].rotx[1]},
                       {q[i].roty[0], q[i].roty[1]}});
    return out;
}

void expectQuad(const Quad& q, const char* texture, float tx, float ty, float sx, float sy, const std::string& what)
{
    EXPECT_EQ(q.texture, texture) << what;
    EXPECT_FLOAT_EQ(q.t[0], tx) << what << " centre x";
    EXPECT_FLOAT_EQ(q.t[1], ty) << what << " centre y";
    EXPECT_FLOAT_EQ(q.rx[0], sx) << what << " half-width";
    EXPECT_FLOAT_EQ(q.rx[1], 0.0f) << what;
    EXPECT_FLOAT_EQ(q.ry[0], 0.0f) << what;
    EXPECT_FLOAT_EQ(q.ry[1], sy) << what << " half-height";
}

// Each case starts from the HUD as the program starts with it and leaves
// it, the bus and the library directory so.
class HudGL : public GLTest {
protected:
    renderctx_t ctx{};
    GLuint hudProgram = 0, edgeProgram = 0;
    char emptyDir[64] = "/tmp/gh_hud_XXXXXX";
    const char* savedDir = sidelib_dir;

    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        hud_resetAll();
        CaptureStdout();
        const bool built = shader_createProgram("Hud", &hudProgram, glsl_hudVertex, glsl_hudFragment, &ctx) &&
                           shader_createProgram("Edge", &edgeProgram, glsl_edgeVertex, glsl_edgeFragment, &ctx);
        const std::string log = GetCapturedStdout();
        ASSERT_TRUE(built) << log;
        ASSERT_NE(mkdtemp(emptyDir), nullptr);
        quad_init();
        hud_init();
        glUseProgram(hudProgram);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        clear();
    }

    void TearDown() override
    {
        if (context) {
            CaptureStdout();
            hud_exit();
            txdb_clear();
            GetCapturedStdout();
            quad_exit();
            glDeleteProgram(hudProgram);
            glDeleteProgram(edgeProgram);
        }
        hud_resetAll();
        sidelib_dir = savedDir;
        rmdir(emptyDir);
        GLTest::TearDown();
    }

    static void clear()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Loads from the game's built library (in dir) and returns the log.
    static std::string load(const char* dir = GH_BUILD_DIR)
    {
        sidelib_dir = dir;
        CaptureStdout();
        hud_load_resources();
        return GetCapturedStdout();
    }

    // Pixels of [x0, x1) x [y0, y1) that are not black.
    int painted(int x0, int y0, int x1, int y1)
    {
        std::vector<unsigned char> px(size_t(W) * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = &px[(size_t(y) * W + size_t(x)) * 4];
                n += (p[0] | p[1] | p[2]) != 0;
            }
        return n;
    }

    // Mean position of the orange pixels (the mark across the handle's and
    // the stick's middle): x and y in pixels, -1 when there are none.
    std::pair<float, float> orangeCentre()
    {
        std::vector<unsigned char> px(size_t(W) * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        float sx = 0.0f, sy = 0.0f;
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const unsigned char* p = &px[(size_t(y) * W + size_t(x)) * 4];
                if (p[0] > 150 && p[1] > 90 && p[1] < 200 && p[2] < 90) {
                    sx += float(x) + 0.5f;
                    sy += float(y) + 0.5f;
                    ++n;
                }
            }
        return n ? std::make_pair(sx / float(n), sy / float(n)) : std::make_pair(-1.0f, -1.0f);
    }
};

TEST_F(HudGL, LoadsItsTexturesAndKeepsOneSightBuffer)
{
    EXPECT_EQ(hud_gunsightBuffer(), 0u);
    const std::string log = load();
    EXPECT_EQ(log.find("ERR"), std::string::npos) << log;
    EXPECT_EQ(txdb_sz, 16);
    for (const char* name : {"accelerator_handle", "accelerator_panel", "button_pause", "steer_panel", "steer_stick",
                             "camseld", "camselg", "flagatlas", "rank_sm_pvt", "rank_sm_gen"})
        EXPECT_TRUE(hud_hasTexture(name)) << name;
    EXPECT_FALSE(hud_hasTexture("aim"));

    // The sight's buffer: 192 bytes, the 8 segments of the pattern.
    const GLuint vbo = hud_gunsightBuffer();
    ASSERT_NE(vbo, 0u);
    const float expected[16][3] = {
        {-0.6f, 0.75f, 0}, {0.6f, 0.75f, 0},   {-0.3f, 0.5f, 0},   {0.3f, 0.5f, 0},   {-0.3f, 0.25f, 0},
        {0.3f, 0.25f, 0},  {-1, 0, 0},         {1, 0, 0},          {-0.3f, -0.25f, 0}, {0.3f, -0.25f, 0},
        {-0.3f, -0.5f, 0}, {0.3f, -0.5f, 0},   {-0.6f, -0.75f, 0}, {0.6f, -0.75f, 0}, {0, 1, 0},
        {0, -1, 0},
    };
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 192);
    float stored[16][3] = {};
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof stored, stored);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int v = 0; v < 16; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(stored[v][c], expected[v][c]) << "vertex " << v << " coordinate " << c;

    // A second load (after a resize) keeps the buffer; a release deletes it
    // and forgets the textures, and the next load makes a new buffer.
    CaptureStdout();
    txdb_clear();
    GetCapturedStdout();
    load();
    EXPECT_EQ(hud_gunsightBuffer(), vbo);
    hud_exit();
    EXPECT_EQ(hud_gunsightBuffer(), 0u);
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(hud_hasTexture("camseld"));
    hud_exit(); // nothing left to delete
    CaptureStdout();
    txdb_clear();
    GetCapturedStdout();
    load();
    EXPECT_NE(hud_gunsightBuffer(), 0u);
    EXPECT_TRUE(glIsBuffer(hud_gunsightBuffer()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HudGL, SettingsPlaceTheHandleAndTheStick)
{
    load();
    struct Case {
        const char* msg;
        float handleY; // accelerator handle centre
        float stickX;  // steer stick centre
    };
    const Case cases[] = {
        {"accelcontrol setting=1.000000", 0.7f, 0.0f},   {"accelcontrol setting=-1.000000", -0.7f, 0.0f},
        {"steer setting=-1.000000", -0.7f, -0.5f},       {"steer setting=0.500000", -0.7f, 0.25f},
        {"accelcontrol setting=0.250000", 0.175f, 0.25f}, {"accelcontrol setting=3.0", 0.7f, 0.25f},
        {"steer setting=-7", 0.7f, -0.5f},               {"steer setting=nan", 0.7f, 0.0f},
    };
    for (const Case& c : cases) {
        nfy_post(c.msg);
        hud_draw_accelerator(&ctx);
        std::vector<Quad> q = drawn();
        ASSERT_EQ(q.size(), 2u) << c.msg;
        expectQuad(q[0], "accelerator_panel", 0, 0, 1, 1, c.msg);
        expectQuad(q[1], "accelerator_handle", 0, c.handleY, 0.8125f, 0.2f, c.msg);
        hud_draw_steer(&ctx);
        q = drawn();
        ASSERT_EQ(q.size(), 2u) << c.msg;
        expectQuad(q[0], "steer_panel", 0, 0, 1, 1, c.msg);
        expectQuad(q[1], "steer_stick", c.stickX, 0, 0.32f, 0.5f, c.msg);
    }

    // A new world puts both back in the middle.
    hud_reset();
    hud_draw_accelerator(&ctx);
    EXPECT_FLOAT_EQ(drawn()[1].t[1], 0.0f);
    hud_draw_steer(&ctx);
    EXPECT_FLOAT_EQ(drawn()[1].t[0], 0.0f);
}

TEST_F(HudGL, TheHandleAndStickShowWhereTheSettingsPutThem)
{
    load();
    // Pixel centres (x, y) of the orange mark: the handle moves 0.7 of the
    // half-height (22.4 pixels) up or down, the stick half the half-width
    // (16 pixels) to either side.
    const struct {
        const char* msg;
        bool steer;
        float x, y;
    } cases[] = {
        {"accelcontrol setting=1", false, 32.0f, 54.4f}, {"accelcontrol setting=-1", false, 32.0f, 9.6f},
        {"accelcontrol setting=0", false, 32.0f, 32.0f}, {"steer setting=1", true, 48.0f, 32.0f},
        {"steer setting=-1", true, 16.0f, 32.0f},       {"steer setting=0", true, 32.0f, 32.0f},
    };
    for (const auto& c : cases) {
        nfy_post(c.msg);
        clear();
        if (c.steer)
            hud_draw_steer(&ctx);
        else
            hud_draw_accelerator(&ctx);
        const std::pair<float, float> mark = orangeCentre();
        EXPECT_NEAR(mark.first, c.x, 1.5f) << c.msg;
        EXPECT_NEAR(mark.second, c.y, 1.5f) << c.msg;
    }
}

TEST_F(HudGL, CameraButtonAndRankIcons)
{
    load();
    hud_draw_camsel(&ctx, false);
    ASSERT_EQ(drawn().size(), 1u);
    expectQuad(drawn()[0], "camseld", 0, 0, 1, 1, "driver camera");
    hud_draw_camsel(&ctx, true);
    ASSERT_EQ(drawn().size(), 1u);
    expectQuad(drawn()[0], "camselg", 0, 0, 1, 1, "turret camera");

    const char* icons[8] = {"rank_sm_pvt", "rank_sm_cpl", "rank_sm_sgt", "rank_sm_lt",
                            "rank_sm_cap", "rank_sm_maj", "rank_sm_col", "rank_sm_gen"};
    for (int r = 0; r < 8; ++r) {
        hud_draw_rank(&ctx, r, -0.5f);
        ASSERT_EQ(drawn().size(), 1u) << r;
        expectQuad(drawn()[0], icons[r], -0.5f, 0, 0.5f, 1, icons[r]);
    }

    // The general's icon over the right half only.
    clear();
    hud_draw_rank(&ctx, 7, 0.5f);
    EXPECT_EQ(painted(0, 0, W / 2, H), 0);
    EXPECT_GT(painted(W / 2, 0, W, H), W * H / 8);

    // No icon for a rank outside the table (a peer may send anything).
    clear();
    for (int r : {-1, 8, INT_MAX, INT_MIN}) {
        hud_draw_rank(&ctx, r, 0.0f);
        EXPECT_TRUE(drawn().empty()) << r;
    }
    EXPECT_EQ(painted(0, 0, W, H), 0);
}

TEST_F(HudGL, DrawsLeaveTheStateClean)
{
    load();
    struct Draw {
        const char* what;
        void (*draw)(renderctx_t*);
        int blend; // 1 enabled afterwards, 0 unchanged
    };
    const Draw draws[] = {
        {"pause", hud_draw_pause, 1},
        {"accelerator", hud_draw_accelerator, 1},
        {"steer", hud_draw_steer, 1},
        {"camsel", [](renderctx_t* c) { hud_draw_camsel(c, true); }, 0},
        {"rank", [](renderctx_t* c) { hud_draw_rank(c, 3, 0.0f); }, 0},
        {"gunsight", hud_draw_gunsight, 0},
    };
    GLuint other = 0;
    glGenBuffers(1, &other);
    for (const Draw& d : draws) {
        glUseProgram(d.draw == hud_draw_gunsight ? edgeProgram : hudProgram);
        glBindBuffer(GL_ARRAY_BUFFER, other);
        glDisable(GL_BLEND);
        CaptureStdout();
        d.draw(&ctx);
        const std::string log = GetCapturedStdout();
        EXPECT_TRUE(log.empty()) << d.what << ": " << log;
        GLint value = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(value, 0) << d.what;
        for (GLuint attr : {0u, 1u}) {
            glGetVertexAttribiv(attr, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
            EXPECT_EQ(value, GL_FALSE) << d.what << " attribute " << attr;
        }
        EXPECT_EQ(glIsEnabled(GL_BLEND), d.blend ? GL_TRUE : GL_FALSE) << d.what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << d.what;
    }
    glDeleteBuffers(1, &other);
}

TEST_F(HudGL, TheSightIsACrossWithSixTicks)
{
    load();
    glUseProgram(edgeProgram);
    glUniform4f(ctx.edgeUniforms.linecolour, 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform1f(ctx.edgeUniforms.fogintensity, 0.0f);
    // A matrix that would collapse everything: only the draw's own
    // identity shows the lines.
    const float zero[16] = {};
    glUniformMatrix4fv(ctx.edgeUniforms.modelcamviewprojmat, 1, GL_FALSE, zero);
    hud_draw_gunsight(&ctx);

    auto litNear = [&](int x, int y) { return painted(x, y - 1, x + 1, y + 2) > 0; };
    // Rows of the lines: y = 0.75, 0.5, 0.25, 0, -0.25, -0.5, -0.75.
    const struct {
        int row, halfWidth; // pixels
    } lines[] = {{56, 19}, {48, 9}, {40, 9}, {32, 32}, {24, 9}, {16, 9}, {8, 19}};
    for (const auto& l : lines) {
        EXPECT_TRUE(litNear(32 - l.halfWidth + 2, l.row)) << "row " << l.row << " left end";
        EXPECT_TRUE(litNear(32 + l.halfWidth - 3, l.row)) << "row " << l.row << " right end";
        if (l.halfWidth < 32) {
            EXPECT_FALSE(litNear(32 - l.halfWidth - 3, l.row)) << "row " << l.row << " too wide";
        }
    }
    // The full-height line, and nothing off the pattern.
    for (int y : {2, 20, 44, 61})
        EXPECT_GT(painted(31, y, 34, y + 1), 0) << "vertical line at row " << y;
    EXPECT_EQ(painted(2, 60, 28, 64), 0);
    EXPECT_EQ(painted(40, 0, 64, 6), 0);
}

TEST_F(HudGL, WithoutItsLibraryTheHudDrawsNothingAndSaysSoAtTheLoad)
{
    // Drawing before any load: nothing.
    hud_draw_pause(&ctx);
    EXPECT_TRUE(drawn().empty());

    const std::string log = load(emptyDir);
    EXPECT_EQ(countOf(log, "ERR ASSERT FAILED at PI/hud.cpp("), 2) << log;
    EXPECT_EQ(countOf(log, "):  numLoaded == sz\n"), 1) << log;
    EXPECT_EQ(countOf(log, "):  numLoaded == 8\n"), 1) << log;
    EXPECT_EQ(countOf(log, "ERR The HUD has no accelerator_handle, accelerator_panel, button_pause, steer_panel, "
                           "steer_stick, camseld, camselg, flagatlas: it draws nothing of them.\n"),
              1)
        << log;
    EXPECT_EQ(countOf(log, "ERR The HUD has no rank_sm_pvt, "), 1) << log;
    EXPECT_FALSE(hud_hasTexture("flagatlas"));

    // Every widget, frame after frame: no picture, no complaint, no error.
    nfy_post("accelcontrol setting=0.5");
    CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) {
        hud_draw_pause(&ctx);
        EXPECT_TRUE(drawn().empty());
        hud_draw_accelerator(&ctx);
        EXPECT_TRUE(drawn().empty());
        hud_draw_steer(&ctx);
        hud_draw_camsel(&ctx, true);
        hud_draw_camsel(&ctx, false);
        for (int r = 0; r < 8; ++r)
            hud_draw_rank(&ctx, r, 0.0f);
        EXPECT_TRUE(drawn().empty());
    }
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(painted(0, 0, W, H), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The sight needs no texture: it still draws.
    glUseProgram(edgeProgram);
    glUniform4f(ctx.edgeUniforms.linecolour, 1.0f, 1.0f, 1.0f, 1.0f);
    hud_draw_gunsight(&ctx);
    EXPECT_GT(painted(0, 31, W, 34), W / 2);

    // The pictures nothing provides: said once each run, never drawn.
    glUseProgram(hudProgram);
    CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        hud_draw_aim(&ctx);
        hud_draw_outcome(&ctx, i % 2 == 0);
    }
    const std::string said = GetCapturedStdout();
    EXPECT_EQ(countOf(said, "ERR The HUD has no aim texture"), 1) << said;
    EXPECT_EQ(countOf(said, "ERR The HUD has no youwin texture"), 1) << said;
    EXPECT_EQ(countOf(said, "\n"), 2) << said;
}

TEST_F(HudGL, WithoutTheScreenQuadNothingIsDrawn)
{
    load();
    quad_exit();
    hud_draw_pause(&ctx);
    hud_draw_camsel(&ctx, true);
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(painted(0, 0, W, H), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
