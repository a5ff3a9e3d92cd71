// Vectors, the column-major matrix, its product, the inverse and the model
// matrix built from an ODE body.
#include "Base/vmath.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>

namespace {

Matrix4<float> fromArray(const float (&a)[16])
{
    Matrix4<float> m;
    for (int i = 0; i < 16; ++i)
        m.data[i] = a[i];
    return m;
}

// A matrix with no symmetry at all, so any index mix-up shows.
Matrix4<float> sample(float base)
{
    Matrix4<float> m;
    for (int i = 0; i < 16; ++i)
        m.data[i] = base + float(i * i % 7) - 0.5f * float(i);
    return m;
}

void expectMatrixNear(const Matrix4<float>& a, const Matrix4<float>& b, float tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data[i], b.data[i], tol) << "element " << i;
}

void expectVecNear(vec3_t a, vec3_t b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A rigid transform: rotation about a tilted axis, then a translation.
Matrix4<float> rigid(float angle, vec3_t axis, vec3_t t)
{
    const vec3_t k = normalize(axis);
    const float c = std::cos(angle), s = std::sin(angle), v = 1.0f - c;
    Matrix4<float> m;
    // Rodrigues' formula, written by row r and column c into element 4c + r.
    const float R[3][3] = {
        {c + k.x * k.x * v, k.x * k.y * v - k.z * s, k.x * k.z * v + k.y * s},
        {k.y * k.x * v + k.z * s, c + k.y * k.y * v, k.y * k.z * v - k.x * s},
        {k.z * k.x * v - k.y * s, k.z * k.y * v + k.x * s, c + k.z * k.z * v},
    };
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m.data[4 * col + r] = R[r][col];
    m.data[12] = t.x;
    m.data[13] = t.y;
    m.data[14] = t.z;
    return m;
}

} // namespace

TEST(Matrix4, DefaultIsIdentityAndNeutralFromBothSides)
{
    const Matrix4<float> id;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(id.data[i], (i == 0 || i == 5 || i == 10 || i == 15) ? 1.0f : 0.0f) << i;

    const Matrix4<float> m = sample(1.25f);
    expectMatrixNear(id * m, m, 0.0f);
    expectMatrixNear(m * id, m, 0.0f);
}

TEST(Matrix4, AtIsRowThenColumnOverColumnMajorStorage)
{
    Matrix4<float> m;
    for (int i = 0; i < 16; ++i)
        m.data[i] = float(i);
    // Row 1, column 3 is element 4 * 3 + 1: the translation's y.
    EXPECT_EQ(m.at(1, 3), 13.0f);
    EXPECT_EQ(m.at(3, 0), 3.0f);
    m.at(2, 1) = -1.0f;
    EXPECT_EQ(m.data[6], -1.0f);
    const Matrix4<float>& cm = m;
    EXPECT_EQ(cm.at(0, 2), 8.0f);
}

TEST(Matrix4, ProductFollowsRowTimesColumn)
{
    // Hand-computed: A is a translation by (1, 2, 3), B a scale by (2, 3, 4).
    // A * B scales first, then translates: the translation column stays.
    Matrix4<float> A, B;
    A.data[12] = 1.0f;
    A.data[13] = 2.0f;
    A.data[14] = 3.0f;
    B.data[0] = 2.0f;
    B.data[5] = 3.0f;
    B.data[10] = 4.0f;
    const float ab[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    const float ba[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1};
    expectMatrixNear(A * B, fromArray(ab), 0.0f);
    expectMatrixNear(B * A, fromArray(ba), 0.0f);

    // A general product, element by element against the defining sum.
    const Matrix4<float> P = sample(0.5f), Q = sample(-2.0f);
    const Matrix4<float> C = P * Q;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += P.data[4 * k + r] * Q.data[4 * c + k];
            EXPECT_FLOAT_EQ(C.data[4 * c + r], sum) << "row " << r << " col " << c;
        }
}

TEST(Matrix4, ChainIsNotCommutativeButAssociative)
{
    // A projection-like, a view-like and a model matrix.
    Matrix4<float> P;
    P.data[0] = 1.5f;
    P.data[5] = 2.0f;
    P.data[10] = -1.02f;
    P.data[11] = -1.0f;
    P.data[14] = -0.2f;
    P.data[15] = 0.0f;
    const Matrix4<float> V = rigid(0.7f, {0, 0, 1}, {-3, 4, -5});
    const Matrix4<float> M = rigid(-1.1f, {1, 1, 0}, {10, 0, 2});

    const Matrix4<float> pvm = (P * V) * M;
    const Matrix4<float> mpv = M * (P * V);
    float maxDiff = 0.0f;
    for (int i = 0; i < 16; ++i)
        maxDiff = std::fmax(maxDiff, std::fabs(pvm.data[i] - mpv.data[i]));
    EXPECT_GT(maxDiff, 0.1f);

    // Either association of the same order gives the same matrix.
    expectMatrixNear(pvm, P * (V * M), 1e-4f);
}

TEST(Matrix4, InverseOfRigidTransform)
{
    const vec3_t t = {3.0f, -7.5f, 12.25f};
    const Matrix4<float> M = rigid(0.9f, {0.3f, -1.0f, 2.0f}, t);
    Matrix4<float> inv;
    mat4_inverse(inv, M);

    // Upper 3x3 is the transposed rotation.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(inv.data[4 * c + r], M.data[4 * r + c], 1e-5f) << r << "," << c;
    // Position column is -R^T t: minus the dot of each axis with t.
    expectVecNear(inv.column(3), {-dot(M.column(0), t), -dot(M.column(1), t), -dot(M.column(2), t)}, 1e-4f);
    EXPECT_NEAR(inv.data[3], 0.0f, 1e-6f);
    EXPECT_NEAR(inv.data[7], 0.0f, 1e-6f);
    EXPECT_NEAR(inv.data[11], 0.0f, 1e-6f);
    EXPECT_NEAR(inv.data[15], 1.0f, 1e-6f);

    const Matrix4<float> id;
    expectMatrixNear(inv * M, id, 1e-5f);
    expectMatrixNear(M * inv, id, 1e-5f);
}

TEST(Matrix4, InverseOfGeneralMatrix)
{
    // Not rigid: scale, shear and a projective row. Every element of out is written.
    const float a[16] = {2, 0.5f, 0, 0.1f, -1, 3, 0.25f, 0, 0, 1, 4, -0.2f, 5, -2, 1, 1};
    const Matrix4<float> M = fromArray(a);
    Matrix4<float> inv;
    for (int i = 0; i < 16; ++i)
        inv.data[i] = 1e30f;
    mat4_inverse(inv, M);
    expectMatrixNear(inv * M, Matrix4<float>(), 1e-5f);
    expectMatrixNear(M * inv, Matrix4<float>(), 1e-5f);
}

TEST(Matrix4, FromOdeIdentityRotation)
{
    const dReal R[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const dReal p[3] = {1, 2, 3};
    const Matrix4<float> m = mat4_fromOde(R, p);
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    expectMatrixNear(m, fromArray(want), 0.0f);
}

TEST(Matrix4, FromOdeColumnIsBodyAxis)
{
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0.2, -0.5, 1.0, 1.1);
    // The fourth real of each row is padding and must not leak in.
    R[3] = R[7] = R[11] = 99.0;
    const dReal p[3] = {-4.0, 0.5, 8.0};
    const Matrix4<float> m = mat4_fromOde(R, p);

    for (int c = 0; c < 3; ++c) {
        // ODE's body-to-world: world = R * local; local axis c maps to column c of R.
        dVector3 local = {0, 0, 0, 0};
        local[c] = 1.0;
        dVector3 world;
        dMultiply0_331(world, R, local);
        expectVecNear(m.column(c), {float(world[0]), float(world[1]), float(world[2])}, 1e-6f);
        EXPECT_EQ(m.data[4 * c + 3], 0.0f);
    }
    expectVecNear(m.column(3), {-4.0f, 0.5f, 8.0f}, 0.0f);
    EXPECT_EQ(m.data[15], 1.0f);

    // A point given in body coordinates lands where ODE puts it.
    const dReal lp[3] = {1.5, -2.0, 0.25};
    dVector3 wp;
    dMultiply0_331(wp, R, lp);
    Matrix4<float> point;
    point.data[12] = float(lp[0]);
    point.data[13] = float(lp[1]);
    point.data[14] = float(lp[2]);
    expectVecNear((m * point).column(3), {float(wp[0] + p[0]), float(wp[1] + p[1]), float(wp[2] + p[2])}, 1e-5f);
}

TEST(Matrix4, FromOdeSinglePrecisionReals)
{
    const float R[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const float p[3] = {0.5f, 0.25f, -1.0f};
    const Matrix4<float> m = mat4_fromOde(R, p);
    expectVecNear(m.column(0), {0, 1, 0}, 0.0f);
    expectVecNear(m.column(1), {-1, 0, 0}, 0.0f);
    expectVecNear(m.column(3), {0.5f, 0.25f, -1.0f}, 0.0f);
}

TEST(Matrix4DeathTest, AtRejectsFirstIndexOutOfRange)
{
    Matrix4<float> m;
    EXPECT_DEATH(m.at(4, 0), "x >= 0 && x < 4");
    EXPECT_DEATH(m.at(-1, 0), "x >= 0 && x < 4");
    const Matrix4<float>& cm = m;
    EXPECT_DEATH((void)cm.at(4, 1), "x >= 0 && x < 4");
}

TEST(Vec3, Arithmetic)
{
    const vec3_t a = {1, 2, 3}, b = {-4, 0.5f, 2};
    expectVecNear(a + b, {-3, 2.5f, 5}, 0.0f);
    expectVecNear(a - b, {5, 1.5f, 1}, 0.0f);
    expectVecNear(a * 2.0f, {2, 4, 6}, 0.0f);
    expectVecNear(-0.5f * a, {-0.5f, -1, -1.5f}, 0.0f);
    EXPECT_FLOAT_EQ(dot(a, b), -4 + 1 + 6);
    EXPECT_FLOAT_EQ(length({3, 4, 12}), 13.0f);
}

TEST(Vec3, CrossFollowsRightHandRuleAndIsPerpendicular)
{
    expectVecNear(cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0.0f);
    expectVecNear(cross({0, 1, 0}, {0, 0, 1}), {1, 0, 0}, 0.0f);
    expectVecNear(cross({0, 0, 1}, {1, 0, 0}), {0, 1, 0}, 0.0f);
    expectVecNear(cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1}, 0.0f);

    const vec3_t a = {1, 2, 3}, b = {-4, 0.5f, 2};
    const vec3_t c = cross(a, b);
    expectVecNear(c, {2 * 2 - 3 * 0.5f, 3 * -4 - 1 * 2, 1 * 0.5f - 2 * -4}, 1e-6f);
    EXPECT_NEAR(dot(c, a), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(c, b), 0.0f, 1e-5f);
    expectVecNear(cross(a, a), {0, 0, 0}, 0.0f);
}

TEST(Vec3, NormalizeGivesUnitLengthSameDirection)
{
    const vec3_t n = normalize({0, -3, 4});
    expectVecNear(n, {0, -0.6f, 0.8f}, 1e-6f);
    EXPECT_NEAR(length(normalize({1e-3f, 2e-3f, -5e-4f})), 1.0f, 1e-6f);
    EXPECT_NEAR(length(normalize({1e4f, -3e4f, 2e4f})), 1.0f, 1e-6f);
}
