#include "Base/vmath.h"

namespace {

// Determinant of the 3x3 matrix left when row r and column c are removed.
float minor3(const Matrix4<float>& m, int r, int c)
{
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != r) rows[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != c) cols[k++] = i;
    auto e = [&](int i, int j) { return m.data[4 * cols[j] + rows[i]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

} // namespace

void mat4_inverse(Matrix4<float>& out, const Matrix4<float>& in)
{
    float cof[16]; // cof[4c + r] = cofactor of element (r, c)
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            cof[4 * c + r] = (((r + c) & 1) ? -1.0f : 1.0f) * minor3(in, r, c);
    float det = 0.0f;
    for (int c = 0; c < 4; ++c)
        det += in.data[4 * c] * cof[4 * c]; // along row 0
    // adj(r, c) = cof(c, r)
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.data[4 * c + r] = cof[4 * r + c] / det;
}
