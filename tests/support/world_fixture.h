// A world without a window: the geometry database counts buffers instead of
// asking GL, the random generators (the C library's and ODE's) are seeded,
// and the bus messages the world posts are collected.
#pragma once

#include "Base/geomdb.h"
#include "Base/nfy.h"
#include "PI/wld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class WorldTest : public ::testing::Test {
public:
    // Every "endGame" posted since SetUp.
    static std::vector<std::string> endGames;

protected:
    void SetUp() override;
    void TearDown() override;

    // Builds a level (or an online arena with level -1) quietly.
    void build(int level, int side = 0, int arena = 0);
    void destroy();
    // Steps the world for the given number of 1/60 s frames.
    void run(int frames);
    // Steps until "endGame" is posted, at most the given number of frames;
    // returns the message or "" when none came.
    std::string runUntilEnd(int maxFrames);
    // The value of a key of the one endGame message posted so far.
    int endInt(const char* key) const;
    float endFloat(const char* key) const;
};
