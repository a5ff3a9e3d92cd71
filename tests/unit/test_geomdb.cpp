// The geometry database's registry and buffer bookkeeping, on a counting
// backend instead of GL.
#include "Base/geomdb.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Ids the fake has created and not yet destroyed, shared by all tests. Each test must leave it
// empty, through TearDown's clear or an explicit fakeDestroy.
std::set<GLuint> liveBuffers;
// Ids start at 1 and are never reused, so 0 stays free to mean "no buffer".
GLuint nextId = 1;

GLuint fakeCreate(const void*, int)
{
    liveBuffers.insert(nextId);
    return nextId++;
}
// An erase count of 0 means the id was never created or was already destroyed.
void fakeDestroy(GLuint id) { ASSERT_EQ(liveBuffers.erase(id), 1u) << "buffer " << id << " deleted twice"; }
const geomdb_backend_t fake = {fakeCreate, fakeDestroy};

// fakeCreate ignores its data and size, so these zeros only give descriptors a pointer to hold.
const float someFloats[27 * 2] = {};

class GeomdbTest : public ::testing::Test {
protected:
    // The models outlive each test body: the registry still points at them
    // when TearDown clears it.
    geomdesc_t models[GEOMDB_MAX_SZ + 1];
    int used = 0;

    // Claims the next models slot with no buffers yet and byte sizes numt*108 and numl*24. For
    // example, model(2,5) gets 216 and 120.
    geomdesc_t& model(int numt, int numl)
    {
        geomdesc_t& m = models[used++];
        m = geomdesc_t{numt, numl, someFloats, someFloats, {0, 0}, {numt * 108, numl * 24}};
        return m;
    }

    void SetUp() override { geomdb_setBackend(&fake); }
    void TearDown() override
    {
        // Clearing before the backend is removed lets its destroys reach the fake.
        geomdb_clear();
        geomdb_setBackend(nullptr);
    }
    // Runs f with stdout captured, passing its result out and returning the log.
    static std::string quietly(int (*f)(), int* result)
    {
        testing::internal::CaptureStdout();
        *result = f();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(GeomdbTest, SharedModelRegistersOnceWithOnePairOfBuffers)
{
    geomdesc_t& wheel = model(2, 2);
    EXPECT_TRUE(geomdb_add(&wheel));
    const GLuint tris = wheel.vbos[0], lines = wheel.vbos[1];
    EXPECT_NE(tris, 0u);
    EXPECT_NE(lines, 0u);
    // The second add returns false and leaves the first add's ids in place.
    EXPECT_FALSE(geomdb_add(&wheel)); // the second object sharing it
    EXPECT_EQ(wheel.vbos[0], tris);
    EXPECT_EQ(wheel.vbos[1], lines);
    EXPECT_EQ(geomdb_count(), 1);
    EXPECT_EQ(liveBuffers.size(), 2u);
}

TEST_F(GeomdbTest, DeleteAndLoadCountModelsAcrossAContextLoss)
{
    geomdesc_t &a = model(1, 1), &b = model(3, 0), &c = model(2, 5);
    ASSERT_TRUE(geomdb_add(&a));
    ASSERT_TRUE(geomdb_add(&b));
    ASSERT_TRUE(geomdb_add(&c));
    for (int round = 0; round < 3; ++round) {
        int n;
        quietly(geomdb_deleteVbos, &n);
        EXPECT_EQ(n, 3);
        EXPECT_TRUE(liveBuffers.empty());
        // Deleting zeroes the ids stored in the descriptors.
        EXPECT_EQ(a.vbos[0] | a.vbos[1] | b.vbos[0] | c.vbos[1], 0u);
        const std::string log = quietly(geomdb_loadVbos, &n);
        EXPECT_EQ(n, 3);
        EXPECT_NE(log.find("loading VBOs of geomdb containing 3 entries"), std::string::npos);
        // a and c get two buffers each and b one, so there are 5.
        EXPECT_EQ(liveBuffers.size(), 5u); // b has no lines
        // Loading again creates nothing new.
        quietly(geomdb_loadVbos, &n);
        // Every buffer is present, so nothing is counted.
        EXPECT_EQ(n, 0);
    }
    EXPECT_EQ(geomdb_count(), 3);
}

TEST_F(GeomdbTest, ClearEmptiesTheRegistryAndReportsTheCount)
{
    int n;
    std::string log = quietly(geomdb_clear, &n);
    EXPECT_EQ(n, 0);
    EXPECT_NE(log.find("geomdb cleared of 0 entries."), std::string::npos);

    geomdesc_t &a = model(1, 1), &b = model(1, 1);
    geomdb_add(&a);
    geomdb_add(&b);
    log = quietly(geomdb_clear, &n);
    EXPECT_EQ(n, 2);
    EXPECT_NE(log.find("geomdb cleared of 2 entries."), std::string::npos);
    EXPECT_EQ(geomdb_count(), 0);
    EXPECT_TRUE(liveBuffers.empty());
    // Registered again after a clear, as the next level does.
    EXPECT_TRUE(geomdb_add(&a));
}

TEST_F(GeomdbTest, TrianglesOnlyModelGetsOneBuffer)
{
    geomdesc_t& m = model(4, 0);
    EXPECT_TRUE(create_vbo(&m));
    EXPECT_NE(m.vbos[0], 0u);
    EXPECT_EQ(m.vbos[1], 0u);
    EXPECT_FALSE(create_vbo(&m)); // nothing missing any more
    fakeDestroy(m.vbos[0]);
}

TEST_F(GeomdbTest, ModelWithNothingToUploadIsRefused)
{
    geomdesc_t& empty = model(0, 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(geomdb_add(&empty));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERR Failed to create vbo for geomdesc. numt=0"), std::string::npos);
    EXPECT_EQ(geomdb_count(), 0);
}

TEST_F(GeomdbTest, FullRegistryRefusesSilently)
{
    for (int i = 0; i <= GEOMDB_MAX_SZ; ++i)
        model(1, 0);
    for (int i = 0; i < GEOMDB_MAX_SZ; ++i)
        ASSERT_TRUE(geomdb_add(&models[i]));
    testing::internal::CaptureStdout();
    // Unlike the empty model, the overflow is refused without a log line and without creating a
    // buffer.
    EXPECT_FALSE(geomdb_add(&models[GEOMDB_MAX_SZ]));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(models[GEOMDB_MAX_SZ].vbos[0], 0u);
    EXPECT_EQ(geomdb_count(), GEOMDB_MAX_SZ);
}

} // namespace
