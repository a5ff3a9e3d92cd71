/*
 * Gives each test a world without a window. SetUp installs a geometry backend that hands out
 * increasing ids without touching GL, seeds rand and ODE's generator, and registers an observer
 * that collects each endGame message in a static list. build, destroy and TearDown capture and
 * discard the noisy stdout of the world and the geometry database. TearDown destroys a world that
 * is still standing, then removes the observer and the backend.
 */
#include "world_fixture.h"

#include <ode/ode.h>

#include <cstdlib>

std::vector<std::string> WorldTest::endGames;

namespace {

// Ids keep counting across tests in one process, since nothing shown resets nextId.
GLuint nextId = 1;
GLuint fakeCreate(const void*, int) { return nextId++; }
void fakeDestroy(GLuint) {}
const geomdb_backend_t fake = {fakeCreate, fakeDestroy};

void onEndGame(const char* msg) { WorldTest::endGames.push_back(msg); }

} // namespace

void WorldTest::SetUp()
{
    geomdb_setBackend(&fake);
    std::srand(1);
    // ODE's own generator (its solver draws from it) as at program start.
    dRandSetSeed(0);
    endGames.clear();
    nfy_addObserver("endGame", onEndGame);
}

void WorldTest::TearDown()
{
    if (wld_created)
        destroy();
    nfy_removeObserver("endGame", onEndGame);
    // Output from geomdb_clear is captured and thrown away so it stays out of the test log.
    testing::internal::CaptureStdout();
    geomdb_clear();
    testing::internal::GetCapturedStdout();
    geomdb_setBackend(nullptr);
}

void WorldTest::build(int level, int side, int arena)
{
    testing::internal::CaptureStdout();
    // The second argument is true exactly when level is -1.
    wld_create(level, level == -1, side, arena);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(wld_created) << log;
}

void WorldTest::destroy()
{
    testing::internal::CaptureStdout();
    wld_destroy();
    geomdb_clear();
    testing::internal::GetCapturedStdout();
}

void WorldTest::run(int frames)
{
    for (int i = 0; i < frames; ++i)
        wld_update(1.0f / 60.0f);
}

std::string WorldTest::runUntilEnd(int maxFrames)
{
    for (int i = 0; i < maxFrames && endGames.empty(); ++i)
        wld_update(1.0f / 60.0f);
    return endGames.empty() ? std::string() : endGames.front();
}

int WorldTest::endInt(const char* key) const
{
    // INT_MIN and -FLT_MAX mean that no endGame has been posted yet.
    return endGames.empty() ? INT_MIN : nfy_getInt(endGames.front().c_str(), key);
}

float WorldTest::endFloat(const char* key) const
{
    return endGames.empty() ? -FLT_MAX : nfy_getFloat(endGames.front().c_str(), key);
}
