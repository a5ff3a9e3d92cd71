// PID controllers: the first step after a reset, steps that do not count,
// the one-turn wrap of angular errors, the filter and the derivative.
#include "Base/pid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float DT = 1.0f / 60.0f;

pidctl_t scalar(float kp, float ki, float kd, bool angular = false)
{
    pidctl_t p = {};
    p.kp = kp;
    p.ki = ki;
    p.kd = kd;
    p.angular = angular;
    pid_reset(&p);
    return p;
}

pidctl3_t vector3(float kp, float ki, float kd)
{
    pidctl3_t p = {};
    p.kp = kp;
    p.ki = ki;
    p.kd = kd;
    pid3_reset(&p);
    return p;
}

} // namespace

TEST(Pid, ResetClearsErrorsAndKeepsGainsAndAngularFlag)
{
    pidctl_t p = scalar(-1.0f, -2.0f, -3.0f, true);
    pid_update(&p, DT, 0.7f, 0.1f);
    ASSERT_FALSE(p.first);
    pid_reset(&p);
    EXPECT_TRUE(p.first);
    EXPECT_EQ(p.prevErr, 0.0f);
    EXPECT_EQ(p.avgErr, 0.0f);
    EXPECT_EQ(p.kp, -1.0f);
    EXPECT_EQ(p.ki, -2.0f);
    EXPECT_EQ(p.kd, -3.0f);
    EXPECT_TRUE(p.angular);

    pidctl3_t q = vector3(-1.0f, -2.0f, -3.0f);
    pid3_update(&q, {1, 2, 3}, {0, 0, 0}, DT);
    ASSERT_FALSE(q.first);
    pid3_reset(&q);
    EXPECT_TRUE(q.first);
    for (float v : {q.prevErr.x, q.prevErr.y, q.prevErr.z, q.avgErr.x, q.avgErr.y, q.avgErr.z})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(q.kp, -1.0f);
    EXPECT_EQ(q.ki, -2.0f);
    EXPECT_EQ(q.kd, -3.0f);
}

// The filter starts at the error and the derivative is 0, so the first
// output is (kp + ki) * e whatever kd is.
TEST(Pid, FirstUpdateAfterResetIsKpPlusKiTimesError)
{
    struct Case {
        float kp, ki, kd, value, target;
    };
    const Case cases[] = {
        {-0.07f, -0.06f, -0.008f, 0.0f, 1.0f},
        {-0.05f, -0.05f, -0.01f, 2.5f, -1.5f},
        {1.0f, 0.5f, 100.0f, -3.0f, 0.25f},
        {0.0f, 0.0f, 7.0f, 4.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kp " << c.kp << " ki " << c.ki << " kd " << c.kd << " e "
                                        << c.value - c.target);
        const float e = c.value - c.target;
        pidctl_t p = scalar(c.kp, c.ki, c.kd);
        EXPECT_NEAR(pid_update(&p, DT, c.value, c.target), (c.kp + c.ki) * e, 1e-5f);
        EXPECT_EQ(p.prevErr, e);
        EXPECT_NEAR(p.avgErr, e, 1e-6f);

        // The vector form, with a different error per component.
        pidctl3_t q = vector3(c.kp, c.ki, c.kd);
        const vec3_t out = pid3_update(&q, {c.value, 2.0f * c.value, 0.0f}, {c.target, 0.0f, c.target}, DT);
        EXPECT_NEAR(out.x, (c.kp + c.ki) * e, 1e-5f);
        EXPECT_NEAR(out.y, (c.kp + c.ki) * 2.0f * c.value, 1e-5f);
        EXPECT_NEAR(out.z, (c.kp + c.ki) * -c.target, 1e-5f);
    }
}

TEST(Pid, StepWithoutDurationReturnsZeroAndLeavesTheFirstStepPending)
{
    for (float dt : {0.0f, -DT, -1.0f}) {
        SCOPED_TRACE(testing::Message() << "dt " << dt);
        pidctl_t p = scalar(2.0f, 3.0f, 5.0f);
        EXPECT_EQ(pid_update(&p, dt, 1.0f, 0.0f), 0.0f);
        EXPECT_TRUE(p.first);
        EXPECT_EQ(p.prevErr, 0.0f);
        EXPECT_EQ(p.avgErr, 0.0f);
        // Still the first step: no derivative kick from the stored 0.
        EXPECT_NEAR(pid_update(&p, DT, 1.0f, 0.0f), 5.0f, 1e-5f);

        // A running controller is not disturbed either.
        const pidctl_t before = p;
        EXPECT_EQ(pid_update(&p, dt, 9.0f, 0.0f), 0.0f);
        EXPECT_EQ(p.first, before.first);
        EXPECT_EQ(p.prevErr, before.prevErr);
        EXPECT_EQ(p.avgErr, before.avgErr);

        pidctl3_t q = vector3(2.0f, 3.0f, 5.0f);
        const vec3_t zero = pid3_update(&q, {1, 2, 3}, {0, 0, 0}, dt);
        EXPECT_EQ(zero.x, 0.0f);
        EXPECT_EQ(zero.y, 0.0f);
        EXPECT_EQ(zero.z, 0.0f);
        EXPECT_TRUE(q.first);
        EXPECT_EQ(q.prevErr.x, 0.0f);
        EXPECT_EQ(q.avgErr.z, 0.0f);
        const vec3_t out = pid3_update(&q, {1, 2, 3}, {0, 0, 0}, DT);
        EXPECT_NEAR(out.x, 5.0f, 1e-5f);
        EXPECT_NEAR(out.y, 10.0f, 1e-5f);
        EXPECT_NEAR(out.z, 15.0f, 1e-5f);
    }
}

// With kp = 1 and no other gain, the output is the (wrapped) error itself.
TEST(Pid, AngularErrorIsWrappedByAtMostOneTurn)
{
    struct Case {
        bool angular;
        float value, target, error;
    };
    const Case cases[] = {
        {true, 3.0f, -3.0f, -0.2832f},  // 6.0 - 2pi
        {true, -3.0f, 3.0f, 0.2832f},   // -6.0 + 2pi
        {true, -10.0f, 0.0f, -3.7168f}, // one turn added, still below -pi
        {true, 10.0f, 0.0f, 3.7168f},   // one turn removed, still above pi
        {true, 1.0f, -2.0f, 3.0f},      // inside the half-turn: untouched
        {false, 3.0f, -3.0f, 6.0f},     // not angular: never wrapped
        {false, -10.0f, 0.0f, -10.0f},
        // The nearest float to pi lies just above pi, which only a comparison
        // in double precision sees: the error becomes the float near -pi.
        {true, float(M_PI), 0.0f, float(double(float(M_PI)) - 2.0 * M_PI)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angular " << c.angular << " value " << c.value << " target " << c.target);
        pidctl_t p = scalar(1.0f, 0.0f, 0.0f, c.angular);
        EXPECT_NEAR(pid_update(&p, DT, c.value, c.target), c.error, 1e-4f);
        EXPECT_NEAR(p.prevErr, c.error, 1e-4f);
    }
}

TEST(Pid, VectorComponentsAreNeverWrapped)
{
    pidctl3_t q = vector3(1.0f, 0.0f, 0.0f);
    const vec3_t out = pid3_update(&q, {3.0f, -10.0f, 10.0f}, {-3.0f, 0.0f, 0.0f}, DT);
    EXPECT_FLOAT_EQ(out.x, 6.0f);
    EXPECT_FLOAT_EQ(out.y, -10.0f);
    EXPECT_FLOAT_EQ(out.z, 10.0f);
}

TEST(Pid, SameErrorTwiceHasNoDerivativeAndKeepsTheFilterAtTheError)
{
    pidctl_t p = scalar(-0.05f, -0.05f, -0.01f);
    const float first = pid_update(&p, DT, 1.5f, 0.5f);
    const float second = pid_update(&p, DT, 1.5f, 0.5f);
    EXPECT_FLOAT_EQ(second, first);
    EXPECT_FLOAT_EQ(second, -0.1f);
    EXPECT_FLOAT_EQ(p.avgErr, 1.0f);

    pidctl3_t q = vector3(-0.05f, -0.05f, -0.01f);
    pid3_update(&q, {1, 2, 3}, {0, 0, 0}, DT);
    const vec3_t out = pid3_update(&q, {1, 2, 3}, {0, 0, 0}, DT);
    EXPECT_FLOAT_EQ(out.x, -0.1f);
    EXPECT_FLOAT_EQ(out.y, -0.2f);
    EXPECT_FLOAT_EQ(out.z, -0.3f);
    EXPECT_FLOAT_EQ(q.avgErr.z, 3.0f);
}

// Second step with a changed error: filter (1 - dt) * old + dt * new,
// derivative (new - old) / dt. dt = 1 keeps only the new error; dt > 1 gives
// the old one a negative weight (the weight is not clamped).
TEST(Pid, SecondStepFiltersTheErrorAndDifferentiatesIt)
{
    struct Case {
        float dt, e1, e2;
    };
    const Case cases[] = {
        {DT, 1.0f, 0.4f},
        {0.25f, -2.0f, 1.0f},
        {1.0f, 1.0f, 3.0f},
        {2.0f, 1.0f, 3.0f},
    };
    const float kp = 0.5f, ki = -1.5f, kd = 0.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " errors " << c.e1 << ", " << c.e2);
        const float avg = (1.0f - c.dt) * c.e1 + c.dt * c.e2;
        const float expected = kp * c.e2 + ki * avg + kd * (c.e2 - c.e1) / c.dt;

        pidctl_t p = scalar(kp, ki, kd);
        pid_update(&p, c.dt, c.e1, 0.0f);
        EXPECT_NEAR(pid_update(&p, c.dt, c.e2, 0.0f), expected, 1e-4f);
        EXPECT_NEAR(p.avgErr, avg, 1e-6f);
        EXPECT_EQ(p.prevErr, c.e2);

        // Same sums per component in the vector form (dt passed last).
        pidctl3_t q = vector3(kp, ki, kd);
        pid3_update(&q, {0.0f, c.e1, 0.0f}, {0.0f, 0.0f, -c.e1}, c.dt);
        const vec3_t out = pid3_update(&q, {0.0f, c.e2, 0.0f}, {0.0f, 0.0f, -c.e2}, c.dt);
        EXPECT_NEAR(out.x, 0.0f, 1e-6f);
        EXPECT_NEAR(out.y, expected, 1e-4f);
        EXPECT_NEAR(out.z, expected, 1e-4f);
        EXPECT_NEAR(q.avgErr.y, avg, 1e-6f);
    }
    // dt = 1: the filter holds exactly the current error.
    pidctl_t p = scalar(0.0f, 1.0f, 0.0f);
    pid_update(&p, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(pid_update(&p, 1.0f, 3.0f, 0.0f), 3.0f);
    // dt = 2: the old error weighs -1.
    p = scalar(0.0f, 1.0f, 0.0f);
    pid_update(&p, 2.0f, 1.0f, 0.0f);
    EXPECT_EQ(pid_update(&p, 2.0f, 3.0f, 0.0f), 5.0f);
}

TEST(Pid, AngularDerivativeUsesTheWrappedErrors)
{
    // Errors 3.0 then 3.3, which wraps to 3.3 - 2pi: the derivative is taken
    // between the wrapped errors, so crossing the half-turn jumps by almost a
    // turn instead of 0.3.
    pidctl_t p = scalar(0.0f, 0.0f, 1.0f, true);
    pid_update(&p, 1.0f, 3.0f, 0.0f);
    EXPECT_NEAR(pid_update(&p, 1.0f, 3.3f, 0.0f), 3.3f - 2.0f * float(M_PI) - 3.0f, 1e-5f);
}
