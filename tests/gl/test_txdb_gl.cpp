// The texture database on a real GL context: loading from the game's asset
// libraries and from a small test library (libtxdbtest.so, beside the
// tests) that lacks symbols or holds sizes that cannot be trusted; binding
// by name; clearing.
#include "support/testutil.h"
#include "Base/sidelib.h"
#include "Base/txdb.h"
#include "glfixture.h"

#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Reads the 2D texture binding of the active unit. The query yields a signed GLint, so it is cast
// to the unsigned name type to compare directly with the ids from txdb_load and glGenTextures.
GLuint bound()
{
    GLint id = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
    return static_cast<GLuint>(id);
}

// Texture loads run in a chosen working directory: the libraries are
// opened as "<sidelib_dir>/lib<name>.so". Each case starts with an empty
// table and leaves one, and the directory as it was.
class TxdbTest : public GLTest {
protected:
    // Captured when the fixture is constructed, before SetUp changes sidelib_dir, so TearDown can
    // put back whatever directory was set before this case.
    const char* savedDir = sidelib_dir;

    void SetUp() override
    {
        GLTest::SetUp();
        // txdb_sz is the table's global count. A leftover entry here would throw off every count
        // checked below, such as the 24 after the game libraries load.
        ASSERT_EQ(txdb_sz, 0);
        sidelib_dir = GH_TEST_DIR;
    }
    void TearDown() override
    {
        // txdb_clear prints a "Cleared N textures" line, which is swallowed here. It deletes GL
        // textures (glIsTexture is false afterwards), so it runs before GLTest::TearDown does its
        // own cleanup.
        CaptureStdout();
        txdb_clear();
        GetCapturedStdout();
        sidelib_dir = savedDir;
        GLTest::TearDown();
    }

    // Loads names from libtxdbtest.so, every id preset to 77; returns the
    // count and keeps what was printed in out.
    int load(std::vector<const char*> names, std::vector<unsigned int>* ids = nullptr)
    {
        // When the caller passes no vector, a local one takes the ids. Every slot starts at 77, so
        // a slot txdb_load never touched stays distinguishable from one it set to 0 for a refused
        // image.
        std::vector<unsigned int> local;
        std::vector<unsigned int>& got = ids ? *ids : local;
        got.assign(names.size(), 77u);
        CaptureStdout();
        // With sidelib_dir set to GH_TEST_DIR, "txdbtest" resolves to GH_TEST_DIR/libtxdbtest.so,
        // the path the failure messages below name.
        const int n = txdb_load("vantor", "txdbtest", names.data(), got.data(), static_cast<int>(names.size()));
        out = GetCapturedStdout();
        return n;
    }

    std::string out;
};

TEST_F(TxdbTest, LoadsTheGameTexturesFromTheBuiltLibraries)
{
    // The game's asset libraries are looked up in the build directory rather than beside the
    // tests.
    sidelib_dir = GH_BUILD_DIR;
    struct Lib {
        const char* name;
        std::vector<const char*> textures;
    };
    // "assetshud" is loaded twice, and both loads append to the same table. The names count 8 + 8
    // + 2 + 4 + 2 = 24, checked against the distinct ids and txdb_sz below.
    const std::vector<Lib> libs = {
        {"assetshud",
         {"accelerator_handle", "accelerator_panel", "button_pause", "steer_panel", "steer_stick", "camseld",
          "camselg", "flagatlas"}},
        {"assetshud",
         {"rank_sm_pvt", "rank_sm_cpl", "rank_sm_sgt", "rank_sm_lt", "rank_sm_cap", "rank_sm_maj", "rank_sm_col",
          "rank_sm_gen"}},
        {"assetslvl", {"worldmap", "levelimg"}},
        {"assetsbut", {"menunext", "menuplay", "menuprev", "menurestart"}},
        {"assetstut", {"handl", "handr"}},
    };
    // A set, so its size shows whether every texture got a distinct GL name.
    std::set<unsigned int> all;
    // One capture spans every load; a successful load prints nothing, so the captured text must be
    // empty.
    CaptureStdout();
    for (const Lib& lib : libs) {
        std::vector<const char*> names = lib.textures;
        std::vector<unsigned int> ids(names.size(), 0);
        const int n = static_cast<int>(names.size());
        EXPECT_EQ(txdb_load("vantor", lib.name, names.data(), ids.data(), n), n) << lib.name;
        for (size_t i = 0; i < ids.size(); ++i) {
            // Stops the case at the first texture that failed, since querying its parameters would
            // only add noise.
            ASSERT_NE(ids[i], 0u) << lib.textures[i];
            all.insert(ids[i]);
            glBindTexture(GL_TEXTURE_2D, ids[i]);
            GLint w = 0, h = 0, minf = 0, magf = 0, ws = 0, wt = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minf);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magf);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &ws);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wt);
            EXPECT_GT(w, 0) << lib.textures[i];
            EXPECT_GT(h, 0) << lib.textures[i];
            // Every loaded texture uses linear filtering and clamps to the edge in both
            // directions.
            EXPECT_EQ(minf, GL_LINEAR);
            EXPECT_EQ(magf, GL_LINEAR);
            EXPECT_EQ(ws, GL_CLAMP_TO_EDGE);
            EXPECT_EQ(wt, GL_CLAMP_TO_EDGE);
        }
    }
    const std::string text = GetCapturedStdout();
    EXPECT_EQ(text, "");
    EXPECT_EQ(all.size(), 24u);
    EXPECT_EQ(txdb_sz, 24);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Every name binds its own texture.
    txdb_bind("flagatlas");
    // Two names bind two different textures, and the second is one that the loads produced.
    const GLuint atlas = bound();
    txdb_bind("worldmap");
    EXPECT_NE(bound(), atlas);
    EXPECT_TRUE(all.count(bound()));
}

TEST_F(TxdbTest, UploadsThePixelsAndLeavesTheLastTextureBound)
{
    std::vector<unsigned int> ids;
    // The load binds each texture as it creates it, so green, the last one, is still bound
    // afterwards.
    ASSERT_EQ(load({"red", "green"}, &ids), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(bound(), ids[1]);

    // red is 2 x 2 RGBA: 4 pixels of 4 bytes, or 16 bytes. Each pixel must read back with full
    // red, no green and full alpha.
    unsigned char px[16] = {};
    glBindTexture(GL_TEXTURE_2D, ids[0]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(px[4 * i + 0], 255);
        EXPECT_EQ(px[4 * i + 1], 0);
        EXPECT_EQ(px[4 * i + 3], 255);
    }
    txdb_bind("green");
    EXPECT_EQ(bound(), ids[1]);
    txdb_bind("red");
    EXPECT_EQ(bound(), ids[0]);
}

TEST_F(TxdbTest, AMissingImageIsSkippedAndTheOthersLoad)
{
    std::vector<unsigned int> ids;
    // "absent" has no symbol in the library. Its slot is set to 0 rather than left at 77, and only
    // the other two count and enter the table.
    EXPECT_EQ(load({"red", "absent", "green"}, &ids), 2);
    EXPECT_NE(ids[0], 0u);
    EXPECT_EQ(ids[1], 0u);
    EXPECT_NE(ids[2], 0u);
    // Exactly one symbol message is printed, and it names the missing symbol and the library's
    // full path.
    EXPECT_EQ(countOf(out, "Could not get symbol "), 1) << out;
    EXPECT_EQ(countOf(out, "Could not get symbol absent from " GH_TEST_DIR "/libtxdbtest.so ("), 1) << out;
    EXPECT_EQ(txdb_sz, 2);
}

// A texture whose size is missing or cannot be trusted is not created: the
// GL must never read more bytes than the library holds.
TEST_F(TxdbTest, UntrustworthySizesAreRefused)
{
    // The message names a size symbol when that symbol is missing or unusable. For shortpix and
    // huge it names the pixel symbol itself. shortpix claims 4 x 4 x 4 = 64 bytes but holds 8;
    // huge needs 65536 x 65536 x 4 = 2^34 bytes, beyond 32 bits.
    const struct {
        const char* name;
        const char* symbol; // the one the message names
    } cases[] = {
        {"nowidth", "nowidth_w"},     {"noheight", "noheight_h"}, {"zerowidth", "zerowidth_w"},
        {"negheight", "negheight_h"}, {"shortpix", "shortpix"},   {"charwidth", "charwidth_w"},
        {"huge", "huge"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        std::vector<unsigned int> ids;
        EXPECT_EQ(load({c.name}, &ids), 0);
        EXPECT_EQ(ids[0], 0u);
        EXPECT_EQ(countOf(out, "Could not get symbol "), 1) << out;
        EXPECT_EQ(countOf(out, std::string("Could not get symbol ") + c.symbol + " from " GH_TEST_DIR "/libtxdbtest.so ("), 1)
            << out;
        EXPECT_EQ(txdb_sz, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        // Binding the refused name binds nothing.
        const GLuint before = bound();
        CaptureStdout();
        txdb_bind(c.name);
        EXPECT_EQ(GetCapturedStdout(), std::string("ERR Texture '") + c.name + "' not stored in txdb.\n");
        EXPECT_EQ(bound(), before);
    }
}

// The library file does not exist. The load attempt is reported twice, the ids keep their preset
// 77, and nothing enters the table.
TEST_F(TxdbTest, AMissingLibraryIsTriedTwiceAndLoadsNothing)
{
    std::vector<const char*> names = {"red"};
    unsigned int ids[1] = {77u};
    CaptureStdout();
    EXPECT_EQ(txdb_load("vantor", "nosuchlib", names.data(), ids, 1), 0);
    const std::string text = GetCapturedStdout();
    EXPECT_EQ(countOf(text, "Could not load " GH_TEST_DIR "/libnosuchlib.so ("), 2) << text;
    EXPECT_EQ(ids[0], 77u);
    EXPECT_EQ(txdb_sz, 0);
}

TEST_F(TxdbTest, LoadingNothingChangesNothing)
{
    ASSERT_EQ(load({"red"}), 1);
    CaptureStdout();
    // A zero count with null arrays returns 0, prints nothing and keeps the entry already loaded.
    EXPECT_EQ(txdb_load("vantor", "txdbtest", nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(txdb_sz, 1);
}

TEST_F(TxdbTest, ANameLoadedTwiceBindsTheFirst)
{
    std::vector<unsigned int> ids;
    // Each copy of a duplicate name gets its own texture and its own entry; binding by name finds
    // the earlier one.
    ASSERT_EQ(load({"red", "red"}, &ids), 2);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(txdb_sz, 2);
    // Unbinding first means the check sees what txdb_bind chose, not the green that load left
    // bound.
    glBindTexture(GL_TEXTURE_2D, 0);
    txdb_bind("red");
    EXPECT_EQ(bound(), ids[0]);
}

TEST_F(TxdbTest, AnUnknownNameLeavesTheBindingAlone)
{
    ASSERT_EQ(load({"red"}), 1);
    // The test's own texture is bound, so an unchanged binding is observable as something other
    // than 0.
    GLuint mine = 0;
    glGenTextures(1, &mine);
    glBindTexture(GL_TEXTURE_2D, mine);
    CaptureStdout();
    txdb_bind("blue");
    EXPECT_EQ(GetCapturedStdout(), "ERR Texture 'blue' not stored in txdb.\n");
    EXPECT_EQ(bound(), mine);
}

TEST_F(TxdbTest, ClearDeletesEveryTextureAndForgetsTheNames)
{
    std::vector<unsigned int> ids;
    ASSERT_EQ(load({"red", "green"}, &ids), 2);
    CaptureStdout();
    txdb_clear();
    EXPECT_EQ(GetCapturedStdout(), "Cleared 2 textures from txdb\n");
    EXPECT_EQ(txdb_sz, 0);
    EXPECT_FALSE(glIsTexture(ids[0]));
    EXPECT_FALSE(glIsTexture(ids[1]));

    GLuint mine = 0;
    glGenTextures(1, &mine);
    glBindTexture(GL_TEXTURE_2D, mine);
    CaptureStdout();
    txdb_bind("red");
    EXPECT_EQ(GetCapturedStdout(), "ERR Texture 'red' not stored in txdb.\n");
    EXPECT_EQ(bound(), mine);

    // The table fills again from the start.
    ASSERT_EQ(load({"green"}, &ids), 1);
    EXPECT_EQ(txdb_sz, 1);
}

TEST_F(TxdbTest, PrintListsTheTableOnOneLine)
{
    std::vector<unsigned int> ids;
    ASSERT_EQ(load({"red", "green"}, &ids), 2);
    CaptureStdout();
    txdb_print();
    // Entries appear in load order as name(id), separated by commas, with the total first.
    EXPECT_EQ(GetCapturedStdout(), "txdb contains 2 textures: red(" + std::to_string(ids[0]) + "),green(" +
                                       std::to_string(ids[1]) + ").\n");
}

TEST_F(TxdbTest, MoreThanTheTableHoldsStopsTheProgram)
{
    // The "threadsafe" style runs the death statement in a freshly started copy of the test binary
    // instead of a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Fills the table to exactly TXDB_MAX_SZ, so the next load must trip the txdb_sz < TXDB_MAX_SZ
    // assertion.
    std::vector<const char*> names(TXDB_MAX_SZ, "green");
    ASSERT_EQ(load(names), TXDB_MAX_SZ);
    // stdout is flushed and pointed at stderr inside the child, so the printed assertion message
    // reaches the stream EXPECT_DEATH matches. The regex accepts any path containing txdb with a
    // line number in parentheses.
    EXPECT_DEATH(
        {
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            const char* one[] = {"red"};
            txdb_load("vantor", "txdbtest", one, nullptr, 1);
        },
        "ERR ASSERT FAILED at [^ ]*txdb[^ ]*\\([0-9]+\\):  txdb_sz < TXDB_MAX_SZ");
}

} // namespace
