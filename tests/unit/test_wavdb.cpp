// The wave database: loading from the game's sound library as the build
// makes it and from a small test library (libwavdbtest.so, beside the
// tests) that lacks symbols or holds lengths that cannot be trusted;
// lookups; the table's capacity.
#include "support/testutil.h"
#include "Base/sidelib.h"
#include "Base/wavdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Side libraries are opened from sidelib_dir.
void enter(const char* dir) { sidelib_dir = dir; }

// Each case starts with an empty table, as the program does, and leaves
// it empty and the directory as it was (the libraries a load opened stay
// open, as they do in the game).
class Wavdb : public ::testing::Test {
protected:
    const char* savedDir = sidelib_dir;

    void SetUp() override { wavdb_sz = 0; }
    void TearDown() override
    {
        wavdb_sz = 0;
        sidelib_dir = savedDir;
    }
};

int load(const char* lib, std::vector<const char*> names, std::string* out)
{
    CaptureStdout();
    const int n = wavdb_load("vantor", lib, names.data(), nullptr, int(names.size()));
    *out = GetCapturedStdout();
    return n;
}

struct Found {
    int len = -7;
    const void* data = &len; // a marker: untouched when not found
    std::string said;
};

Found lookup(const char* name)
{
    Found f;
    CaptureStdout();
    wavdb_lookup(name, &f.len, &f.data);
    f.said = GetCapturedStdout();
    return f;
}

const std::vector<const char*> kGameWaves = {
    "cycle0",   "cycle1",   "cycle2",   "cycle3",   "cycle4",   "cycle5", "cycle6",
    "cycle7",   "ratchet0", "ratchet1", "ratchet2", "ratchet3", "ratchet4", "ratchet5",
    "ratchet6", "ratchet7", "servo",    "cannon",   "expl",
};

TEST_F(Wavdb, TheBuiltSoundLibraryHoldsEveryWaveTheGamePlays)
{
    enter(GH_BUILD_DIR);
    std::string out;
    EXPECT_EQ(load("sounddata", kGameWaves, &out), 19);
    EXPECT_EQ(out, "");

    for (const char* name : kGameWaves) {
        SCOPED_TRACE(name);
        const Found f = lookup(name);
        ASSERT_EQ(f.said, "");
        ASSERT_GT(f.len, 0);
        ASSERT_NE(f.data, nullptr);
        const std::string n = name;
        const bool mono = n.rfind("cycle", 0) == 0;
        if (mono || n.rfind("ratchet", 0) == 0) {
            EXPECT_LE(f.len, 32767) << "the engine keeps this length in 16 bits";
        }
        if (!mono) {
            EXPECT_EQ(f.len % 2, 0) << "stereo: whole frames";
        }

        // Heard, and starting and ending quietly (no click at either end).
        const auto* v = static_cast<const int16_t*>(f.data);
        int loudest = 0;
        for (int i = 0; i < f.len; ++i)
            loudest = std::max(loudest, std::abs(int(v[i])));
        EXPECT_GT(loudest, 3000);
        const int ch = mono ? 1 : 2;
        for (int c = 0; c < ch; ++c) {
            EXPECT_LE(std::abs(int(v[c])), loudest / 8) << "first frame";
            EXPECT_LE(std::abs(int(v[f.len - ch + c])), 64) << "last frame";
        }
    }

    // The servo's repeating section, values 5248 to 7255, joins its end to
    // its start (and runs on past its end) with steps no larger than those
    // inside it.
    const Found servo = lookup("servo");
    ASSERT_GT(servo.len, 7255 + 2);
    const auto* s = static_cast<const int16_t*>(servo.data);
    for (int c = 0; c < 2; ++c) {
        int inside = 0;
        for (int i = 5248 + c; i + 2 <= 7255; i += 2)
            inside = std::max(inside, std::abs(s[i + 2] - s[i]));
        EXPECT_LE(std::abs(s[5248 + c] - s[7254 + c]), inside) << "channel " << c;
        EXPECT_LE(std::abs(s[7256 + c] - s[7254 + c]), inside) << "channel " << c;
    }
}

TEST_F(Wavdb, LoadsTheGoodWavesAndReportsEachBadOneOnce)
{
    enter(GH_TEST_DIR);
    std::string out;
    const int n = load("wavdbtest",
                       {"good", "nolen", "nodat", "zerolen", "neglen", "shortdat", "charlen", "other"}, &out);
    EXPECT_EQ(n, 2) << out;
    const std::string path = GH_TEST_DIR "/libwavdbtest.so";
    const std::string lines[] = {
        std::string("ERR Could not get symbol nolen_len from ") + path + " (",
        std::string("ERR Could not get symbol nodat_dat from ") + path + " (",
        std::string("ERR Could not get symbol zerolen_len from ") + path + " (length 0 is not positive)\n",
        std::string("ERR Could not get symbol neglen_len from ") + path + " (length -4 is not positive)\n",
        std::string("ERR Could not get symbol shortdat_dat from ") + path +
            " (8 bytes exported, length 100 needs 200)\n",
        std::string("ERR Could not get symbol charlen_len from ") + path + " (not an exported int)\n",
    };
    for (const std::string& line : lines)
        EXPECT_EQ(countOf(out, line), 1) << line << "\nin:\n" << out;
    EXPECT_EQ(countOf(out, "\n"), 6) << out;

    const Found good = lookup("good");
    EXPECT_EQ(good.said, "");
    ASSERT_EQ(good.len, 4);
    const auto* g = static_cast<const int16_t*>(good.data);
    EXPECT_EQ(std::vector<int16_t>(g, g + 4), (std::vector<int16_t>{1, -2, 3, -4}));
    EXPECT_EQ(lookup("other").len, 2);

    for (const char* bad : {"nolen", "nodat", "zerolen", "neglen", "shortdat", "charlen", "never"}) {
        const Found f = lookup(bad);
        EXPECT_EQ(f.said, std::string("ERR Wave '") + bad + "' not stored in wavdb.\n");
        EXPECT_EQ(f.len, -7) << bad;
        EXPECT_EQ(f.data, &f.len) << bad;
    }

    CaptureStdout();
    wavdb_print();
    EXPECT_EQ(GetCapturedStdout(), "wavdb contains 2 waves: good(4),other(2).\n");
}

TEST_F(Wavdb, AMissingLibraryLoadsNothingAndSaysSoTwice)
{
    TempDir empty("gh-wavdb");
    enter(empty.path());
    std::string out;
    EXPECT_EQ(load("sounddata", kGameWaves, &out), 0);
    EXPECT_EQ(countOf(out, std::string("ERR Could not load ") + empty.path() + "/libsounddata.so ("), 2) << out;
    EXPECT_EQ(countOf(out, "\n"), 2) << out;

    const Found f = lookup("cannon");
    EXPECT_EQ(f.said, "ERR Wave 'cannon' not stored in wavdb.\n");
    EXPECT_EQ(f.len, -7);
    EXPECT_EQ(f.data, &f.len);
}

TEST_F(Wavdb, TheTableHoldsSixtyFourWaves)
{
    enter(GH_TEST_DIR);
    std::string out;
    std::vector<const char*> names(WAVDB_MAX_SZ - 1, "other");
    names.insert(names.begin(), "good");
    ASSERT_EQ(load("wavdbtest", names, &out), WAVDB_MAX_SZ) << out;
    EXPECT_EQ(wavdb_sz, WAVDB_MAX_SZ);
    EXPECT_EQ(lookup("other").len, 2);

    // One more is a programming error that stops the program.
    EXPECT_DEATH(load("wavdbtest", {"good"}, &out), "wavdb_sz < WAVDB_MAX_SZ");
}

} // namespace
