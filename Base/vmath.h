// Vector and matrix math.
//
// vec3_t is a plain three-float value (z up in the world). Matrix4<T> holds
// 16 elements column by column: the element of row r and column c is
// element 4c + r, the translation sits in elements 12..14, and a matrix goes
// to GL exactly as stored (count 1, no transposition). Matrices act on column
// vectors, so chains read projection * view * model and are evaluated left to
// right. Everything but the inverse is inline; nothing allocates.
#pragma once

#include <cassert>
#include <cmath>

struct vec3_t {
    float x, y, z;
};

inline vec3_t operator+(vec3_t a, vec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3_t operator-(vec3_t a, vec3_t b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3_t operator*(vec3_t a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline vec3_t operator*(float s, vec3_t a) { return a * s; }
inline float dot(vec3_t a, vec3_t b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3_t cross(vec3_t a, vec3_t b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(vec3_t a) { return std::sqrt(dot(a, a)); }
// Each component divided by the length; callers never pass a zero vector.
inline vec3_t normalize(vec3_t a)
{
    const float l = length(a);
    return {a.x / l, a.y / l, a.z / l};
}

template <typename T>
class Matrix4 {
public:
    T data[16];

    Matrix4()
    {
        for (int i = 0; i < 16; ++i)
            data[i] = (i % 5 == 0) ? T(1) : T(0);
    }

    // Element of row x and column y.
    T& at(int x, int y)
    {
        assert(x >= 0 && x < 4);
        return data[4 * y + x];
    }
    const T& at(int x, int y) const
    {
        assert(x >= 0 && x < 4);
        return data[4 * y + x];
    }

    Matrix4 operator*(const Matrix4& b) const
    {
        Matrix4 c;
        for (int col = 0; col < 4; ++col)
            for (int r = 0; r < 4; ++r)
                c.data[4 * col + r] = data[r] * b.data[4 * col] + data[4 + r] * b.data[4 * col + 1] +
                                      data[8 + r] * b.data[4 * col + 2] + data[12 + r] * b.data[4 * col + 3];
        return c;
    }

    // Column c (0..3) as a vector: the frame's axes and its position.
    vec3_t column(int c) const { return {float(data[4 * c]), float(data[4 * c + 1]), float(data[4 * c + 2])}; }
};

// out := in^-1 by cofactors; out and in are distinct.
void mat4_inverse(Matrix4<float>& out, const Matrix4<float>& in);

// Model matrix from a rigid body's rotation (three rows of four reals, row by
// row; the fourth of each row is not read) and position: column c is the
// body's local axis c in world coordinates. Works for single- and
// double-precision physics reals; the matrix itself is float.
template <typename Real>
Matrix4<float> mat4_fromOde(const Real* R, const Real* p)
{
    Matrix4<float> m;
    for (int c = 0; c < 3; ++c) {
        m.data[4 * c + 0] = float(R[c]);
        m.data[4 * c + 1] = float(R[4 + c]);
        m.data[4 * c + 2] = float(R[8 + c]);
        m.data[4 * c + 3] = 0.0f;
    }
    m.data[12] = float(p[0]);
    m.data[13] = float(p[1]);
    m.data[14] = float(p[2]);
    m.data[15] = 1.0f;
    return m;
}
