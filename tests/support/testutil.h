// Small helpers shared by the tests.
#pragma once

#include "Base/vmath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// How often part occurs in text.
inline int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A vector as "(x, y, z)", for failure messages.
inline std::string vecText(vec3_t v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g)", v.x, v.y, v.z);
    return buf;
}

inline void expectVecNear(vec3_t a, vec3_t b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

inline void expectMatrixNear(const Matrix4<float>& a, const Matrix4<float>& b, float tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data[i], b.data[i], tol) << "element " << i;
}

// A fresh temporary directory, removed again with everything in it.
class TempDir {
public:
    explicit TempDir(const char* stem = "gh")
    {
        std::snprintf(path_, sizeof path_, "/tmp/%s-XXXXXX", stem);
        if (!mkdtemp(path_))
            path_[0] = 0;
    }
    ~TempDir()
    {
        if (path_[0])
            std::system((std::string("rm -rf '") + path_ + "'").c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const char* path() const { return path_; }

private:
    char path_[64];
};
